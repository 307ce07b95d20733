// One-call image queries by path, and the recogniser of system-call stubs with its tables.
#include "image/pe_file_util.h"

#include <cstdint>
#include <cstring>

namespace {

// Opens the image, runs one query when it parsed, and closes it again in every case.
template <typename Query>
bool with_image(const char* path, Query query)
{
    // A null path is rejected before any file is opened.
    if (!path) return false;
    // The image object lives only inside this call, so it is released on every return path,
    // including when parsing fails.
    PE_FILE_UTIL pe(path);
    if (!pe.is_valid()) return false;
    return query(pe);
}

// Each row is a seven-byte pattern compared against the bytes at offset 5 of a candidate stub. A
// stub is accepted if any one row matches exactly.
const u8 stub_tails[4][7] = {
    {0x8D, 0x54, 0x24, 0x04, 0xCD, 0x2E, 0xC2},  // lea edx,[esp+4]; int 0x2E; ret n
    {0xBA, 0x00, 0x03, 0xFE, 0x7F, 0xFF, 0xD2},  // mov edx,0x7FFE0300; call edx
    {0xBA, 0x00, 0x03, 0xFE, 0x7F, 0xFF, 0x12},  // mov edx,0x7FFE0300; call [edx]
    {0x8D, 0x54, 0x24, 0x04, 0x9C, 0x6A, 0x08},  // lea edx,[esp+4]; pushfd; push 8
};

}  // namespace

bool decode_syscall_stub(const u8* code, u32 length, u32* number)
{
    // The output is zeroed first, so every rejection below leaves 0 in the caller's number.
    if (number) *number = 0;
    // 0xCDCDCDCD is the fill of uninitialised debug-heap memory: never a real buffer.
    if (!code || reinterpret_cast<std::uintptr_t>(code) == 0xCDCDCDCDu || length < 12) return false;
    // Byte 0 must be 0xB8. The four bytes after it carry the number, and the pattern compare
    // starts right after them at offset 5.
    if (code[0] != 0xB8) return false;
    bool match = false;
    // The short-circuit `||` stops calling memcmp after the first matching row. `sizeof tail` is
    // 7, so bytes 5..11 are compared, which is why at least 12 bytes are required.
    for (const auto& tail : stub_tails) match = match || std::memcmp(code + 5, tail, sizeof tail) == 0;
    if (!match) return false;
    u32 n = 0;
    // Reads bytes 1..4 little-endian. For example, B8 25 00 00 00 gives n = 0x25 = 37. Because the
    // length is already at least 12, the read's result is not checked.
    bin::le_reader(code, length).u32_at(1, n);
    if (number) *number = n;
    return true;
}

bool build_syscall_table_from(const std::string& folder, std::map<u32, std::string>& native,
                              std::map<u32, std::string>& gui)
{
    static const char* const libraries[] = {"ntdll.dll", "gdi32.dll", "user32.dll"};
    // Asks for 32 bytes of code per export, well over the 12 the stub decoder needs.
    const u32 code_len = 32;
    for (int lib = 0; lib < 3; ++lib) {
        std::string path = folder;
        // A slash is added only when one is missing. An empty folder yields a bare file name.
        if (!path.empty() && path.back() != '/') path += '/';
        path += libraries[lib];
        std::vector<std::pair<std::string, u32>> exports;
        std::vector<std::vector<u8>> code;
        // A library that cannot be read is skipped rather than ending the build. Addresses are not
        // needed, only the code bytes.
        if (!pe::get_exports_with_code(path.c_str(), exports, code, &code_len, false)) continue;
        // Stubs from ntdll go to the native map. Stubs from gdi32 and user32 both go to the gui
        // map.
        std::map<u32, std::string>& table = lib == 0 ? native : gui;
        // Both vectors bound the loop, so a size mismatch cannot index past either one.
        for (size_t i = 0; i < exports.size() && i < code.size(); ++i) {
            u32 number = 0;
            // `emplace` keeps the first name stored for a number, so later exports that decode to
            // the same number are dropped.
            if (decode_syscall_stub(code[i].data(), static_cast<u32>(code[i].size()), &number))
                table.emplace(number, exports[i].first);
        }
    }
    // Neither map is cleared on entry. Entries the caller already had count toward success, which
    // needs both maps non-empty.
    return !native.empty() && !gui.empty();
}

bool build_syscall_table(std::map<u32, std::string>& native, std::map<u32, std::string>& gui)
{
#if defined(_WIN32)
    return build_syscall_table_from("c:/windows/system32", native, gui);
#else
    // The system libraries live only on a Windows host. Elsewhere "c:\windows\system32\..."
    // would name a file relative to the working directory, which anyone could plant.
    (void)native;
    (void)gui;
    // Off Windows, the maps are left exactly as passed in.
    return false;
#endif
}

namespace pe {

bool find_export(const char* path, const char* name, u32* file_offset, u32* rva, std::string& forwarder,
                 std::vector<u8>& code)
{
    // Like every wrapper below, this returns false for a null path or an unparsable image, and
    // otherwise passes on the member query's result.
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.find_export(name, file_offset, rva, forwarder, code); });
}

bool write_range_to_file(const char* path, const char* out_path, u32 offset, u32 n)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.write_range_to_file(out_path, offset, n); });
}

bool get_import_names(const char* path, const char* dll, std::vector<std::string>& names)
{
    return with_image(path, [&](PE_FILE_UTIL& img) {
        // Ordinals are collected only because the member requires the argument, and are then
        // discarded.
        std::vector<i32> ordinals;
        return img.get_import_names(dll, names, ordinals);
    });
}

bool get_debug_data(const char* path, u32* file_offset, IMAGE_DEBUG_DIRECTORY* out, std::vector<u8>& data)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.get_debug_data(file_offset, out, data); });
}

bool get_resource_pairs(const char* path, std::vector<std::pair<u32, u32>>& out)
{
    return with_image(path, [&](PE_FILE_UTIL& img) {
        std::vector<UINT32_PAIR> pairs;
        if (!img.get_resource_pairs(pairs)) return false;
        // Pairs are appended without clearing `out`. When the query fails, `out` is left
        // untouched.
        for (const UINT32_PAIR& p : pairs) out.emplace_back(p.offset, p.size);
        return true;
    });
}

bool get_import_dll_names(const char* path, std::vector<std::string>& names)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.get_import_dll_names(names); });
}

bool get_exports_with_code(const char* path, std::vector<std::pair<std::string, u32>>& exports,
                           std::vector<std::vector<u8>>& code, const u32* code_len, bool file_offsets)
{
    return with_image(path,
                      [&](PE_FILE_UTIL& img) { return img.get_exports_with_code(exports, code, code_len, file_offsets); });
}

bool get_export_addresses(const char* path, std::vector<std::pair<std::string, u32>>& out,
                          std::vector<std::pair<std::string, std::string>>& forwarders, bool file_offsets)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.get_export_addresses(out, forwarders, file_offsets); });
}

bool get_export_names(const char* path, std::vector<std::string>& names,
                      std::vector<std::pair<std::string, std::string>>& forwarders)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.get_export_names(names, forwarders); });
}

bool get_section_ranges(const char* path, std::vector<std::string>& names, std::vector<u32>& starts,
                        std::vector<u32>& ends)
{
    return with_image(path, [&](PE_FILE_UTIL& img) { return img.get_section_ranges(names, starts, ends); });
}

bool get_section_by_name(const char* path, const char* name, u32* index, IMAGE_SECTION_HEADER* out)
{
    return with_image(path, [&](PE_FILE_UTIL& img) {
        // The header is read into a local, so `out` changes only on success, and a null `out` is
        // allowed.
        IMAGE_SECTION_HEADER h{};
        if (!img.get_section_by_name(name, index, &h)) return false;
        if (out) *out = h;
        return true;
    });
}

bool va_to_file_offsets(const char* path, const std::vector<u32>& vas, const u32* base, std::vector<u32>& offsets)
{
    return with_image(path, [&](PE_FILE_UTIL& img) {
        // A null base pointer means a base of 0.
        const u32 b = base ? *base : 0;
        for (u32 va : vas) {
            u32 off = 0;
            // An address that cannot be mapped yields 0, so `offsets` stays index-aligned with
            // `vas`. For example, {a, b} with b unmapped gives {offset of a, 0}. The call still
            // returns true.
            if (!img.va_to_file_offset(va, b, &off)) off = 0;
            offsets.push_back(off);
        }
        return true;
    });
}

}  // namespace pe
