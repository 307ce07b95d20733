// What the record keeps of an image's resources: embedded executables, packed or random data, version strings, string tables.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

class metadata;
class PE_FILE_UTIL;

// The bytes one file's resource work may read and test: a few times the file plus a constant, so
// a crafted table (many entries naming large or overlapping blocks) costs no more than that.
class resource_work_budget {
public:
    u64 limit = 0;
    u64 spent = 0;
    bool ran_out = false;

    explicit resource_work_budget(u64 file_size);
    void clear();
    // Takes `bytes` of work when they are left; false (and ran_out) when they are not.
    bool take(u64 bytes);
};

// Reads every resource of the image once and records its facts; uses the record's
// file_size and collect_string_resources, which must be set first. A block named by several
// entries is read and tested once and its verdict reused; once the budget is spent the remaining
// resources are only listed. `work`, when given, receives what was spent.
void fill_resource_facts(metadata& record, PE_FILE_UTIL& pe, resource_work_budget* work = nullptr);

// Reads one resource whole into a buffer reused from call to call; false when it lies outside
// the file's size, is empty, cannot be given a buffer or cannot be read.
bool read_resource_bytes(PE_FILE_UTIL& pe, u64 file_size, u64 offset, u64 size, std::vector<u8>& buffer);

// The version-information walk over the bytes of one resource.
void walk_version_info(metadata& record, const u8* bytes, u32 size);

// The string-table walk over the bytes of one resource named `name` at file offset `offset`.
void walk_string_table(metadata& record, const std::string& name, u64 offset, const u8* bytes, u32 size);
