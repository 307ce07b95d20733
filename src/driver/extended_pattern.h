// One packer/compiler signature: literal byte pieces, each followed by a count of bytes that may hold anything.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

class extended_pattern {
public:
    enum : u32 {
        kind_unknown = 0,
        kind_buffer_start = 1,  // ep_only with a value other than true or false
        kind_entry_point = 2,   // ep_only = true
        kind_anywhere = 5,      // ep_only = false
    };

    std::vector<std::string> chunks;  // raw bytes of a literal piece, or "-" for a skip-only piece
    std::vector<u8> has_bytes;
    std::vector<u16> skips;
    u32 reserved1 = 0;
    u32 reserved2 = 0;
    u32 kind = kind_unknown;
    std::string name;
    u8 valid = 0;

    void clear() { *this = extended_pattern(); }

    // Pieces that all three per-piece vectors describe; the fields are public, so a pattern put
    // together by hand is read only as far as they agree.
    size_t piece_count() const
    {
        size_t n = chunks.size();
        if (has_bytes.size() < n) n = has_bytes.size();
        if (skips.size() < n) n = skips.size();
        return n;
    }

    // Bytes the pattern spans: literal lengths plus every skip count.
    u32 get_size() const
    {
        u64 span = 0;
        for (size_t i = 0; i < piece_count(); ++i) {
            if (has_bytes[i]) span += chunks[i].size();
            span += skips[i];
        }
        return span > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(span);
    }

    // Adds a literal piece (bytes given) or a skip-only piece (no bytes, a skip). 0 when neither.
    int append_chunk(const std::vector<u8>& bytes, i32 skip)
    {
        if (!bytes.empty()) {
            chunks.push_back(std::string(bytes.begin(), bytes.end()));
            has_bytes.push_back(1);
        } else if (skip != 0) {
            chunks.push_back("-");
            has_bytes.push_back(0);
        } else {
            return 0;
        }
        skips.push_back(static_cast<u16>(skip & 0xFFFF));
        return 1;
    }
};
