// Line endings, line splitting, words, quoted phrases, sets and small text reports.
#pragma once
#include "base/types.h"
#include "nv/nv_string_basic.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

// Line-ending kinds returned by line_ending_type
enum : i32 {
    LINE_END_CRLF = 1,
    LINE_END_CR = 2,
    LINE_END_LF = 3,
    LINE_END_LFCR = 4,
    LINE_END_MIXED = 6,
    LINE_END_NONE = 7
};

i32 line_ending_type(const u8* buffer, u32 len);
i32 line_ending_type_w(const u16* buffer, u32 byte_len);
bool lf_to_crlf(const u8* buffer, u32 len, std::string& out);
std::string& mark_line_breaks(std::string& text);
std::wstring& mark_line_breaks_w(std::wstring& text);
// Outside text made safe for one report line: line breaks marked as mark_line_breaks does (a CR it keeps
// becomes "[CR]"), every other byte below 0x20 and DEL written as "<0x1b>".
std::string& escape_control_chars(std::string& text);
std::string escaped_control_chars(std::string text);
bool next_line_w(const u16** cursor, u32* remaining);
i32 split_buffer(const u8* buffer, i32 len, char delimiter, std::vector<std::string>& out, u32* count, bool trim);
i32 split_utf16_buffer(const u16* buffer, i32 byte_len, u16 delimiter, std::vector<std::string>& out, bool trim);
bool split_buffer_lines(u32* consumed, std::vector<std::string>& lines, const u8* buffer, u32 len, bool trim,
                        bool skip_empty);
bool lines_of_vector(const std::vector<u8>& buffer, std::vector<std::string>& lines);
// The lines lines_of_vector gives, handed one at a time to take(std::string& line) and not kept; false when
// there are none.
template <typename Take>
bool for_each_vector_line(const std::vector<u8>& buffer, Take take);
// len -1 stands for the length of the NUL-terminated text at buffer.
void split_nul_separated(const char* buffer, std::vector<std::string>& out, i32 len);

// Text lines, words and lists
bool split_text_lines(const u8* buffer, u32 length, std::vector<std::string>& lines);
bool split_text_lines_w(const u8* buffer, u32 length, std::vector<std::wstring>& lines);
char split_on_first_delimiter_w(std::vector<std::wstring>& out, const std::wstring& text, bool trim, bool keep_empty,
                                std::string delimiters);
bool split_nul_strings(const std::vector<u8>& bytes, std::vector<std::string>& out);
bool split_string_quoted(const std::string& text, char delimiter, std::vector<std::string>& out, bool trim,
                         bool keep_empty);
bool split_to_set(const std::string& text, char delimiter, std::set<std::string>& out, bool trim, bool append);
i32 split_words_ex(const char* text, u32 max_words, std::vector<std::string>& out, bool join_quoted);
// The words split_words_ex gives, handed one at a time to take(std::string& word) and not kept; returns the
// number of words read, as split_words_ex does.
template <typename Take>
i32 for_each_word(const char* text, u32 max_words, bool join_quoted, Take take);
bool split_words(const std::string& text, std::vector<std::string>& out);
bool resplit_arguments(std::vector<std::string>& out, i32 argc, char** argv, char delimiter);
bool first_word(const std::string& text, std::string& word);
bool remove_first_word(std::string& text, std::string& word);
bool find_lines_with_prefix(const char* buffer, u32 length, const char* prefix, std::vector<std::string>& out,
                            bool all);
bool string_list_difference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            std::vector<std::string>& out, bool nocase);
bool parse_url_query(std::vector<std::string>& keys, std::vector<std::string>& values, const std::string& url);
bool output_buffer_strings(std::ostream& os, const u8* buffer, u32 length, bool as_strings, u32 minimum,
                           const std::string& separator);

template <typename Take>
i32 for_each_word(const char* text, u32 max_words, bool join_quoted, Take take)
{
    if (!text) return 0;
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // The next whitespace-separated word into word; false at the end of the text.
    auto next_word = [&](std::string& word) {
        while (*text && blank(*text)) ++text;
        if (!*text) return false;
        const char* from = text;
        while (*text && !blank(*text)) ++text;
        word.assign(from, static_cast<size_t>(text - from));
        return true;
    };
    std::string word, first, phrase;
    u32 read = 0;
    auto more = [&](std::string& into) {
        if ((max_words != 0 && read >= max_words) || !next_word(into)) return false;
        ++read;
        return true;
    };
    if (!more(first)) return 0;
    // A lone word is given as it stands, quotes and all; two or more words join quoted phrases.
    if (!join_quoted || !more(word)) {
        take(first);
        while (more(word)) take(word);
        return static_cast<i32>(read);
    }
    bool in_phrase = false;
    auto join = [&](std::string& w) {
        if (in_phrase) {
            if (w.back() == '"') {
                phrase.append(w, 0, w.size() - 1);
                in_phrase = false;
                take(phrase);
            } else {
                phrase += w;
                phrase += ' ';
            }
        } else if (w[0] != '"') {
            take(w);
        } else if (w.size() >= 2 && w.back() == '"') {
            w.erase(w.size() - 1, 1).erase(0, 1);
            take(w);
        } else {
            phrase.assign(w, 1, std::string::npos);
            phrase += ' ';
            in_phrase = true;
        }
    };
    join(first);
    do join(word);
    while (more(word));
    // A phrase never closed is dropped with its words.
    return static_cast<i32>(read);
}

template <typename Take>
bool for_each_vector_line(const std::vector<u8>& buffer, Take take)
{
    if (buffer.empty()) return false;
    const char* p = reinterpret_cast<const char*>(buffer.data());
    const size_t n = buffer.size();
    std::string line;
    // Leading CRs are skipped only on lines a line feed ends.
    auto give = [&](size_t from, size_t to, bool skip_cr) {
        while (skip_cr && from < to && p[from] == '\r') ++from;
        line.assign(p + from, to - from);
        trim_string(line);
        take(line);
    };
    size_t start = 0;
    bool any_lf = false;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != '\n') continue;
        any_lf = true;
        give(start, i, true);
        start = i + 1;
    }
    // After the last line feed a piece of a single byte is dropped.
    if (!any_lf) give(0, n, false);
    else if (n - start >= 2) give(start, n, false);
    return true;
}
