// Search, replace-all, escaping, markup and bracket cutting, soft wrapping, identifier filter, stream rewind.
#include "nv/nv_string_edit.h"

#include "nv/nv_string_basic.h"

#include <algorithm>

namespace {

// Each character found in chars gets a backslash before it, so "a.b" with "." becomes "a\.b". The
// text is then replaced by the new copy.
template <typename S>
void escape_any(S& text, const S& chars)
{
    S out;
    out.reserve(text.size());
    for (auto c : text) {
        if (chars.find(c) != S::npos) out.push_back(static_cast<typename S::value_type>('\\'));
        out.push_back(c);
    }
    text.swap(out);
}

template <typename S, typename C>
void pad_before(S& text, C c, C pad)
{
    // Text without c is left without copying. Otherwise pad is inserted before every c: "a,b" with
    // c ',' and pad ' ' gives "a ,b".
    if (text.find(c) == S::npos) return;
    S out;
    out.reserve(text.size() + 8);
    for (C x : text) {
        if (x == c) out.push_back(pad);
        out.push_back(x);
    }
    text.swap(out);
}

template <typename S>
bool extract_tagged(S& out, S& text, const S& tag)
{
    typedef typename S::value_type C;
    out.clear();
    if (text.empty() || tag.empty()) return false;
    // The opening marker is "<" plus the tag with no '>', so attributes are allowed and "<b id=1>"
    // matches tag "b".
    S open;
    open.push_back(static_cast<C>('<'));
    open += tag;
    S close;
    close.push_back(static_cast<C>('<'));
    close.push_back(static_cast<C>('/'));
    close += tag;
    close.push_back(static_cast<C>('>'));
    size_t start = text.find(open);
    if (start == S::npos) return false;
    // The closing marker is searched only after the opening marker starts, so a close before the
    // open is ignored.
    size_t end = text.find(close, start + tag.size());
    if (end == S::npos) return false;
    end += close.size();
    out = text.substr(start, end - start);
    // Both markers are included in out and removed from text: "x<b>y</b>z" with tag "b" gives out
    // "<b>y</b>" and text "xz".
    text.erase(start, end - start);
    return true;
}

template <typename OS>
bool unwrite(OS& out, i32 n, std::streamoff* where)
{
    // A failed stream, or a tellp of -1, returns false without moving.
    if (out.fail()) return false;
    std::streamoff pos = out.tellp();
    if (pos < 0) return false;
    // A negative n counts as 0, and the target stops at 0, so backing up further than was written
    // lands at the start.
    std::streamoff back = n > 0 ? n : 0;
    std::streamoff target = pos > back ? pos - back : 0;
    out.seekp(target);
    if (out.fail()) return false;
    if (where) *where = target;
    return true;
}

template <typename OSS>
bool unwrite_and_cut(OSS& out, i32 n, bool cut)
{
    std::streamoff target = 0;
    if (!unwrite(out, n, &target)) return false;
    // Without cut the put position moves back, and later writes overwrite the old characters. With
    // cut the stored text is shortened to target and the position moved to its end:
    // unwrite_chars(out, 3, true) on "abcdef" leaves "abc".
    if (cut) {
        out.str(out.str().substr(0, static_cast<size_t>(target)));
        out.seekp(0, std::ios_base::end);
    }
    return true;
}

inline bool identifier_char(char c)
{
    // Letters, digits, '-', '.' and '_' are kept by sanitize_identifier.
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

}  // namespace

bool find_at(size_t* pos, const std::string& text, size_t start, const char* needle)
{
    if (!pos) return false;
    *pos = std::string::npos;
    if (!needle) return false;
    *pos = text.find(needle, start);
    // A match at text.size() happens only for an empty needle at the end, and it counts as no
    // match; *pos keeps the found value or npos.
    return *pos != std::string::npos && *pos != text.size();
}

bool find_at_w(size_t* pos, const std::wstring& text, size_t start, const wchar_t* needle)
{
    if (!pos) return false;
    *pos = std::wstring::npos;
    if (!needle) return false;
    *pos = text.find(needle, start);
    return *pos != std::wstring::npos && *pos != text.size();
}

bool find_after(size_t* pos, const std::string& text, size_t start, const std::string& needle)
{
    // On success pos is just past the needle: "a=b" searched from 0 for "=" gives 2.
    if (!find_at(pos, text, start, needle.c_str())) return false;
    *pos += needle.size();
    return true;
}

bool search_bytes_in_vector(u64* pos, const std::vector<u8>& haystack, const std::string& needle, i64 base)
{
    if (!pos) return false;
    *pos = 0;
    if (haystack.empty()) return false;
    // Bytes are compared with the needle's chars as unsigned bytes. For an empty needle
    // std::search returns the start, so the position is base.
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](u8 h, char n) { return h == static_cast<u8>(n); });
    if (it == haystack.end() && !needle.empty()) return false;
    *pos = static_cast<u64>(base) + static_cast<u64>(it - haystack.begin());
    return true;
}

bool contains_in_order(const std::vector<u8>& haystack, const std::vector<u8>& a, const std::vector<u8>& b)
{
    // The search fails when both patterns are empty, when the haystack is empty, or when the
    // haystack is shorter than either pattern.
    if ((a.empty() && b.empty()) || haystack.empty() || haystack.size() < a.size() || haystack.size() < b.size())
        return false;
    auto from = haystack.begin();
    if (!a.empty()) {
        auto it = std::search(haystack.begin(), haystack.end(), a.begin(), a.end());
        if (it == haystack.end()) return false;
        // b is searched only after the end of a's first match: in "abcab", a "ca" ends at 4, and b
        // "b" is found at 4, so the result is true.
        from = it + static_cast<std::ptrdiff_t>(a.size());
    }
    if (!b.empty() && std::search(from, haystack.end(), b.begin(), b.end()) == haystack.end()) return false;
    return true;
}

std::string& replace_all_copy(std::string& out, const std::string& text, const std::string& from,
                              const std::string& to)
{
    out.clear();
    // Empty text or an empty pattern leaves out empty rather than a copy of text.
    if (text.empty() || from.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(from, start);
        if (pos == std::string::npos) break;
        out.append(text, start, pos - start);
        out += to;
        // The search resumes after the replaced span, so matches never overlap and inserted text
        // is not rescanned: "aaa" with "aa" to "b" gives "ba".
        start = pos + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string& replace_all_in_place(std::string& text, const std::string& from, const std::string& to)
{
    // Without a match the text is returned without building a copy.
    if (text.empty() || from.empty() || text.find(from) == std::string::npos) return text;
    std::string out;
    replace_all_copy(out, text, from, to);
    text.swap(out);
    return text;
}

std::string& replace_all_pairs(std::string& text, const std::vector<std::string>& from,
                               const std::vector<std::string>& to)
{
    if (text.empty() || from.empty() || to.empty() || from.size() != to.size()) return text;
    // Pairs are applied in order, each over the previous output: {"a","b"} to {"b","c"} turns "a"
    // into "c". Lists of different sizes leave the text unchanged.
    for (size_t i = 0; i < from.size(); ++i) replace_all_in_place(text, from[i], to[i]);
    return text;
}

void escape_chars(std::string& text, const std::string& chars) { escape_any(text, chars); }
void escape_chars_w(std::wstring& text, const std::wstring& chars) { escape_any(text, chars); }
void pad_before_char(std::string& text, char c, char pad) { pad_before(text, c, pad); }
void pad_before_char_w(std::wstring& text, wchar_t c, wchar_t pad) { pad_before(text, c, pad); }

bool extract_element(std::string& out, std::string& text, const std::string& tag)
{
    return extract_tagged(out, text, tag);
}

bool extract_element_w(std::wstring& out, std::wstring& text, const std::wstring& tag)
{
    return extract_tagged(out, text, tag);
}

bool collect_tags(const u8* text, i32 len, std::vector<std::string>& out)
{
    out.clear();
    if (!text || len < 1) return false;
    bool in_tag = false;
    std::string tag;
    for (i32 i = 0; i < len; ++i) {
        char c = static_cast<char>(text[i]);
        // A '<' starts a new tag and drops any unfinished one; a tag still open at the end is not
        // recorded.
        if (c == '<') {
            in_tag = true;
            tag.assign(1, c);
        } else if (c == '>') {
            if (in_tag) {
                tag.push_back(c);
                out.push_back(tag);
                in_tag = false;
            } else {
                out.push_back(std::string());
            }
        } else if (in_tag) {
            tag.push_back(c);
        }
    }
    return !out.empty();
}

bool collect_text_outside_tags(const u8* text, i32 len, std::vector<std::string>& out)
{
    out.clear();
    if (!text || len < 1) return false;
    bool in_tag = false;
    std::string gathered;
    for (i32 i = 0; i < len; ++i) {
        char c = static_cast<char>(text[i]);
        // Text outside tags is only emitted at the next '>', trimmed, and skipped if empty:
        // "a<b>c<d>" gives "a" and "c". Text after the last '>' is never emitted.
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
            trim_string(gathered);
            if (!gathered.empty()) out.push_back(gathered);
            gathered.clear();
        } else if (!in_tag) {
            gathered.push_back(c);
        }
    }
    return !out.empty();
}

bool remove_parenthesized(const std::string& in, std::string& out)
{
    out.clear();
    if (in.empty() || in.find('(') == std::string::npos) return false;
    out = in;
    bool removed = false;
    for (;;) {
        // Each pass removes from the leftmost '(' through the first ')' after it, and stops at a
        // '(' with no close: "f(x) g(y)" gives "f g".
        size_t open = out.find('(');
        if (open == std::string::npos) break;
        size_t close = out.find(')', open);
        if (close == std::string::npos) break;
        out.erase(open, close - open + 1);
        removed = true;
    }
    return removed;
}

bool inner_parenthesized(const std::string& in, std::string& out)
{
    out.clear();
    size_t open = in.find('(');
    // The span runs from the first '(' to the last ')': "f(a(b))" gives "a(b)", while "()" gives
    // an empty result and false.
    size_t close = in.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out = in.substr(open + 1, close - open - 1);
    return !out.empty();
}

std::string& qp_soft_wrap(std::string& out, const std::string& in)
{
    out.clear();
    if (in.empty()) return out;
    std::string text;
    // '=' is escaped as "=3D" first, so the break marks added below stay distinct from the text's
    // own equals signs.
    replace_all_copy(text, in, "=", "=3D");
    u32 column = 0;
    for (char c : text) {
        // A soft break "=\r\n" is inserted before the 76th character of a line. CR or LF resets
        // the column, because the text keeps its own line ends.
        if (column == 75) {
            out += "=\r\n";
            column = 0;
        }
        out.push_back(c);
        column = (c == '\r' || c == '\n') ? 0 : column + 1;
    }
    return out;
}

std::string& drop_escape_marks(std::string& out, const std::string& in)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out.push_back(in[i]);
            continue;
        }
        // The two characters after the mark are kept as they are; near the end, whatever is left.
        size_t take = std::min<size_t>(2, in.size() - i - 1);
        // "a=3Db" gives "a3Db".
        out.append(in, i + 1, take);
        i += take;
    }
    return out;
}

std::string& sanitize_identifier(std::string& out, const std::string& in)
{
    out.clear();
    bool pending = false;
    for (char c : in) {
        // A disallowed character marks a pending underscore only once something has been kept.
        // Runs therefore collapse to one '_' between kept characters, and leading or trailing runs
        // are dropped: " a b!!c " gives "a_b_c".
        if (!identifier_char(c)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out.push_back('_');
        pending = false;
        out.push_back(c);
    }
    return out;
}

bool ostream_unwrite(std::ostream& out, i32 n) { return unwrite(out, n, nullptr); }
bool wostream_unwrite(std::wostream& out, i32 n) { return unwrite(out, n, nullptr); }
bool unwrite_chars(std::ostringstream& out, i32 n, bool cut) { return unwrite_and_cut(out, n, cut); }
bool unwrite_chars_w(std::wostringstream& out, i32 n, bool cut) { return unwrite_and_cut(out, n, cut); }

u64 ostream_position(std::ostream& out)
{
    // A failed stream or unknown position gives 0, the same as position 0.
    if (out.fail()) return 0;
    std::streamoff pos = out.tellp();
    return pos < 0 ? 0 : static_cast<u64>(pos);
}
