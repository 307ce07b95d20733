// Values python3-pefile reads from dumpres64.exe; written by tests/fixtures/record_dumpres.py.
#pragma once
#include <cstdint>

namespace dumpres {

// One resource leaf: numeric type and name ids, plus the data's file offset and size.
struct resource { uint32_t type, name, offset, size; };
constexpr resource resources[] = {
    {2, 20, 0x3990, 0x40},
    {5, 10, 0x39d0, 0xa2},
    {5, 11, 0x3a78, 0xa0},
    {6, 7, 0x3b18, 0x72},
    {6, 8, 0x3b90, 0x36},
    {16, 1, 0x3bc8, 0x244},
};

// VS_FIXEDFILEINFO at file offset 0x3bf0
constexpr uint32_t fixed_offset = 0x3bf0;
// Thirteen dwords, 52 bytes, giving the fixed-information block in file order.
constexpr uint32_t fixed[13] = {0xfeef04bd, 0x10000, 0x60001, 0x1db10000, 0x60001, 0x1db1446a, 0x3f, 0x21, 0x40004, 0x2, 0x0, 0x0, 0x0};

// Each version string carries its table key and the file offsets of the table, the string node and
// the value.
struct version_string { const char* table; uint32_t table_offset; const char* key; const char* value; uint32_t node_offset; uint32_t value_offset; };
constexpr version_string strings[] = {
    {"040904B0", 0x3c48, "CompanyName", "Dump Fixture Co", 0x3c60, 0x3c80},
    {"040904B0", 0x3c48, "FileDescription", "Resource dump fixture", 0x3ca0, 0x3cc8},
    {"040904B0", 0x3c48, "FileVersion", "6.1.7601.0", 0x3cf4, 0x3d14},
    {"040704B0", 0x3d2c, "CompanyName", "Dump Fixture GmbH", 0x3d44, 0x3d64},
    {"040704B0", 0x3d2c, "FileVersion", "6.1.7601.0 de", 0x3d88, 0x3da8},
};

// String ids fall into 16-string blocks as id/16 + 1, slot id%16: 96 is block 7 slot 0, 98 is
// block 7 slot 2, and 112 is block 8 slot 0.
struct string_resource { uint32_t id; const char* text; };
constexpr string_resource string_resources[] = {
    {96, "block seven slot zero"},
    {98, "block seven slot two"},
    {112, "block eight"},
};

// BITMAPINFOHEADER of the bitmap resource: biSize .. biClrImportant
constexpr int64_t bitmap_info[11] = {40, 4, 2, 1, 24, 0, 24, 2835, 2835, 0, 0};

}  // namespace dumpres
