// Finding signatures in byte buffers: one pattern, a set at once, all occurrences, pattern builders and file-type lines.
#pragma once
#include "base/types.h"
#include "driver/extended_pattern.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class prepared_signature_set;

// A signature set made ready for searching many buffers, kept by whoever owns the set. Searches
// given the index trust it without looking at the patterns again, so the owner prepares it again
// after every change to the set. It is used only for the set object it was prepared from while
// that set keeps its size and storage; for any other set the search prepares one of its own.
class signature_index {
public:
    signature_index();
    ~signature_index();
    signature_index(signature_index&&) noexcept;
    signature_index& operator=(signature_index&&) noexcept;
    signature_index(const signature_index&) = delete;
    signature_index& operator=(const signature_index&) = delete;

    // False (and the index empty) when memory ran out.
    bool prepare(const std::vector<extended_pattern>& set);
    void clear();
    // Whether the index was prepared from this set object, as it is now in size and storage.
    bool stands_for(const std::vector<extended_pattern>& set) const;
    const prepared_signature_set* prepared() const { return prepared_.get(); }

private:
    std::unique_ptr<prepared_signature_set> prepared_;
    const std::vector<extended_pattern>* source_ = nullptr;
    const extended_pattern* storage_ = nullptr;
    size_t size_ = 0;
};

// The lowest offset at which the pattern matches; false (offset 0) when it matches nowhere, the
// buffer is null, the pattern has no pieces or spans more than the buffer. A last piece's skip
// need not fit. A literal piece whose skip is 0xFFFF lets the pieces after it match any number of
// bytes further on.
bool match_pattern(const u8* buffer, u32 length, const extended_pattern& pattern, u32& offset);

// Every pattern of the set found in a buffer that starts at file offset `base`, each at its lowest
// offset (relative to the buffer), in set order. Buffer-start patterns are tried over their own span
// at the start, entry-point patterns over their span at file offset `entry` (0: none), the others
// over the whole buffer.
bool match_patterns(const u8* buffer, u32 length, u64 base, u64 entry, const std::vector<extended_pattern>& set,
                    std::vector<u32>& offsets, std::vector<u32>& indices);
// The same with the set's own index; without one that stands for the set (null, or prepared from
// another set) the search prepares the set itself and checks it pattern by pattern on later calls.
bool match_patterns(const u8* buffer, u32 length, u64 base, u64 entry, const std::vector<extended_pattern>& set,
                    const signature_index* index, std::vector<u32>& offsets, std::vector<u32>& indices);

// The first pattern of the set, in set order, that matches; entry-point patterns are tried at the
// entry point that the PE headers at the start of the buffer give. Outputs unchanged when false.
bool match_first_pattern(const u8* buffer, u32 length, const std::vector<extended_pattern>& set, u32& offset,
                         u32& index);

// The offsets (plus base) of all non-overlapping occurrences, in increasing order.
bool match_all_offsets(const u8* buffer, u32 length, const extended_pattern& pattern, std::vector<u64>& offsets,
                       u64 base);

// The largest span in the set; 0 for an empty set.
u32 longest_pattern_size(const std::vector<extended_pattern>& set);

namespace pe {
// The file offset of the entry point of the PE image whose first bytes are in the buffer.
bool get_pe_entrypoint(const u8* buffer, u32 length, u32& entry);
}  // namespace pe

// Patterns from text: each '?' is a wildcard byte, every other character a literal byte.
bool pattern_from_string(const std::string& text, extended_pattern& pattern);
// Each wide '?' is two wildcard bytes, every other character its two low bytes (UTF-16LE).
bool pattern_from_wstring(const std::wstring& text, extended_pattern& pattern);
// Blank-separated words: '?'-words are wildcards, the others one byte each (hexadecimal with `hex`).
bool pattern_from_hex_text(const std::string& text, bool hex, extended_pattern& pattern);

// Reads the first `length` bytes of the file (fewer for a shorter file); length becomes the count read.
bool read_file_head(const char* path, u8* buffer, u32& length);

// A line naming the file's type (found by `types` in its first bytes), its extension and, for
// executables, the packer found by `packers` in the whole file; false when no type matched.
bool write_file_type_line(const std::string& path, u8* buffer, u32 buffer_length,
                          const std::vector<extended_pattern>& types, const std::vector<extended_pattern>& packers,
                          std::ostream& out, const std::string& separator);
// The same for every file whose first bytes can be read, with "unk" for an unknown type.
bool write_file_type_line_basic(const std::string& path, u8* buffer, u32 buffer_length,
                                const std::vector<extended_pattern>& types,
                                const std::vector<extended_pattern>& packers, std::ostream& out,
                                const std::string& separator);
