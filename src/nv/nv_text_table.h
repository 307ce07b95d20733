// Plain-text tables: line counts and widths, column widths from rows, and header rows padded to them.
#pragma once
#include "base/types.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Lines are the LF count + 1; the widest line does not count its LF.
bool line_stats(u32* lines, i32* max_width, const std::string& text);
// widths becomes the widest cell of each column over all rows (rows may differ in length).
bool column_widths(std::vector<u32>& widths, const std::vector<std::vector<std::string>>& rows);
// Widens each column to its cell, at most to cap; a column is never narrowed.
bool update_column_widths(std::vector<u32>& widths, const std::vector<std::string>& row, u32 cap);

// Writes the names left-aligned in fields of their own width or, when widths has one entry a name, of the
// wider of the two, each followed by sep; the last separator becomes three blanks. col_starts receives 0
// and where each column ends after its separator, name_widths the width under each trimmed lower-case name,
// and widths the widths used.
bool write_padded_header(std::ostream& os, std::vector<u32>& col_starts, std::map<std::string, u32>& name_widths,
                         std::vector<u32>& widths, const std::vector<std::string>& names, const std::string& sep,
                         bool newline);
// Wide names written as UTF-8, padded by characters; the last separator is dropped and a line end follows.
bool write_padded_header_w(std::ostream& os, std::vector<u32>& col_starts, std::map<std::wstring, u32>& name_widths,
                           std::vector<u32>& widths, const std::vector<std::wstring>& names, const std::wstring& sep);
