// Fuzz target over the structure dumps: the data directories of an image, or raw bytes given to every table dump.
#include "dumps/certificate_dump.h"
#include "dumps/clr_header_dump.h"
#include "dumps/data_directory_dump.h"
#include "dumps/debug_record_dump.h"
#include "dumps/optional_header_dump.h"
#include "dumps/resource_dump.h"
#include "image/pe_file_util.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Every table dump over the same bytes, each reading inside them.
void raw_tables(const u8* p, u32 n, std::ostream& out)
{
    for (u32 index = 0; index < 17; ++index) output_data_directory_entry(index, p, n, out, 0x400, 0x1000, 0xFFFFF400, 0x400000);
    // Masking with 0x7FFFFFFF keeps the size non-negative once it is cast to i32.
    output_bound_imports(p, static_cast<i32>(n & 0x7FFFFFFF), out, 0x200);
    output_dir_entry_basereloc(p, n, out, 0x600);
    output_coff_symbols_header(p, n, out, 0);
    output_debug_misc(p, n, out, 0);
    output_debug_data(p, n, out, 0x1c40);
    output_certificate_table(reinterpret_cast<const WIN_CERTIFICATE*>(p), n, out, 0x2a400);
    output_cor20_directory(p, n, out, 0);
    std::vector<u32> entries;
    // When there are more than 16 bytes, the first byte doubles as the tree dump's parameter.
    output_resource_tree(p, n, n > 16 ? p[0] : 0, entries, out, 0);
    // The header is copied into an aligned struct, and only when the input holds a whole one.
    if (n >= sizeof(IMAGE_OPTIONAL_HEADER64)) {
        IMAGE_OPTIONAL_HEADER64 h;
        std::memcpy(&h, p, sizeof(h));
        output_optional_header64(out, h, 0x98, 1, 1);
    }
    if (n >= sizeof(IMAGE_NT_HEADERS)) {
        IMAGE_NT_HEADERS h;
        std::memcpy(&h, p, sizeof(h));
        output_nt_headers(out, &h);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x400000) return 0;
    std::vector<u8> bytes(data, data + size);
    // Empty input gives a null pointer. The n < 2 test below short-circuits before p is
    // dereferenced.
    const u8* p = bytes.empty() ? nullptr : bytes.data();
    const u32 n = static_cast<u32>(size);
    std::ostringstream out;
    // Anything that does not start with "MZ" is treated as raw bytes and sent to every table dump.
    if (n < 2 || p[0] != 'M' || p[1] != 'Z') {
        raw_tables(p, n, out);
        return 0;
    }
    PE_FILE_UTIL pe(p, n);
    if (!pe.is_valid()) return 0;
    for (u32 index = 0; index < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++index) {
        IMAGE_DATA_DIRECTORY d;
        u64 offset = 0;
        if (!pe.data_directory(index, d) || d.Size == 0) continue;
        // The security directory's VirtualAddress is already a file offset in the PE format, so it
        // is used as is. Every other directory's address is mapped from an RVA.
        if (index == IMAGE_DIRECTORY_ENTRY_SECURITY) offset = d.VirtualAddress;
        else if (!pe.rva_to_file_offset(d.VirtualAddress, offset)) continue;
        // A directory that starts past the end of the file is skipped.
        if (offset >= n) continue;
        // The table as far as the file holds it, copied to its own allocation.
        const u32 size_here = static_cast<u32>(std::min<u64>(d.Size, n - offset));
        const std::vector<u8> table(p + offset, p + offset + size_here);
        const u8* t = table.empty() ? nullptr : table.data();
        // The u32 subtraction may wrap. For example, offset 0x400 with RVA 0x1000 gives
        // 0xFFFFF400.
        const u32 delta = static_cast<u32>(offset) - d.VirtualAddress;
        output_data_directory_entry(index, t, size_here, out, static_cast<u32>(offset), d.VirtualAddress, delta,
                                    pe.image_base);
        if (index == IMAGE_DIRECTORY_ENTRY_SECURITY)
            output_certificate_table(reinterpret_cast<const WIN_CERTIFICATE*>(t), size_here, out, static_cast<u32>(offset));
        if (index == IMAGE_DIRECTORY_ENTRY_BASERELOC) output_dir_entry_basereloc(t, size_here, out, static_cast<i32>(offset));
        if (index == IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT) output_bound_imports(t, static_cast<i32>(size_here & 0x7FFFFFFF), out, static_cast<u32>(offset));
    }
    IMAGE_DEBUG_DIRECTORY debug;
    std::vector<u8> record;
    u32 debug_offset = 0;
    // The debug record is dumped only when it was read and is non-empty, with its PointerToRawData
    // passed as the offset shown.
    if (pe.get_debug_data(&debug_offset, &debug, record) && !record.empty())
        output_debug_data(record.data(), static_cast<u32>(record.size()), out, debug.PointerToRawData);
    // is64 picks which optional-header layout is read and dumped.
    if (pe.is64) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (pe.get_optional_header64(&h)) output_optional_header64(out, h, 0, 1, 1);
    } else {
        IMAGE_OPTIONAL_HEADER32 h;
        if (pe.get_optional_header32(&h)) output_optional_header32(out, h, 0, 1, 1);
    }
    return 0;
}
