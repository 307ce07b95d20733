// Fuzzes the PE image reader and every query the scan and the record fill make of it.
#include "image/pe_file_util.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Inputs go through a file so the region statistics run as they do in a scan.
const std::string& input_path()
{
    // The path is built once per process by the static lambda; a non-empty TMPDIR is used, else
    // /tmp, and the process id keeps parallel fuzzing processes apart, e.g. pid 4242 gives
    // /tmp/pe_reader_fuzz_4242.bin.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/pe_reader_fuzz_" + std::to_string(::getpid()) + ".bin";
    }();
    return path;
}

void exercise(PE_FILE_UTIL& pe)
{
    // Each region's offset, size and name length is folded into a volatile sum, so the fields are
    // really read; this happens before the validity check and so covers invalid parses too.
    volatile u64 sink = 0;
    for (const string_offset_size& r : pe.regions) sink = sink + r.offset + r.size + r.name.size();
    // Every query below is made only of a reader that reports a valid image.
    if (!pe.is_valid()) return;

    IMAGE_FILE_HEADER fh{};
    IMAGE_OPTIONAL_HEADER32 o32{};
    IMAGE_OPTIONAL_HEADER64 o64{};
    pe.get_file_header(&fh);
    pe.get_optional_header32(&o32);
    pe.get_optional_header64(&o64);
    pe_section_list sections;
    pe.get_sections(sections);
    std::vector<string_offset_size> resources;
    pe.get_resource_list(resources);

    pe.has_import_lookup_table();
    std::vector<std::string> dlls;
    // For each imported DLL its functions are listed, and the thunk lookup runs only with the
    // first function of a DLL that has any.
    if (pe.get_import_dll_names(dlls)) {
        for (const std::string& dll : dlls) {
            std::vector<IMPORT_FUNC> funcs;
            pe.get_import_funcs(dll.c_str(), funcs);
            if (!funcs.empty()) {
                u32 slot = 0, rva = 0;
                pe.find_import_thunk(funcs[0].name.c_str(), dll.c_str(), &slot, &rva);
            }
        }
    }

    u32 off = 0, rva = 0;
    IMAGE_EXPORT_DIRECTORY ed{};
    std::string module, section, forwarder;
    pe.get_export_directory(&off, &ed, module, section);
    std::vector<uint32_uint32_string> exports;
    std::vector<std::pair<std::string, std::string>> forwarders;
    pe.get_export_list(exports, forwarders, true);
    std::vector<u8> code;
    // The single-export lookup is tried only when the list is non-empty, using the first export's
    // name.
    if (!exports.empty()) pe.find_export(exports[0].name.c_str(), &off, &rva, forwarder, code);
    std::vector<std::pair<std::string, u32>> with_code;
    std::vector<std::vector<u8>> blocks;
    const u32 len = 16;
    // The code length is a constant 16, passed by address.
    pe.get_exports_with_code(with_code, blocks, &len, false);
    std::vector<export_stats> stats;
    pe.get_export_stats(stats, true);
    std::vector<std::pair<std::string, u32>> syscalls;
    pe.find_syscall_exports(syscalls);

    IMAGE_DEBUG_DIRECTORY dd{};
    std::vector<u8> data;
    pe.get_debug_data(&off, &dd, data);
    std::vector<u8> stub;
    pe.get_dos_stub(stub);
    std::vector<std::string> a, w;
    pe.scan_rsrc_strings(8, false, true, a, w);
    pe.scan_rdata_strings(8, false, true, a, w);
    pe.scan_text_strings(8, true, true, a, w);
    u32 checksum = 0;
    pe.compute_checksum(&checksum);

    // Header offsets are asked for indices 0 to 7, with the same value as both arguments.
    for (u32 i = 0; i < 8; ++i) {
        u32 out = 0;
        pe.get_header_offset(i, &out, i);
    }
    // Each section is looked up by its own virtual address and raw-data pointer, so the address
    // conversions are given values that a header of the image names.
    for (const auto& s : pe.sections) {
        u32 index = 0, out = 0;
        IMAGE_SECTION_HEADER h{};
        std::string name;
        pe.get_section_by_rva(s.second.VirtualAddress, &index, &h);
        pe.get_section_by_file_offset(s.second.PointerToRawData, &index, &h);
        pe.file_offset_to_va(s.second.PointerToRawData, &out, name);
        pe.va_to_file_offset(s.second.VirtualAddress, 0, &out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Memory mode: the parse without statistics, and the buffer walk over the same bytes.
    {
        // Memory mode parses the fuzzer's bytes directly.
        PE_FILE_UTIL pe(data, static_cast<u32>(size));
        exercise(pe);
        std::vector<std::string> names;
        std::vector<u32> rvas, sizes;
        // Resource enumeration needs 16 bytes; the first byte modulo 64 gives its third argument,
        // 0 to 63.
        if (size >= 16) PE_FILE_UTIL::enum_resources_buffer(data, static_cast<i32>(size), data[0] % 64, names, rvas, sizes);
    }
    // File mode, as the scan opens it.
    if (std::FILE* f = std::fopen(input_path().c_str(), "wb")) {
        // The file is truncated and rewritten for each input, and is parsed only if every byte was
        // written.
        const bool ok = std::fwrite(data, 1, size, f) == size;
        std::fclose(f);
        if (ok) {
            PE_FILE_UTIL pe(input_path());
            exercise(pe);
        }
    }
    return 0;
}
