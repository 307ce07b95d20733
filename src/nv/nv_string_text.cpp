// Text lines, words, quoted phrases, sets, prefix lines, list differences and URL queries.
#include "nv/nv_string_lines.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/unicode.h"

#include <algorithm>
#include <functional>
#include <sstream>

// Only the detected line-ending kind picks the separator: CRLF and LF text is cut at each LF, CR
// and LF CR text at each CR. Any other kind returns false with lines left empty.
bool split_text_lines(const u8* buffer, u32 length, std::vector<std::string>& lines)
{
    lines.clear();
    if (!buffer || length == 0) return false;
    // Only the first 1024 bytes are probed, so a buffer whose line endings change further on is
    // still cut by the kind found at its start.
    i32 kind = line_ending_type(buffer, std::min<u32>(length, 1024));
    char sep;
    std::vector<u8> copy;
    const u8* text = buffer;
    switch (kind) {
    case LINE_END_CRLF:
    case LINE_END_LF:
        sep = '\n';
        break;
    case LINE_END_CR:
        sep = '\r';
        break;
    case LINE_END_LFCR:
        // The LF of each LF CR pair turns into a blank, which the trim below removes.
        copy.assign(buffer, buffer + length);
        std::replace(copy.begin(), copy.end(), static_cast<u8>('\n'), static_cast<u8>(' '));
        text = copy.data();
        sep = '\r';
        break;
    default:
        return false;
    }
    // split_buffer counts in i32; a longer buffer is cut at that size rather than wrapped.
    i32 n = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<i32>(length);
    u32 count = 0;
    split_buffer(text, n, sep, lines, &count, false);
    // Every line is trimmed after the split, whichever separator was used.
    for (std::string& line : lines) trim_string(line);
    // The result is true only when at least one line came out of the split.
    return !lines.empty();
}

// The text is cut as UTF-8 and each piece is widened back, so the delimiters are narrow characters
// matched in the UTF-8 form.
char split_on_first_delimiter_w(std::vector<std::wstring>& out, const std::wstring& text, bool trim, bool keep_empty,
                                std::string delimiters)
{
    const std::string narrow = wide_to_utf8(text);
    out.clear();
    // Each piece is widened as it is found, into a list sized once where the count is known: no second list
    // of every piece is held beside the result.
    char d = 0;
    // Space is reserved only when empty pieces are kept, because only then is every piece on d
    // pushed to out.
    if (keep_empty && first_delimiter_in(narrow, delimiters, d)) out.reserve(piece_count(narrow, d));
    // The char returned is whatever for_each_piece_on_first_delimiter returns; this function only
    // collects the pieces.
    return for_each_piece_on_first_delimiter(narrow, delimiters, trim, keep_empty, [&](const std::string& piece) {
        out.push_back(utf8_to_wide(piece));
        return true;
    });
}

bool split_nul_strings(const std::vector<u8>& bytes, std::vector<std::string>& out)
{
    // The range constructor copies every byte, embedded NULs included, so the split below sees
    // each NUL as a separator.
    std::string text(bytes.begin(), bytes.end());
    return split_string(text, '\0', out, false, false, false);
}

namespace {

// field is taken by value, so the caller's moved string is consumed even when it is dropped as
// empty.
void add_group(std::vector<std::string>& out, std::string field, bool trim, bool keep_empty)
{
    if (trim) trim_string(field);
    if (field.empty() && !keep_empty) return;
    out.push_back(std::move(field));
}

}  // namespace

// Pieces are walked untrimmed. Without any quote in text, every piece is kept as it is, and trim
// has no effect. A piece with no quotes is kept untrimmed. A piece with two or more quotes is kept
// whole. A piece with exactly one quote opens a run that joins the pieces after it, with the
// delimiter, up to and including the next piece that holds any quote. Example: a,"b,c",d on ','
// gives a, "b,c" and d, with the quotes kept.
bool split_string_quoted(const std::string& text, char delimiter, std::vector<std::string>& out, bool trim,
                         bool keep_empty)
{
    // Pieces are grouped as they are found, so no list of every piece is held beside the result.
    const bool quoted = text.find('"') != std::string::npos;
    std::vector<std::string> grouped;
    bool in_run = false;
    std::string run;
    const bool walked = for_each_piece(text, delimiter, false, keep_empty, [&](std::string& field) {
        if (!quoted) {
            grouped.push_back(std::move(field));
            return true;
        }
        const i32 quotes = count_char(field, '"');
        if (!in_run) {
            if (quotes == 0) {
                grouped.push_back(std::move(field));
            } else if (quotes >= 2) {
                add_group(grouped, std::move(field), trim, keep_empty);
            } else {
                in_run = true;
                run = std::move(field);
            }
        } else {
            // The delimiter that the walk cut out is put back, so the joined run reads as in text.
            run.push_back(delimiter);
            run += field;
            if (quotes > 0) {
                add_group(grouped, std::move(run), trim, keep_empty);
                run.clear();
                in_run = false;
            }
        }
        return true;
    });
    // When the walk fails, out is cleared. When it ends with a run still open, that run is not
    // added.
    if (!walked) {
        out.clear();
        return false;
    }
    // out changes only on success, and it takes the grouped pieces whole.
    out.swap(grouped);
    return true;
}

// The pieces are trimmed and empty ones are dropped. The set keeps one copy of each piece. With
// append, earlier contents stay and new pieces join them.
bool split_to_set(const std::string& text, char delimiter, std::set<std::string>& out, bool trim, bool append)
{
    if (!append) out.clear();
    return for_each_piece(text, delimiter, trim, false, [&](std::string& field) {
        out.insert(std::move(field));
        return true;
    });
}

i32 split_words_ex(const char* text, u32 max_words, std::vector<std::string>& out, bool join_quoted)
{
    // out is appended to, not cleared. The count returned is for_each_word's result.
    return for_each_word(text, max_words, join_quoted, [&](std::string& word) { out.push_back(std::move(word)); });
}

bool split_words(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    if (text.empty()) return false;
    // Quoted phrases are joined into single words. The result is true only when at least one word
    // came back.
    return split_words_ex(text.c_str(), 0, out, true) > 0;
}

bool resplit_arguments(std::vector<std::string>& out, i32 argc, char** argv, char delimiter)
{
    std::string line;
    // out is cleared only after the arguments were joined, so a failed join leaves it as it was.
    if (!join_args(line, argc, const_cast<const char**>(argv))) return false;
    out.clear();
    // A space delimiter uses word splitting, so quoted arguments that held blanks come back whole.
    // Any other delimiter cuts the joined line plainly.
    if (delimiter == ' ') return split_words_ex(line.c_str(), 0, out, true) > 0;
    return split_string(line, delimiter, out, false, false, false);
}

bool first_word(const std::string& text, std::string& word)
{
    if (text.empty()) return false;
    std::istringstream in(text);
    std::string w;
    // Stream extraction skips leading whitespace and stops at the next whitespace. For text of
    // blanks only, true is still returned and word keeps its old value.
    if (in >> w) word = w;
    return true;
}

bool remove_first_word(std::string& text, std::string& word)
{
    if (!first_word(text, word)) return false;
    // The first word is the first run of non-blanks, so the first find lands on it. Only the word
    // is erased, and the blanks around it stay. Example: "  cp a b" becomes "   a b".
    size_t pos = word.empty() ? std::string::npos : text.find(word);
    if (pos != std::string::npos) text.erase(pos, word.size());
    return true;
}

bool find_lines_with_prefix(const char* buffer, u32 length, const char* prefix, std::vector<std::string>& out,
                            bool all)
{
    if (!buffer || length == 0 || !prefix) return false;
    out.clear();
    // The last of the length bytes is left out of text.
    std::string text(buffer, length - 1);
    // The separator lives in a local rather than a shared buffer, so calls may overlap.
    std::string sep;
    // CRLF is preferred when it occurs anywhere. Otherwise LF is used. With neither, the whole
    // text is one line.
    if (text.find("\r\n") != std::string::npos) sep = "\r\n";
    else if (text.find('\n') != std::string::npos) sep = "\n";
    std::string want(prefix);
    string_to_lower(want);
    bool found = false;
    size_t start = 0;
    // start may equal the text size after a final separator, which yields one empty last line.
    // Only an empty prefix matches that line.
    while (start <= text.size()) {
        size_t end = sep.empty() ? std::string::npos : text.find(sep, start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string head = line.substr(0, want.size());
        // The size test comes first so a line shorter than the prefix never matches. head is
        // lower-cased in place before the compare.
        if (line.size() >= want.size() && string_to_lower(head) == want) {
            out.push_back(line);
            found = true;
            // Without all, the search stops at the first matching line.
            if (!all) break;
        }
        if (end == std::string::npos) break;
        start = end + sep.size();
    }
    return found;
}

bool string_list_difference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                            std::vector<std::string>& out, bool nocase)
{
    out.clear();
    // The multiset keeps duplicates and orders by std::greater, so out comes out in descending
    // order. With nocase, the kept strings are the lower-cased forms.
    std::multiset<std::string, std::greater<std::string>> rest;
    for (std::string s : a) rest.insert(nocase ? string_to_lower(s) : s);
    // Erasing by key removes every equal copy. Example: a {x,x,y} minus b {x} gives {y}. With an
    // empty b, a {x,y,x} gives {y,x,x}.
    for (std::string s : b) rest.erase(nocase ? string_to_lower(s) : s);
    out.assign(rest.begin(), rest.end());
    return true;
}

bool parse_url_query(std::vector<std::string>& keys, std::vector<std::string>& values, const std::string& url)
{
    keys.clear();
    values.clear();
    if (url.empty()) return false;
    std::string decoded;
    // The whole URL is decoded before it is cut. A '?', '&' or '=' that was percent-encoded
    // therefore splits like a literal one. If decoding fails, the raw URL is used.
    if (!percent_decode(decoded, url, 0, std::string())) decoded = url;
    size_t q = decoded.find('?');
    if (q == std::string::npos) return false;
    std::string query = decoded.substr(q + 1);
    if (query.empty()) return false;
    // Both lists are sized once: growing them would hold two copies at their end.
    const size_t fields = piece_count(query, '&');
    keys.reserve(fields);
    values.reserve(fields);
    // Fields are trimmed and empty ones are kept, so "a=1&&b" gives three keys, the middle one
    // empty.
    for_each_piece(query, '&', true, true, [&](const std::string& field) {
        // Only the first '=' splits, so "k=a=b" gives key k and value "a=b". A field without '='
        // gets an empty value.
        const size_t eq = field.find('=');
        if (eq == std::string::npos) {
            keys.push_back(field);
            values.push_back(std::string());
        } else {
            keys.push_back(field.substr(0, eq));
            values.push_back(field.substr(eq + 1));
        }
        return true;
    });
    return !keys.empty();
}
