// The shared dump line helpers: data directories, base relocations, dword and list printers, import lines.
#include "dumps/dump_lines.h"
#include "base/le_reader.h"
#include "image/pe_file_util.h"
#include "nv/nv_time.h"

#include <cstring>
#include <iomanip>

namespace {

// Shared by the char and wchar_t overloads. Each unit below 0x20, or equal to 0x7f, becomes "\x"
// plus two lowercase hex digits: a tab becomes "\x09" and ESC "\x1b". For char, the 0xff mask
// keeps bytes of 0x80 and above, negative when char is signed, from counting as control
// characters. For example, a byte read as -61 masks to 0xc3 and is copied unchanged.
template <typename Str>
Str escape_controls(const Str& text)
{
    static const char digits[] = "0123456789abcdef";
    Str out;
    // Only the input size is reserved. Each escaped unit grows to four, so the string may still
    // reallocate.
    out.reserve(text.size());
    for (auto ch : text) {
        const u32 c = static_cast<u32>(ch) & (sizeof(ch) == 1 ? 0xFFu : 0xFFFFFFFFu);
        if (c < 0x20 || c == 0x7F) {
            out.push_back('\\');
            out.push_back('x');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace

std::string escape_control_chars(const std::string& text) { return escape_controls(text); }
std::wstring escape_control_chars(const std::wstring& text) { return escape_controls(text); }

// setw covers only the position. Hex zero-filling comes from the stream's state, which
// dump_format_guard or the caller must already have set.
std::ostream& dump_position(std::ostream& out, u64 position, int digits)
{
    return out << "(0x" << std::setw(digits) << position << ") ";
}

// dump_position (at least 2 digits), then label, then value in `digits` hex digits, with no line
// end.
std::ostream& dump_field(std::ostream& out, u64 position, const char* label, u64 value, int digits)
{
    dump_position(out, position, 2) << label;
    return dump_hex(out, value, digits);
}

// 0 is treated as unset. Any other value is formatted by nv::output_time as Unix seconds.
std::ostream& dump_stamp(std::ostream& out, u32 unix_seconds)
{
    if (unix_seconds == 0) return out << " ( not set ) ";
    out << " ( ";
    return nv::output_time(out, nv::time(unix_seconds)) << " ) ";
}

// setw applies only to this value. The base and the fill come from the stream.
std::ostream& dump_hex(std::ostream& out, u64 value, int digits)
{
    return out << std::setw(digits) << value;
}

// Null writes nothing. Otherwise the address and size go on one line with no line end.
std::ostream& output_data_directory(std::ostream& out, const IMAGE_DATA_DIRECTORY* dir)
{
    if (!dir) return out;
    dump_format_guard guard(out);
    out << "VirtAddr: 0x";
    dump_hex(out, dir->VirtualAddress, 8) << ", " << "Size: 0x";
    return dump_hex(out, dir->Size, 8);
}

// The two header dwords: page RVA at `position` and block size at position + 4. The widening keeps
// position + 4 from wrapping.
std::ostream& output_basereloc_block(std::ostream& out, const IMAGE_BASE_RELOCATION* block, u32 position)
{
    if (!block) return out;
    dump_format_guard guard(out);
    dump_position(out, position, 2) << "dwPageRVA           0x";
    dump_hex(out, block->VirtualAddress, 8) << '\n';
    dump_position(out, static_cast<u64>(position) + 4, 2) << "dwBlockSize         0x";
    return dump_hex(out, block->SizeOfBlock, 8) << '\n';
}

std::ostream& output_basereloc_block(std::ostream& out, const IMAGE_BASE_RELOCATION* block)
{
    return output_basereloc_block(out, block, 0);
}

namespace {

const char* relocation_type_name(u32 type)
{
    switch (type) {
    case 0: return " (IMAGE_REL_BASED_ABSOLUTE)";
    case 1: return " (IMAGE_REL_BASED_HIGH)";
    case 2: return " (IMAGE_REL_BASED_LOW)";
    case 3: return " (IMAGE_REL_BASED_HIGHLOW)";
    case 4: return " (IMAGE_REL_BASED_HIGHADJ)";
    case 5: return " (IMAGE_REL_BASED_MIPS_JMPADDR)";
    case 9: return " (IMAGE_REL_BASED_IA64_IMM64)";
    case 10: return " (IMAGE_REL_BASED_DIR64)";
    default: return " (unk)";
    }
}

}  // namespace

// The low 12 bits are the offset in the page and the high 4 bits the type, so 0xa123 gives offset
// 0x123 and type 0xa, DIR64. Type 0 gets no address. A page_rva or page_file_address of 0 counts
// as absent: with page_rva 0x1000 and no file address, 0xa123 adds "RVA: 0x1123".
std::ostream& output_basereloc_entry(std::ostream& out, const u16* entry, u32 position, u64 page_rva,
                                     u64 page_file_address)
{
    if (!entry) return out;
    dump_format_guard guard(out);
    const u32 offset = *entry & 0x0FFFu;
    const u32 type = static_cast<u32>(*entry) >> 12;
    dump_position(out, position, 2) << "offset: 0x";
    dump_hex(out, offset, 6) << "; " << "type: 0x";
    dump_hex(out, type, 2) << relocation_type_name(type);
    if (type != 0) {
        // The sums are addresses, shown at their natural width.
        if (page_rva && page_file_address)
            out << ", [RVA: 0x" << std::setw(0) << page_rva + offset << ", file addr: 0x" << std::setw(0)
                << page_file_address + offset << "]";
        else if (page_rva)
            out << ", RVA: 0x" << std::setw(0) << page_rva + offset;
        else if (page_file_address)
            out << ", file addr: 0x" << std::setw(0) << page_file_address + offset;
    }
    return out << '\n';
}

std::ostream& output_basereloc_entry(std::ostream& out, const u16* entry)
{
    return output_basereloc_entry(out, entry, 0, 0, 0);
}

// size is in bytes. One line per whole dword, indexed with 3 hex digits. For example, size 10
// gives two lines and the last two bytes are not shown.
std::ostream& output_dword_lines(const u32* data, u32 size, std::ostream& out)
{
    if (!data || size == 0) return out;
    dump_format_guard guard(out);
    // The caller's array may sit at any alignment inside a file buffer.
    bin::le_reader r(data, size);
    for (u32 i = 0; bin::range_ok(size, static_cast<u64>(i) * 4, 4); ++i) {
        dump_hex(out, i, 3) << " : 0x";
        dump_hex(out, r.u32_or(static_cast<u64>(i) * 4), 8) << '\n';
    }
    return out;
}

// One "name : 0x" line per pair, with the value in 8 hex digits.
std::ostream& output_name_value_list(std::ostream& out, const std::vector<std::pair<std::string, u32>>& list)
{
    dump_format_guard guard(out);
    for (const auto& item : list) {
        out << item.first << " : " << "0x";
        dump_hex(out, item.second, 8) << '\n';
    }
    return out;
}

// Writes strings only, so no format guard is needed.
std::ostream& output_string_pair_list(std::ostream& out,
                                      const std::vector<std::pair<std::string, std::string>>& list)
{
    for (const auto& item : list) out << item.first << " : " << item.second << '\n';
    return out;
}

// An empty list writes nothing, not even the trailing blank line a non-empty list gets.
std::ostream& output_string_list(std::ostream& out, const std::vector<std::string>& list)
{
    if (list.empty()) return out;
    for (const std::string& s : list) out << s << '\n';
    return out << '\n';
}

// A line end after every fourth value. With 6 values the last two stay on an unfinished line.
std::ostream& output_dword_list(std::ostream& out, const std::vector<u32>& list)
{
    dump_format_guard guard(out);
    for (size_t i = 0; i < list.size(); ++i) {
        dump_hex(out, list[i], 8) << " ";
        if ((i + 1) % 4 == 0) out << '\n';
    }
    return out;
}

// Same layout as output_dword_list, at 16 bytes a line.
std::ostream& output_byte_list(std::ostream& out, const std::vector<u8>& list)
{
    dump_format_guard guard(out);
    for (size_t i = 0; i < list.size(); ++i) {
        dump_hex(out, list[i], 2) << " ";
        if ((i + 1) % 16 == 0) out << '\n';
    }
    return out;
}

// The thunk is shown in 32 bits. Without a thunk offset, spaces pad where " : " and the second
// column would be, and the hint shows in hex and in 4-wide decimal. The guard then puts back the
// fill and base this function changes.
std::ostream& output_import_func(std::ostream& out, const IMPORT_FUNC& func)
{
    dump_format_guard guard(out);
    const u32 thunk = static_cast<u32>(func.thunk);
    if (func.thunk_offset != 0) {
        out << "0x";
        dump_hex(out, static_cast<u32>(func.thunk_offset), 8) << " : " << "0x";
        dump_hex(out, thunk, 8) << " : ";
    } else {
        out << "0x";
        dump_hex(out, thunk, 8) << "    : ";
    }
    out << "0x";
    dump_hex(out, func.hint, 4) << " [" << std::dec << std::setfill(' ') << std::setw(4) << func.hint << "]"
                                << " : " << func.name;
    return out;
}
