// Writes small COFF library archives in memory: raw member headers and the pieces object members start with.
#pragma once
#include "base/types.h"

#include <string>
#include <utility>
#include <vector>

namespace testarchive {

// One member header with the given text fields (padded with blanks, cut to their widths).
std::vector<u8> member_header(const std::string& name, const std::string& date, const std::string& size);

struct member {
    member(std::string name_, std::string date_, std::vector<u8> data_, std::string size_text_ = "",
           u32 padding_ = 0)
        : name(std::move(name_)), date(std::move(date_)), data(std::move(data_)), size_text(std::move(size_text_)),
          padding(padding_)
    {
    }
    std::string name;
    std::string date;
    std::vector<u8> data;
    std::string size_text;  // empty: the data length in decimal
    u32 padding;            // line feeds after the data besides the one an odd length needs
};

// "!<arch>\n" then the members in order; an odd-length member gets one line feed.
std::vector<u8> archive(const std::vector<member>& members);

// First linker member data: big-endian count, offsets, NUL-terminated names.
std::vector<u8> first_linker(u32 count, const std::vector<u32>& offsets, const std::vector<std::string>& names);
// Second linker member data: member count, offsets, symbol count, indices, names.
std::vector<u8> second_linker(u32 member_count, const std::vector<u32>& offsets, u32 symbol_count,
                              const std::vector<u16>& indices, const std::vector<std::string>& names);
// A short import object: its 20-byte header (SizeOfData as given) and the names.
std::vector<u8> short_import(u32 size_of_data, const std::vector<std::string>& names);
// A COFF object: a file header with `sections` claimed, `present` 40-byte section headers named
// ".s<i>", and when symbols is not empty the bytes placed at PointerToSymbolTable.
std::vector<u8> coff_object(u16 sections, u16 present, u32 stamp, const std::vector<u8>& symbols);

}  // namespace testarchive
