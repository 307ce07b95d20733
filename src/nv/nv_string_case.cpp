// Case conversion, case-insensitive search, find/replace/erase of the first occurrence, text to unsigned, splitting, string lists.
#include "nv/nv_string_case.h"

#include "nv/nv_number.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_edit.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <iterator>
#include <new>

// Case folding is plain ASCII on purpose: option names, section names and keys must fold the same way
// whatever locale the process inherits, and bytes from 0x80 must never reach the C classification functions.

std::string& string_to_lower(std::string& s)
{
    for (char& c : s) c = static_cast<char>(to_lower_char(c));
    return s;
}

std::string& string_to_upper(std::string& s)
{
    for (char& c : s) c = static_cast<char>(to_upper_char(c));
    return s;
}

void lower_chars(char* buf, i32 n)
{
    if (!buf || n <= 0) return;
    for (i32 i = 0; i < n; ++i) buf[i] = static_cast<char>(to_lower_char(buf[i]));
}

void lower_all(std::vector<std::string>& list)
{
    for (std::string& s : list) string_to_lower(s);
}

// Both strings are taken by non-const reference and passed straight to equal_prefix_folded.
bool equal_prefix_nocase(std::string& a, std::string& b, i32 n) { return equal_prefix_folded(a, b, n); }

bool equal_nocase_n(const u8* a, const char* b, i32 n)
{
    // A zero or negative length counts as equal before the pointers are checked, so two null
    // pointers with n of 0 compare equal.
    if (n <= 0) return true;
    if (!a || !b) return false;
    // Exactly n bytes are copied from each side, embedded NULs included, so both a and b must hold
    // at least n bytes; the lowered copies are then compared whole.
    std::string x(reinterpret_cast<const char*>(a), static_cast<size_t>(n));
    std::string y(b, static_cast<size_t>(n));
    return string_to_lower(x) == string_to_lower(y);
}

const char* find_nocase(const char* hay, const char* needle)
{
    if (!hay || !needle) return nullptr;
    // Both texts are copied and lowered. Folding keeps lengths, so the index found in the lowered
    // copy is the same index in hay, and the result points into hay itself; an empty needle yields
    // hay.
    std::string h(hay), n(needle);
    size_t pos = string_to_lower(h).find(string_to_lower(n));
    return pos == std::string::npos ? nullptr : hay + pos;
}

// ---- case-insensitive traits ----

namespace {

template <typename C>
int ci_compare(const C* a, const C* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // Both sides are upper-cased before comparing, so the result is -1, 0 or 1 by folded
        // value: "abc" against "ABD" stops at 'C' versus 'D' and gives -1.
        int x = to_upper_char(a[i]), y = to_upper_char(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

template <typename C>
const C* ci_find(const C* s, size_t n, C c)
{
    // Returns the first of the n characters that equals c after folding, or null; NULs inside the
    // range are compared like any other character.
    for (size_t i = 0; i < n; ++i)
        if (to_upper_char(s[i]) == to_upper_char(c)) return s + i;
    return nullptr;
}

}  // namespace

// These overrides make ci_string compare, search and order with ASCII case ignored, so
// ci_string("Key") == ci_string("KEY").
bool ci_char_traits::eq(char a, char b) { return to_upper_char(a) == to_upper_char(b); }
bool ci_char_traits::lt(char a, char b) { return to_upper_char(a) < to_upper_char(b); }
int ci_char_traits::compare(const char* a, const char* b, size_t n) { return ci_compare(a, b, n); }
const char* ci_char_traits::find(const char* s, size_t n, char c) { return ci_find(s, n, c); }
bool ci_char_traits::eq_int_type(int_type a, int_type b) { return to_upper_char(a) == to_upper_char(b); }

// The wide traits fold the same way but define no eq_int_type, so that one comes from
// std::char_traits<wchar_t>.
bool ci_wchar_traits::eq(wchar_t a, wchar_t b) { return to_upper_char(a) == to_upper_char(b); }
bool ci_wchar_traits::lt(wchar_t a, wchar_t b) { return to_upper_char(a) < to_upper_char(b); }
int ci_wchar_traits::compare(const wchar_t* a, const wchar_t* b, size_t n) { return ci_compare(a, b, n); }
const wchar_t* ci_wchar_traits::find(const wchar_t* s, size_t n, wchar_t c) { return ci_find(s, n, c); }

// ---- find, replace, erase ----

namespace {

// The overloads let the templates below fold either string type through one name.
std::string& fold(std::string& s) { return string_to_lower(s); }
std::wstring& fold(std::wstring& s) { return wstring_to_lower(s); }

// First occurrence, never at the end position of the text (so an empty pattern never matches an empty text).
template <typename S>
size_t find_first(const S& text, const S& pattern)
{
    size_t pos = text.find(pattern);
    return pos == text.size() ? S::npos : pos;
}

// Position of pattern in text; with nocase the pattern is lowered in place and a lowered copy of text is searched.
template <typename S>
size_t find_folding_pattern(const S& text, S& pattern, bool nocase)
{
    if (!nocase) return find_first(text, pattern);
    // Only this copy of the text is lowered, so the caller's text keeps its case; the position
    // found is still valid in it because folding keeps length.
    S low = text;
    return find_first(fold(low), fold(pattern));
}

template <typename S>
bool replace_first_of(S& text, S& pattern, const S& repl, bool nocase)
{
    // The span replaced is pattern.size() long, which lowering does not change, so the
    // original-case text is replaced at the match: "Hello World" with pattern "WORLD", nocase and
    // repl "there" gives "Hello there". With nocase the caller's pattern comes back lowered.
    size_t pos = find_folding_pattern(text, pattern, nocase);
    if (pos == S::npos) return false;
    text.replace(pos, pattern.size(), repl);
    return true;
}

template <typename S>
bool truncate_at_first(S& text, const S& pattern, bool nocase)
{
    // The pattern is copied because find_folding_pattern lowers its pattern in place with nocase,
    // and this one receives it const.
    S p = pattern;
    size_t pos = find_folding_pattern(text, p, nocase);
    if (pos == S::npos) return false;
    // Everything from the match on is dropped: "key=value # note" cut at " #" leaves "key=value".
    text.erase(pos);
    return true;
}

}  // namespace

u64 find_substring(std::string& text, std::string& pattern, bool nocase)
{
    // Unlike replace_first, nocase here lowers the caller's text and pattern themselves, so both
    // come back lowered.
    if (nocase) {
        string_to_lower(text);
        string_to_lower(pattern);
    }
    size_t pos = find_first(text, pattern);
    // No match is reported as all bits set, ~0ULL, rather than std::string::npos, which keeps the
    // result 64 bits wide on every platform.
    return pos == std::string::npos ? ~0ULL : static_cast<u64>(pos);
}

bool replace_first(std::string& text, std::string& pattern, const std::string& repl, bool nocase)
{
    return replace_first_of(text, pattern, repl, nocase);
}

bool replace_first_w(std::wstring& text, std::wstring& from, const std::wstring& to, bool nocase)
{
    return replace_first_of(text, from, to, nocase);
}

bool replace_first_nocase(std::string& text, const char* pattern, const char* repl)
{
    if (!pattern) return false;
    std::string p(pattern);
    // A null replacement counts as empty, so the match is deleted; a null pattern returns false
    // before anything changes.
    return replace_first(text, p, repl ? std::string(repl) : std::string(), true);
}

bool replace_first_nocase_w(std::wstring& text, const wchar_t* from, const wchar_t* to)
{
    if (!from) return false;
    std::wstring f(from);
    // Same null handling as replace_first_nocase, for wide text.
    return replace_first_w(text, f, to ? std::wstring(to) : std::wstring(), true);
}

bool truncate_at(std::string& text, const std::string& pattern, bool nocase)
{
    return truncate_at_first(text, pattern, nocase);
}

bool truncate_at_w(std::wstring& text, const std::wstring& needle, bool nocase)
{
    return truncate_at_first(text, needle, nocase);
}

bool truncate_at_char(std::string& text, char c, bool nocase)
{
    // The character is searched as a one-character pattern, so truncate_at_char(s, 'X', true) cuts
    // at the first 'x' or 'X'.
    return truncate_at(text, std::string(1, c), nocase);
}

bool remove_first(std::string& text, std::string& pattern, bool nocase)
{
    // Removal is a replacement with an empty string, so only the first match goes, and with nocase
    // the pattern is lowered in place.
    return replace_first(text, pattern, std::string(), nocase);
}

bool erase_first_w(std::wstring& text, std::wstring& needle, bool nocase)
{
    return replace_first_w(text, needle, std::wstring(), nocase);
}

bool remove_first_w(wchar_t* text, const wchar_t* pattern, bool nocase)
{
    if (!text || !pattern) return false;
    // Work on the wide text itself: the result is never longer than the buffer's text,
    // and characters beyond one byte survive unchanged.
    std::wstring t(text), p(pattern);
    // Without a match the caller's buffer is left untouched.
    if (!erase_first_w(t, p, nocase)) return false;
    // The result is never longer than the original, so it is copied over the start of the buffer
    // and NUL-terminated at its new length; characters past that terminator are left as they were.
    std::copy(t.begin(), t.end(), text);
    text[t.size()] = 0;
    return true;
}

bool remove_all_text(char** buf, u32* len, const char* pattern, bool nocase)
{
    // A null buffer, a zero length or a null pattern returns false with nothing changed.
    if (!buf || !*buf || !len || *len == 0 || !pattern) return false;
    size_t plen = std::strlen(pattern);
    // An empty pattern would match everywhere without moving on.
    if (plen == 0) return false;
    std::string pat(pattern);
    if (nocase) string_to_lower(pat);
    const char* old = *buf;
    u32 n = *len;
    // The new buffer has the old length because removal can only shrink the text; out counts the
    // bytes actually kept.
    char* fresh = new char[n];
    u32 out = 0;
    bool matched = false;
    for (u32 i = 0; i < n;) {
        // Fewer than plen bytes left cannot hold a match, so the tail is copied as is and the scan
        // ends.
        if (n - i < plen) {
            std::memcpy(fresh + out, old + i, n - i);
            out += n - i;
            break;
        }
        bool hit;
        if (nocase) {
            // In the nocase case each window of plen bytes is copied and lowered, then compared
            // with the pattern lowered once above.
            std::string here(old + i, plen);
            hit = string_to_lower(here) == pat;
        } else {
            hit = std::memcmp(old + i, pattern, plen) == 0;
        }
        if (hit) {
            matched = true;
            // After a match the scan skips the whole pattern, so matches never overlap: removing
            // "aa" from "aaa" leaves "a".
            i += static_cast<u32>(plen);
        } else {
            fresh[out++] = old[i++];
        }
    }
    // With no match the new buffer is freed and true is still returned, leaving *buf and *len as
    // they were.
    if (!matched) {
        delete[] fresh;
        return true;
    }
    // The old buffer is released with delete[], which is why it must come from new[]. *len becomes
    // the kept count: the 5 bytes "aXbXc" without "X" give "abc" and 3. The result is not
    // NUL-terminated here.
    delete[] *buf;
    *buf = fresh;
    *len = out;
    return true;
}

std::string value_after_key(const std::string& text, const char* key, std::string& terminators, bool nocase)
{
    // A null key or empty text gives an empty string, the same result as a key that is not found.
    if (!key || text.empty()) return std::string();
    std::string k(key);
    std::string hay = text;
    // With nocase the caller's terminators string is itself lowered in place.
    if (nocase) {
        string_to_lower(hay);
        string_to_lower(k);
        string_to_lower(terminators);
    }
    size_t pos = find_first(hay, k);
    if (pos == std::string::npos) return std::string();
    // The value starts right after the key and ends before the first terminator in the lowered
    // copy. Positions carry over to text because folding keeps length, so the value keeps its
    // case: "Name=Bob;Age=3" with key "name=", terminators ";" and nocase gives "Bob". Without a
    // terminator it runs to the end.
    size_t start = pos + k.size();
    size_t end = hay.find_first_of(terminators, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void replace_non_letters(std::string& s)
{
    // Anything outside A-Z and a-z, digits included, becomes an underscore: "ab-1" turns into
    // "ab__".
    for (char& c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = '_';
}

namespace {

// Reads two characters the way strtoul in base 16 would read just them.
u64 hex_pair(const std::string& text, size_t at)
{
    // The caller must guarantee two characters at at. strtoul stops at the first non-hex
    // character, so "4g" reads 4 and "zz" reads 0.
    char two[3] = {text[at], text[at + 1], 0};
    return std::strtoul(two, nullptr, 16);
}

}  // namespace

bool percent_decode(std::string& out, const std::string& text, u8 special, const std::string& replacement)
{
    out.clear();
    // Empty text, or text without '%', returns false with out empty rather than a copy of text.
    if (text.empty()) return false;
    size_t p = text.find('%');
    if (p == std::string::npos) return false;
    // Text before the first '%' is kept as is.
    std::string r = text.substr(0, p);
    while (p != std::string::npos) {
        // A '%' with fewer than two characters after it is kept literally, together with the rest
        // of the text, and ends the loop.
        if (text.size() - p - 1 < 2) {
            r.append(text, p, std::string::npos);
            break;
        }
        u64 v = hex_pair(text, p + 1);
        size_t end = p + 3;
        // A decoded percent sign is replaced by the next two characters read as hex, for as long
        // as they exist, so "%2541" goes 0x25 then 0x41 and yields 'A'. end always sits just past
        // the last pair read.
        while (v == 0x25 && text.size() - end >= 2) {
            v = hex_pair(text, end);
            end += 2;
        }
        // Values outside 32 to 127 are not decoded: '%' and the last pair read are kept, so "%0A"
        // stays "%0A".
        if (v < 32 || v > 127) {
            r.push_back('%');
            r.append(text, end - 2, 2);
        } else if (v == special) {
            r += replacement;
        } else {
            r.push_back(static_cast<char>(v));
        }
        // Text between this escape and the next '%' is copied unchanged: "a%41b%42" yields "aAbB".
        size_t next = text.find('%', end);
        r.append(text, end, next == std::string::npos ? std::string::npos : next - end);
        p = next;
    }
    out = r;
    return true;
}

// ---- text to unsigned ----

namespace {

// How string_to_uint32 reads a text: the base and where its digits start, or a quoted character's code.
enum class number_form { refused, digits, quoted };

number_form read_number_form(std::string& t, int* base, size_t* from, u32* quoted)
{
    // The caller's text is trimmed in place before its form is judged, so the digit offsets below
    // refer to the trimmed text.
    trim_string(t);
    std::string low = t;
    string_to_lower(low);
    // The checks run in this order. A second character of x or X, as in "0x1F", gives base 16 from
    // index 2. Then come a leading x ("x1F"), a leading o for octal ("o17" is 15), a sign or digit
    // for decimal, and a three-character quoted character such as 'A'. Anything else is refused.
    if (low.size() >= 2 && low[1] == 'x') {
        *base = 16;
        *from = 2;
    } else if (!low.empty() && low[0] == 'x') {
        *base = 16;
        *from = 1;
    } else if (!low.empty() && low[0] == 'o') {
        *base = 8;
        *from = 1;
    } else if (!t.empty() && (t[0] == '+' || t[0] == '-' || (t[0] >= '0' && t[0] <= '9'))) {
        *base = 10;
        *from = 0;
    } else if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') {
        *quoted = static_cast<u8>(t[1]);
        // The character goes through u8, so a byte above 127 gives 128 to 255 rather than a
        // negative value.
        return number_form::quoted;
    } else {
        return number_form::refused;
    }
    return number_form::digits;
}

}  // namespace

bool string_to_uint32(const char* text, u32* out)
{
    // With a null out nothing is written. Otherwise *out is zeroed first, so every failure leaves
    // it 0.
    if (!out) return false;
    *out = 0;
    if (!text || !*text) return false;
    std::string t(text);
    int base = 10;
    size_t from = 0;
    // For the quoted form read_number_form writes the code straight into *out, so nothing more is
    // read.
    switch (read_number_form(t, &base, &from, out)) {
    case number_form::refused: return false;
    case number_form::quoted: return true;
    // Digits are read by strtoul from the found start, and its result is cut to 32 bits with no
    // range or sign check; "0x10" gives 16. string_to_uint32_at_most is the form that checks.
    case number_form::digits: break;
    }
    *out = static_cast<u32>(std::strtoul(t.c_str() + from, nullptr, base));
    return true;
}

bool string_to_uint32_at_most(const std::string& text, u32 max, u32* out)
{
    if (!out) return false;
    *out = 0;
    // The text is cut at its first embedded NUL, so it reads the same as the C-string overload
    // would.
    std::string t = text.substr(0, text.find('\0'));
    if (t.empty()) return false;
    int base = 10;
    size_t from = 0;
    u32 quoted = 0;
    unsigned long long value = 0;
    switch (read_number_form(t, &base, &from, &quoted)) {
    case number_form::refused: return false;
    case number_form::quoted: value = quoted; break;
    case number_form::digits: {
        // The whole written value is compared, so 4294967296 or -255 cannot pass as a small number once cut.
        const char* digits = t.c_str() + from;
        // strtoull skips leading white space before a sign, so sign is moved past the same
        // characters to see whether the value was written negative.
        const char* sign = digits;
        while (*sign == ' ' || (*sign >= '\t' && *sign <= '\r')) ++sign;
        errno = 0;
        value = std::strtoull(digits, nullptr, base);
        // ERANGE means the value does not fit unsigned long long. A minus sign with a non-zero
        // value is refused because strtoull would negate it into a huge number; "-0" passes as 0.
        if (errno == ERANGE || (*sign == '-' && value != 0)) return false;
        break;
    }
    }
    // With max 255, "0xFF" gives 255, while "256" returns false and *out stays 0.
    if (value > max) return false;
    *out = static_cast<u32>(value);
    return true;
}

bool string_to_uint32_str(const std::string& text, u32* out) { return string_to_uint32(text.c_str(), out); }

bool wstring_to_uint32(const std::wstring& text, u32* out)
{
    std::string narrow;
    // The wide text is narrowed and then parsed exactly as a C string.
    wide_to_narrow(text, narrow);
    return string_to_uint32(narrow.c_str(), out);
}

bool wcstr_to_uint32(const wchar_t* text, u32* out)
{
    if (!text) {
        if (out) *out = 0;
        return false;
    }
    // Only ASCII characters can take part in a number, so the low byte of each character is enough.
    return wstring_to_uint32(std::wstring(text), out);
}

// ---- splitting ----

bool split_string(const std::string& text, char delim, std::vector<std::string>& out, bool trim, bool keep_empty,
                  bool append)
{
    // Without append the list is emptied first; with it, pieces are added after the existing
    // entries.
    if (!append) out.clear();
    // Each piece is moved into the list, and the callback always returns true, so the whole text
    // is walked. The result is for_each_piece's, which is false only for empty text.
    return for_each_piece(text, delim, trim, keep_empty, [&](std::string& field) {
        out.push_back(std::move(field));
        return true;
    });
}

size_t piece_count(const std::string& text, char delim)
{
    // Empty text has no pieces, not one empty piece.
    if (text.empty()) return 0;
    // Delimiters are counted only before the first NUL unless NUL is the delimiter, matching
    // for_each_piece: "a,b,,c" with ',' gives 4.
    const size_t limit = delim != 0 ? std::min(text.size(), text.find('\0')) : text.size();
    return static_cast<size_t>(std::count(text.begin(), text.begin() + limit, delim)) + 1;
}

bool first_delimiter_in(const std::string& text, const std::string& delims, char& found)
{
    // Delimiters are tried in their own order, not by position in the text: "a;b,c" with ",;"
    // gives ','.
    for (char d : delims) {
        if (text.find(d) != std::string::npos) {
            found = d;
            return true;
        }
    }
    found = 0;
    return false;
}

char split_on_first_delimiter(std::vector<std::string>& out, const std::string& text, bool trim, bool keep_empty,
                              const std::string& delims)
{
    // out is emptied on each call; the returned char is the delimiter used, or 0 when none was
    // found or the text is empty.
    out.clear();
    return for_each_piece_on_first_delimiter(text, delims, trim, keep_empty, [&](std::string& piece) {
        out.push_back(std::move(piece));
        return true;
    });
}

// ---- string lists and sets ----

namespace {

template <typename S>
void remove_dups(std::vector<S>& list)
{
    // The first occurrence of each value is kept in its original order: {"b","a","b"} becomes
    // {"b","a"}. The list is swapped only when something was dropped.
    std::set<S> seen;
    std::vector<S> kept;
    for (const S& s : list)
        if (seen.insert(s).second) kept.push_back(s);
    if (kept.size() != list.size()) list.swap(kept);
}

}  // namespace

void remove_duplicates(std::vector<std::string>& list) { remove_dups(list); }
void remove_duplicates_w(std::vector<std::wstring>& list) { remove_dups(list); }

std::string& join_set(std::string& out, const std::set<std::string>& items, const std::string& sep, bool skip_empty)
{
    out.clear();
    // count includes skipped items, so a separator follows each appended item except the last in
    // the set's sorted order. An empty string sorts first, so skipping it leaves no stray
    // separator.
    size_t count = 0;
    for (const std::string& s : items) {
        ++count;
        if (skip_empty && s.empty()) continue;
        out += s;
        if (count < items.size()) out += sep;
    }
    if (skip_empty && !out.empty() && !sep.empty() && out.back() == sep[0]) out.pop_back();
    return out;
}

bool join_args(std::string& out, i32 argc, const char** argv)
{
    // A non-positive count or null argv returns false and leaves out untouched.
    if (argc <= 0 || !argv) return false;
    out.clear();
    for (i32 i = 0; i < argc; ++i) {
        // A null entry joins as an empty argument.
        std::string a = argv[i] ? argv[i] : "";
        if (i > 0) out.push_back(' ');
        // Arguments that contain a space are wrapped in double quotes: {"cp", "a b"} gives cp "a
        // b".
        if (a.find(' ') != std::string::npos) out += "\"" + a + "\"";
        else out += a;
    }
    return true;
}

std::string join_words_styled(u32 flags, ...)
{
    std::string out;
    // The caller must pass at least count const char* arguments after flags. A separator goes only
    // between words, and only when name_separator returns non-zero.
    u32 count = flags & NAME_COUNT_MASK;
    char sep = name_separator(flags);
    va_list ap;
    va_start(ap, flags);
    for (u32 i = 0; i < count; ++i) {
        const char* word = va_arg(ap, const char*);
        append_styled_word(out, word, flags, i == 0);
        if (i + 1 < count && sep) out.push_back(sep);
    }
    va_end(ap);
    return out;
}

bool string_list_views(std::vector<const char*>& ptrs, std::vector<u32>& lengths, const std::vector<std::string>& list)
{
    // Only the sizing is guarded: on allocation failure both vectors are cleared and false is
    // returned.
    try {
        ptrs.assign(list.size(), nullptr);
        lengths.assign(list.size(), 0);
    } catch (const std::bad_alloc&) {
        ptrs.clear();
        lengths.clear();
        return false;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        lengths[i] = static_cast<u32>(list[i].size());
        // The pointers point into the strings of list and are valid only while list is not changed
        // or destroyed; empty strings give null with length 0.
        ptrs[i] = list[i].empty() ? nullptr : list[i].data();
    }
    // An empty list returns false even though both vectors were sized without trouble.
    return !list.empty();
}

bool set_difference_u64(std::vector<u64>& out, const std::set<u64>& a, const std::set<u64>& b)
{
    out.clear();
    // True is returned only when the result is empty, that is, when every element of a is in b. An
    // empty a gives false with an empty out.
    if (a.empty()) return false;
    // With an empty b every element of a is kept, and false is returned.
    if (b.empty()) {
        out.assign(a.begin(), a.end());
        return false;
    }
    // a = {1,2,3} and b = {2} give {1,3} and false; b = {1,2,3,4} gives an empty result and true.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out.empty();
}

bool set_symmetric_difference_u64(std::vector<u64>& out, const std::set<u64>& a, const std::set<u64>& b)
{
    out.clear();
    // When exactly one set is empty, the other is copied and false is returned. When both are
    // empty, control falls through to an empty result and true.
    if (a.empty() != b.empty()) {
        const std::set<u64>& other = a.empty() ? b : a;
        out.assign(other.begin(), other.end());
        return false;
    }
    try {
        // a = {1,2} and b = {2,3} give {1,3} and false.
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return out.empty();
}
