// Small COFF library archives built byte by byte for the archive reader's tests and fuzz seeds.
#include "support/archive_builder.h"

#include <cstring>

namespace testarchive {

namespace {

void put_text(std::vector<u8>& out, const std::string& text, size_t width)
{
    // Text shorter than the width is padded with blanks; longer text is cut at the width.
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<u8>(text[i]) : ' ');
}

// Little-endian, low byte first.
void put_u16(std::vector<u8>& out, u16 v)
{
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void put_u32(std::vector<u8>& out, u32 v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

// Big-endian, high byte first, as the first linker member needs.
void put_u32_be(std::vector<u8>& out, u32 v)
{
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

void put_names(std::vector<u8>& out, const std::vector<std::string>& names)
{
    // Each name gets its own NUL; nothing marks the end of the list.
    for (const std::string& n : names) {
        out.insert(out.end(), n.begin(), n.end());
        out.push_back(0);
    }
}

}  // namespace

std::vector<u8> member_header(const std::string& name, const std::string& date, const std::string& size)
{
    // The widths 16+12+6+6+8+10 plus the two end bytes make a 60-byte header; owner and group are
    // "0" and the mode is "100644".
    std::vector<u8> h;
    put_text(h, name, 16);
    put_text(h, date, 12);
    put_text(h, "0", 6);
    put_text(h, "0", 6);
    put_text(h, "100644", 8);
    put_text(h, size, 10);
    h.push_back('`');
    h.push_back('\n');
    return h;
}

std::vector<u8> archive(const std::vector<member>& members)
{
    std::vector<u8> out{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
    for (const member& m : members) {
        // A given size text is written as is, so a header can state a size that differs from the
        // data.
        const std::string size = m.size_text.empty() ? std::to_string(m.data.size()) : m.size_text;
        const std::vector<u8> h = member_header(m.name, m.date, size);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), m.data.begin(), m.data.end());
        // Odd-length data gets one line feed so the next header starts at an even offset.
        if (m.data.size() & 1) out.push_back('\n');
        // Extra line feeds beyond that padding, for testing how the reader handles them.
        out.insert(out.end(), m.padding, '\n');
    }
    return out;
}

std::vector<u8> first_linker(u32 count, const std::vector<u32>& offsets, const std::vector<std::string>& names)
{
    std::vector<u8> out;
    // The count is written as given, not taken from the offsets, so mismatched members can be
    // built.
    put_u32_be(out, count);
    for (u32 o : offsets) put_u32_be(out, o);
    put_names(out, names);
    return out;
}

std::vector<u8> second_linker(u32 member_count, const std::vector<u32>& offsets, u32 symbol_count,
                              const std::vector<u16>& indices, const std::vector<std::string>& names)
{
    std::vector<u8> out;
    // Unlike the first linker member, every number here is little-endian.
    put_u32(out, member_count);
    for (u32 o : offsets) put_u32(out, o);
    put_u32(out, symbol_count);
    for (u16 i : indices) put_u16(out, i);
    put_names(out, names);
    return out;
}

std::vector<u8> short_import(u32 size_of_data, const std::vector<std::string>& names)
{
    std::vector<u8> out;
    // The fields are Sig1 0, Sig2 0xFFFF, version 0, the x64 machine code 0x8664, the time stamp,
    // SizeOfData, then the ordinal/hint and type words: 20 bytes in all.
    put_u16(out, 0);
    put_u16(out, 0xFFFF);
    put_u16(out, 0);
    put_u16(out, 0x8664);
    put_u32(out, 0x5f5e1000);
    put_u32(out, size_of_data);
    put_u16(out, 7);
    put_u16(out, 0x0008);
    put_names(out, names);
    return out;
}

std::vector<u8> coff_object(u16 sections, u16 present, u32 stamp, const std::vector<u8>& symbols)
{
    std::vector<u8> out;
    put_u16(out, 0x8664);
    put_u16(out, sections);
    put_u32(out, stamp);
    // The symbol table follows the 20-byte file header and the headers actually written: with
    // present 2 it starts at 100.
    const u32 symbol_table = symbols.empty() ? 0 : 20 + 40u * present;
    put_u32(out, symbol_table);
    // The symbol count is 1 whenever symbol bytes are supplied, whatever their length.
    put_u32(out, symbols.empty() ? 0 : 1);
    put_u16(out, 0);
    put_u16(out, 0);
    // Each 40-byte section header is an 8-byte zero-padded name and 32 zero bytes; the sections
    // count in the file header may differ from present.
    for (u16 i = 0; i < present; ++i) {
        std::string name = ".s" + std::to_string(i);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), 8 - name.size(), 0);
        out.insert(out.end(), 32, 0);
    }
    out.insert(out.end(), symbols.begin(), symbols.end());
    return out;
}

}  // namespace testarchive
