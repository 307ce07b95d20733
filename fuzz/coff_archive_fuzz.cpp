// Fuzz target over the COFF library archive reader, its listing, summaries and the member accessors.
#include "dumps/coff_archive_dump.h"
#include "image/coff_archive.h"

#include <map>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x400000) return 0;
    // An exact-size copy, so a read past the end is a read past the allocation.
    std::vector<u8> bytes(data, data + size);
    LIBRARY_METADATA lib(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(size));
    std::ostringstream out;
    lib.output(out, true);
    lib.output_summary(out);
    lib.output_invalid_member(out);
    std::map<std::string, std::string> keys;
    lib.add_summaries(keys);
    lib.output_summary_names(out);
    for (const COFF_LINKER_MEMBER& m : lib.members) {
        member_data_at(m, 0);
        member_data_at(m, m.size - 1);
    }
    get_long_name(lib.longnames, 0);
    if (size >= 60) {
        std::string text;
        u32 date = 0;
        get_member_date(bytes.data(), &date, text);
        get_member_size(bytes.data());
    }
    return 0;
}
