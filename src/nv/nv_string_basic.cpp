// Text primitives: trimming, character removal, ASCII case folding, byte orders, printable tests, narrow/wide copies.
#include "nv/nv_string_basic.h"

#include <algorithm>
#include <cstring>

namespace {

// The trim set is space, tab, CR and LF, and it is used on both ends by trim_string.
const char k_blanks[] = " \t\r\n";

// Only 32..126 count, so tab, CR, LF and every byte from 127 up fail this test.
inline bool is_print_byte(u8 c) { return c >= 32 && c <= 126; }

// Returns 1 only when something was removed; a count at or above the size clears the text, e.g.
// "abc" with n=5 gives "".
template <typename S>
i32 erase_last(S& text, i32 n)
{
    // A negative count is treated like 0: nothing is taken back.
    if (text.empty() || n <= 0) return 0;
    if (static_cast<size_t>(n) >= text.size()) text.clear();
    else text.erase(text.size() - static_cast<size_t>(n));
    return 1;
}

template <typename S, typename C>
i32 remove_all_of(S& text, C c)
{
    // Returns how many characters were removed, e.g. "a,b,c" without ',' gives "abc" and 2.
    size_t before = text.size();
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return static_cast<i32>(before - text.size());
}

// Returns 1 every time, even for an empty text or one with no trailing zeros.
template <typename S>
i32 trim_trailing_zero(S& text)
{
    size_t n = text.size();
    while (n > 0 && text[n - 1] == 0) --n;
    text.resize(n);
    return 1;
}

// Removes the characters of `set` from both ends; 0 (text emptied) when nothing else remains.
template <typename S>
i32 trim_set(S& text, const typename S::value_type* set)
{
    size_t first = text.find_first_not_of(set);
    // npos means the text is empty or made only of set characters.
    if (first == S::npos) {
        text.clear();
        return 0;
    }
    size_t last = text.find_last_not_of(set);
    // The tail is erased before the head, because removing the head first would shift characters
    // and make last point past the wanted end.
    text.erase(last + 1);
    text.erase(0, first);
    return 1;
}

template <typename S>
void trim_trailing_char(S& text, typename S::value_type c)
{
    size_t n = text.size();
    while (n > 0 && text[n - 1] == c) --n;
    text.resize(n);
}

}  // namespace

i32 trim_string(std::string& text)
{
    // Empty input returns 0, just as all-blank input does.
    if (text.empty()) return 0;
    return trim_set(text, k_blanks);
}

i32 trim_string_ex(std::string& text, bool keep_trailing_blanks)
{
    if (!keep_trailing_blanks) return trim_string(text);
    if (text.empty()) return 0;
    size_t first = text.find_first_not_of(k_blanks);
    if (first == std::string::npos) {
        text.clear();
        return 0;
    }
    // Trailing spaces are kept: only tab, CR and LF are taken off the right, so "  ab \n" becomes
    // "ab ".
    size_t last = text.find_last_not_of("\t\r\n");
    text.erase(last + 1);
    text.erase(0, first);
    return 1;
}

// Trims spaces from both ends, then tabs from both ends, then trailing CRs, then trailing LFs; it
// returns 0 as soon as either two-sided pass empties the text.
i32 trim_wstring(std::wstring& text)
{
    if (!trim_set(text, L" ")) return 0;
    if (!trim_set(text, L"\t")) return 0;
    trim_trailing_char(text, L'\r');
    trim_trailing_char(text, L'\n');
    return 1;
}

void trim_crlf(std::string& text)
{
    // The 0/1 result of trim_set is dropped, so a text made only of CR and LF is silently emptied.
    trim_set(text, "\r\n");
}

i32 trim_trailing_nuls(std::string& text) { return trim_trailing_zero(text); }
i32 trim_trailing_nuls_w(std::wstring& text) { return trim_trailing_zero(text); }

// Returns the number of CR/LF characters removed, e.g. "ab\r\n" gives "ab" and 2.
i32 strip_line_end(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    i32 removed = static_cast<i32>(text.size() - n);
    text.resize(n);
    return removed;
}

// Trims blanks first, then removes at most one quote character from each end, each checked on its
// own; any non-empty input returns 1, even if it ends up empty.
i32 strip_quotes(std::string& text)
{
    if (text.empty()) return 0;
    trim_string(text);
    if (!text.empty() && (text[0] == '"' || text[0] == '\'')) text.erase(0, 1);
    if (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.pop_back();
    return 1;
}

i32 erase_last_chars(std::string& text, i32 n) { return erase_last(text, n); }
i32 erase_last_chars_w(std::wstring& text, i32 n) { return erase_last(text, n); }
i32 remove_char(std::string& text, char c) { return remove_all_of(text, c); }
i32 remove_wchar(std::wstring& text, wchar_t c) { return remove_all_of(text, c); }

std::string without_char(const std::string& text, char c)
{
    std::string copy = text;
    remove_char(copy, c);
    // Falls back to the unchanged text when removal would leave nothing, e.g. ",," without ','
    // returns ",,".
    return copy.empty() ? text : copy;
}

// Plain range arithmetic: 'A' (65) becomes 'a' (97), and every value outside A-Z, including
// non-ASCII wide characters, passes through unchanged.
int to_lower_char(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
int to_upper_char(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

std::wstring& wstring_to_lower(std::wstring& text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(to_lower_char(static_cast<int>(c)));
    return text;
}

void wstring_to_upper(std::wstring& text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(to_upper_char(static_cast<int>(c)));
}

std::string& lower_ascii_copy(std::string& out, const char* text)
{
    out.clear();
    if (!text) return out;
    out = text;
    for (char& c : out) c = static_cast<char>(to_lower_char(c));
    return out;
}

std::wstring wchar16_to_lower_wstring(const u16* units, u64 max_units)
{
    std::wstring out;
    if (!units) return out;
    for (u64 i = 0; i < max_units; ++i) {
        u16 u;
        // memcpy reads each unit without assuming units is 2-byte aligned.
        std::memcpy(&u, units + i, sizeof u);
        if (u == 0) break;
        out.push_back(static_cast<wchar_t>(u));
    }
    return wstring_to_lower(out);
}

bool equal_nocase_w(std::wstring& a, std::wstring& b)
{
    // A length mismatch returns false before any folding, so neither argument is changed in that
    // case.
    if (a.size() != b.size()) return false;
    return wstring_to_lower(a) == wstring_to_lower(b);
}

bool equal_prefix_nocase_w(std::wstring& a, std::wstring& b, i32 n) { return equal_prefix_folded(a, b, n); }

i64 find_w_nocase(std::wstring& text, std::wstring& needle, bool fold)
{
    if (fold) {
        wstring_to_lower(text);
        wstring_to_lower(needle);
    }
    size_t pos = text.find(needle);
    // With fold false the search is exact, and neither argument is modified; -1 means not found.
    return pos == std::wstring::npos ? -1 : static_cast<i64>(pos);
}

u64 first_difference(const u8* a, const u8* b, u64 n)
{
    // Null pointers and n == 0 give 0, and equal ranges give ~0ULL (all bits set).
    if (!a || !b || n == 0) return 0;
    for (u64 i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return ~0ULL;
}

void _16_byte_block::clear() { std::memset(bytes, 0, sizeof bytes); }

bool operator<(const _16_byte_block& a, const _16_byte_block& b)
{
    // memcmp orders the blocks as unsigned bytes, first byte most significant.
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
}

// Only the shared prefix is compared, so {1} and {1,2} are each not less than the other and rank
// as equivalent.
bool byte_vector_less(const std::vector<u8>& a, const std::vector<u8>& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

bool is_all_zero(const std::vector<u8>& bytes)
{
    // An empty vector counts as all zero.
    return std::all_of(bytes.begin(), bytes.end(), [](u8 b) { return b == 0; });
}

bool is_printable_bytes(const std::vector<u8>& bytes)
{
    // Empty input is not printable; tab, LF and CR are accepted here even though is_print_byte
    // rejects them.
    if (bytes.empty()) return false;
    for (u8 c : bytes)
        if (!is_print_byte(c) && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

bool is_printable_text(const std::string& text)
{
    return is_printable_bytes(std::vector<u8>(text.begin(), text.end()));
}

i32 leading_printable_count(const std::vector<u8>& bytes)
{
    i32 n = 0;
    for (u8 c : bytes) {
        // Tab, CR and LF end the count here, unlike in is_printable_bytes.
        if (!is_print_byte(c)) break;
        ++n;
    }
    return n;
}

i32 leading_printable(const u8* buffer, std::string& out, i32 len)
{
    out.clear();
    // Null or non-positive length gives 0 and leaves out empty.
    if (!buffer || len <= 0) return 0;
    i32 n = 0;
    while (n < len && is_print_byte(buffer[n])) ++n;
    out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    return n;
}

bool printable_copy(std::string& out, const u8* buffer, i32 len, bool keep_crlf, char replacement)
{
    out.clear();
    if (!buffer || len <= 0) return false;
    // Copying stops at the first NUL or at len; other non-printables become replacement, or are
    // dropped when replacement is 0, e.g. "a\tb" with '.' gives "a.b".
    for (i32 i = 0; i < len && buffer[i] != 0; ++i) {
        u8 c = buffer[i];
        if (is_print_byte(c) || (keep_crlf && (c == '\r' || c == '\n'))) out.push_back(static_cast<char>(c));
        else if (replacement != 0) out.push_back(replacement);
    }
    return true;
}

i32 count_char(const std::string& text, char c)
{
    return static_cast<i32>(std::count(text.begin(), text.end(), c));
}

void wide_to_narrow(const std::wstring& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    // Keeps only the low 8 bits, so 0x263A becomes 0x3A (':').
    for (wchar_t c : text) out.push_back(static_cast<char>(static_cast<u32>(c) & 0xFF));
}

void narrow_to_wide(const std::string& text, std::wstring& out)
{
    out.clear();
    out.reserve(text.size());
    // The signed char cast sign-extends, so byte 0xE9 becomes a negative wide value rather than
    // 0xE9.
    for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
}

void cstr_to_wstring(const char* text, std::wstring& out)
{
    // Null or empty input leaves out untouched instead of clearing it.
    if (!text || !*text) return;
    narrow_to_wide(std::string(text), out);
}

wchar_t* string_to_wchar_buffer(const std::string& text, wchar_t* buffer, i32 capacity)
{
    if (!buffer) return nullptr;
    // Writing the terminator first means a failed call still leaves an empty string in buffer.
    buffer[0] = 0;
    // A text exactly capacity long is accepted, and its terminator lands at index capacity.
    if (capacity < 0 || text.size() > static_cast<size_t>(capacity)) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
    buffer[text.size()] = 0;
    return buffer;
}
