// Strings with their file offsets kept in bounded memory: past a limit they wait in an unnamed temporary file.
#pragma once
#include "base/types.h"

#include <cstdio>
#include <functional>
#include <string>

// Strings in ascending order of their offsets, as an extraction over a file finds them. Up to
// `memory_limit` bytes of them are held in memory; beyond that the held records go to an unnamed
// temporary file and are read back in bounded pieces, so a file of any length costs bounded memory.
// Where no temporary file can be made they stay in memory: none is lost.
class string_spool {
public:
    static constexpr u64 memory_limit = 0x100000;

    string_spool() = default;
    ~string_spool();
    string_spool(string_spool&& other) noexcept;
    string_spool& operator=(string_spool&& other) noexcept;
    // A copy reads the other list back, so it costs bounded memory too.
    string_spool(const string_spool& other);
    string_spool& operator=(const string_spool& other);

    void clear();
    // Keeps `text` at `offset` when the offset lies past the last one kept: an offset's first string stays.
    bool add(u64 offset, const std::string& text);
    u64 size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Calls visit(offset, text) for every string in order; false when spilled strings could not be read back.
    bool for_each(const std::function<void(u64, const std::string&)>& visit) const;
    // The string kept at `offset`; false when there is none.
    bool find(u64 offset, std::string& out) const;

private:
    bool spill_held();

    std::string held_;  // records: offset (8 bytes), length (4 bytes), the bytes
    std::FILE* spill_ = nullptr;
    u64 spilled_bytes_ = 0;
    u64 count_ = 0;
    u64 last_offset_ = 0;
};
