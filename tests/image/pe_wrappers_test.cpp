// Tests of the one-call image queries, the system-call stub recogniser and the system-call tables.
#include "image/pe_file_util.h"
#include "pe_test_util.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using namespace testpe;
using pe_test::scratch;

namespace {

const std::vector<u8> stub_tail_int2e = {0x8D, 0x54, 0x24, 0x04, 0xCD, 0x2E, 0xC2};
const std::vector<u8> stub_tail_call = {0xBA, 0x00, 0x03, 0xFE, 0x7F, 0xFF, 0x12};

// A stub is the mov of the number into eax (opcode 0xB8 and a 32-bit number), the given tail, then
// two more bytes. With a 7-byte tail it is 14 bytes long.
std::vector<u8> stub(u32 number, const std::vector<u8>& tail)
{
    std::vector<u8> code(5 + tail.size() + 2, 0);
    code[0] = 0xB8;
    put32(code, 1, number);
    std::copy(tail.begin(), tail.end(), code.begin() + 5);
    code[5 + tail.size()] = 0x08;  // ret 8
    return code;
}

// A library whose exports are a direct stub (Direct, 0x25), a CALL to it (ViaCall), a JMP
// to a second stub (ViaJump, 0x26) and plain code (Plain).
std::vector<u8> syscall_library(u32 base_number = 0x25)
{
    // Unused bytes are 0x90, so the Plain export at 0x400 is the only other code.
    std::vector<u8> text(0x1000, 0x90);
    auto place = [&](size_t at, const std::vector<u8>& bytes) { std::copy(bytes.begin(), bytes.end(), text.begin() + at); };
    place(0x000, stub(base_number, stub_tail_call));
    // The call's next instruction is at 0x105, and 0x105 + 0xFFFFFEFB wraps to 0x000.
    place(0x100, {0xE8, 0xFB, 0xFE, 0xFF, 0xFF, 0xC3});  // call 0x000
    // 0x205 + 0xFB = 0x300, the second stub.
    place(0x200, {0xE9, 0xFB, 0x00, 0x00, 0x00});        // jmp 0x300
    place(0x300, stub(base_number + 1, stub_tail_int2e));
    place(0x400, {0x55, 0xC3});
    pe_builder b;
    b.add_section(".text", scn_text, text);
    b.export_name = "lib.dll";
    // The export RVAs assume the builder maps .text at RVA 0x1000.
    b.exports.push_back({"Direct", 0x1000, ""});
    b.exports.push_back({"ViaCall", 0x1100, ""});
    b.exports.push_back({"ViaJump", 0x1200, ""});
    b.exports.push_back({"Plain", 0x1400, ""});
    return b.build();
}

}  // namespace

TEST(PeSyscalls, StubRecogniser)
{
    struct row {
        const char* what;
        std::vector<u8> code;
        u32 length;
        bool ok;
        u32 number;
    };
    std::vector<u8> call = stub(0x25, stub_tail_call);
    std::vector<u8> bad_tail = call;
    // Byte 10 lies in the tail, which spans bytes 5 to 11.
    bad_tail[10] = 0xFE;
    std::vector<u8> no_mov = call;
    // Replacing 0xB8 removes the mov into eax that carries the number.
    no_mov[0] = 0xB9;
    const row rows[] = {
        {"call [edx]", call, 12, true, 0x25},
        {"int 2e", stub(0x1234, stub_tail_int2e), 14, true, 0x1234},
        {"call edx", stub(7, {0xBA, 0x00, 0x03, 0xFE, 0x7F, 0xFF, 0xD2}), 12, true, 7},
        {"pushfd", stub(9, {0x8D, 0x54, 0x24, 0x04, 0x9C, 0x6A, 0x08}), 12, true, 9},
        {"eleven bytes", call, 11, false, 0},
        {"wrong tail", bad_tail, 12, false, 0},
        {"no mov eax", no_mov, 12, false, 0},
    };
    for (const row& r : rows) {
        // Preset to 99 so the rows show the number is written on failure too, always as 0.
        u32 number = 99;
        EXPECT_EQ(decode_syscall_stub(r.code.data(), r.length, &number), r.ok) << r.what;
        EXPECT_EQ(number, r.number) << r.what;
    }
    u32 number = 1;
    // A null buffer fails and still zeroes the output.
    EXPECT_FALSE(decode_syscall_stub(nullptr, 12, &number));
    EXPECT_EQ(number, 0u);
}

TEST(PeSyscalls, ExportsLeadingToStubs)
{
    scratch tmp;
    auto pe = tmp.open(syscall_library());
    ASSERT_TRUE(pe->is_valid());
    std::vector<std::pair<std::string, u32>> found;
    ASSERT_TRUE(pe->find_syscall_exports(found));
    std::map<std::string, u32> by_name(found.begin(), found.end());
    // ViaCall and ViaJump report the number of the stub they reach, and Plain, which reaches none,
    // is left out.
    EXPECT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name["Direct"], 0x25u);
    EXPECT_EQ(by_name["ViaCall"], 0x25u);
    EXPECT_EQ(by_name["ViaJump"], 0x26u);
    EXPECT_EQ(by_name.count("Plain"), 0u);
}

TEST(PeSyscalls, TablesComeOnlyFromAGivenHostFolder)
{
    scratch tmp;
    tmp.write("ntdll.dll", syscall_library(0x10));
    tmp.write("user32.dll", syscall_library(0x1000));
    std::map<u32, std::string> native, gui;
    // ntdll.dll fills the native table and user32.dll the GUI table, each keyed by system-call
    // number.
    ASSERT_TRUE(build_syscall_table_from(tmp.dir(), native, gui));
    EXPECT_EQ(native[0x10], "Direct");
    EXPECT_EQ(gui[0x1000], "Direct");

    // Files named like the Windows paths, planted in the working folder, are never opened.
    tmp.write("c:\\windows\\system32\\ntdll.dll", syscall_library(0x10));
    tmp.write("c:\\windows\\system32\\user32.dll", syscall_library(0x1000));
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Running from the temporary folder means any relative open of those names would find the
    // planted files. The working folder is restored before the checks.
    ASSERT_EQ(::chdir(tmp.dir().c_str()), 0);
    native.clear();
    gui.clear();
    const bool built = build_syscall_table(native, gui);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_FALSE(built);
    EXPECT_TRUE(native.empty());
}

TEST(PeWrappers, OpenQueryAndClose)
{
    scratch tmp;
    pe_builder b;
    b.add_section(".text", scn_text, std::vector<u8>(0x200, 0x90));
    b.imports.push_back({"KERNEL32.dll", {{"ExitProcess", 1, 0, false}}});
    b.resources.push_back({RT_RCDATA, 1, 0, {1, 2, 3}});
    const std::string path = tmp.write("w.exe", b.build());
    std::vector<std::string> dlls, names;
    ASSERT_TRUE(pe::get_import_dll_names(path.c_str(), dlls));
    EXPECT_EQ(dlls, std::vector<std::string>{"KERNEL32.dll"});
    // The import was recorded as "KERNEL32.dll" and is queried in lower case, so the lookup must
    // not be case-sensitive.
    ASSERT_TRUE(pe::get_import_names(path.c_str(), "kernel32.dll", names));
    EXPECT_EQ(names, std::vector<std::string>{"ExitProcess"});
    std::vector<std::pair<u32, u32>> pairs;
    ASSERT_TRUE(pe::get_resource_pairs(path.c_str(), pairs));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].second, 3u);
    IMAGE_SECTION_HEADER h{};
    u32 index = 0;
    EXPECT_TRUE(pe::get_section_by_name(path.c_str(), ".text", &index, &h));
    std::vector<u32> offsets;
    const u32 base = 0x400000;
    // The section's VA maps to its raw offset, while 5, below the image base, maps to 0.
    ASSERT_TRUE(pe::va_to_file_offsets(path.c_str(), {base + h.VirtualAddress, 5}, &base, offsets));
    EXPECT_EQ(offsets, (std::vector<u32>{h.PointerToRawData, 0}));

    // The path is reserved but never written, so opening it fails.
    const std::string missing = tmp.path("missing.exe");
    EXPECT_FALSE(pe::get_import_dll_names(missing.c_str(), dlls));
    EXPECT_FALSE(pe::get_import_dll_names(nullptr, dlls));
    const std::string text = tmp.write("text.txt", {'h', 'i'});
    // A two-byte text file is not an image, and the query must fail rather than fill the vectors.
    EXPECT_FALSE(pe::get_section_ranges(text.c_str(), names, offsets, offsets));
}

TEST(PeWrappers, OsVersionNameIsTheWorkstationName)
{
    const struct {
        u16 major, minor;
        const char* name;
    } rows[] = {{5, 1, "WinXP"}, {6, 1, "Win7"}, {10, 0, "Win10"}, {6, 9, "<unk>"}};
    for (const auto& r : rows) EXPECT_EQ(pe::get_os_version_name(r.major, r.minor), r.name) << r.major << "." << r.minor;
}
