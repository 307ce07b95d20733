// Plain-text tables: line counts and widths, column widths from rows, and header rows padded to them.
#include "nv/nv_text_table.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_edit.h"
#include "nv/unicode.h"

#include <algorithm>
#include <sstream>

namespace {

// A size past the u32 range is clamped to its largest value.
u32 width_of(size_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(n); }

// The width of each header field and where the columns start, shared by both character widths.
template <typename S, typename Key>
void header_layout(std::vector<u32>& col_starts, std::map<S, u32>& name_widths, std::vector<u32>& used,
                   const std::vector<S>& names, const std::vector<u32>& widths, size_t sep_len, Key key_of)
{
    // col_starts starts at 0 and grows by the separator plus the column width, counted in 64 bits
    // and clamped. Example: names {id,name}, widths {5,2} and a three-character separator give
    // used {5,4} and col_starts {0,8,15}.
    col_starts.assign(1, 0);
    used.clear();
    u64 pos = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        u32 w = width_of(names[i].size());
        // widths counts only when it has exactly one entry per name, and it can only widen a
        // column.
        if (widths.size() == names.size()) w = std::max(w, widths[i]);
        pos += sep_len + w;
        used.push_back(w);
        col_starts.push_back(width_of(pos));
        const S key = key_of(names[i]);
        auto it = name_widths.find(key);
        // Names with equal keys share one entry that holds the widest of their widths.
        if (it == name_widths.end()) name_widths.emplace(key, w);
        else it->second = std::max(it->second, w);
    }
}

}  // namespace

bool line_stats(u32* lines, i32* max_width, const std::string& text)
{
    if (!lines || !max_width) return false;
    *lines = 0;
    *max_width = 0;
    // Text with no LF is one line, and empty text is one line of width 0.
    u32 count = 1;
    size_t widest = 0, start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        // At each LF, and at the end, the span since the last LF is measured. Example: "ab\ncde"
        // gives 2 lines, widest 3. A final LF adds one empty line.
        widest = std::max(widest, i - start);
        start = i + 1;
        if (i < text.size()) ++count;
    }
    *lines = count;
    *max_width = static_cast<i32>(std::min<size_t>(widest, 0x7FFFFFFF));
    return true;
}

bool column_widths(std::vector<u32>& widths, const std::vector<std::vector<std::string>>& rows)
{
    widths.clear();
    if (rows.empty()) return false;
    for (const auto& row : rows) {
        for (size_t j = 0; j < row.size(); ++j) {
            const u32 n = width_of(row[j].size());
            // A longer row appends columns, so widths grows to the longest row.
            if (j < widths.size()) widths[j] = std::max(widths[j], n);
            else widths.push_back(n);
        }
    }
    return !widths.empty();
}

bool update_column_widths(std::vector<u32>& widths, const std::vector<std::string>& row, u32 cap)
{
    if (row.empty()) return false;
    for (size_t j = 0; j < row.size(); ++j) {
        // cap limits only this row's measure, so a cell longer than cap widens its column to cap
        // at most.
        const u32 n = std::min(width_of(row[j].size()), cap);
        // A column wider than the cap already (set without one) keeps its width: narrowing it would
        // misalign the rows padded to it before.
        if (j < widths.size()) widths[j] = std::max(widths[j], n);
        else widths.push_back(n);
    }
    return true;
}

// col_starts and name_widths are cleared before anything else, so an empty names list leaves them
// empty and returns false.
bool write_padded_header(std::ostream& os, std::vector<u32>& col_starts, std::map<std::string, u32>& name_widths,
                         std::vector<u32>& widths, const std::vector<std::string>& names, const std::string& sep,
                         bool newline)
{
    col_starts.clear();
    name_widths.clear();
    if (names.empty()) return false;
    std::vector<u32> used;
    header_layout(col_starts, name_widths, used, names, widths, sep.size(), [](std::string k) {
        trim_string(k);
        return string_to_lower(k);
    });
    std::ostringstream line;
    for (size_t i = 0; i < names.size(); ++i) {
        line << names[i];
        // Names are padded with blanks to the width chosen by the layout, never cut.
        for (size_t k = names[i].size(); k < used[i]; ++k) line << ' ';
        line << sep;
    }
    unwrite_chars(line, static_cast<i32>(std::min<size_t>(sep.size(), 0x7FFFFFFF)), false);
    line << "   ";
    if (newline) line << '\n';
    // The given widths were read by the layout, and only then are they replaced by the widths
    // used.
    widths.swap(used);
    os << line.str();
    return true;
}

bool write_padded_header_w(std::ostream& os, std::vector<u32>& col_starts, std::map<std::wstring, u32>& name_widths,
                           std::vector<u32>& widths, const std::vector<std::wstring>& names, const std::wstring& sep)
{
    col_starts.clear();
    name_widths.clear();
    if (names.empty()) return false;
    std::vector<u32> used;
    header_layout(col_starts, name_widths, used, names, widths, sep.size(), [](std::wstring k) {
        trim_wstring(k);
        return wstring_to_lower(k);
    });
    const std::string sep8 = wide_to_utf8(sep);
    std::string line;
    for (size_t i = 0; i < names.size(); ++i) {
        line += wide_to_utf8(names[i]);
        // used[i] is never below the name's length, so the padding count cannot wrap. It counts
        // wide units, while the name is written as UTF-8.
        line.append(used[i] - names[i].size(), ' ');
        line += sep8;
    }
    // names is not empty, so at least one separator was appended for this to take off.
    line.erase(line.size() - sep8.size());
    line += '\n';
    widths.swap(used);
    os << line;
    return true;
}
