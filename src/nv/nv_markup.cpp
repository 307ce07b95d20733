// Light operations on XML and HTML fragments: tags with offsets, attribute values, element texts and element removal.
#include "nv/nv_markup.h"

#include "nv/nv_string_basic.h"

#include <cstring>
#include <string_view>

namespace {

// The text as far as len characters or its NUL, so a caller's over-long length never reads past the text.
std::string_view bounded(const char* text, i32 len)
{
    if (!text || len <= 0) return std::string_view();
    const void* nul = std::memchr(text, 0, static_cast<size_t>(len));
    // For example, "ab\0cd" with len 5 gives "ab".
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(len);
    return std::string_view(text, n);
}

template <typename A, typename B>
bool same_nocase(const A* a, const std::basic_string<B>& b)
{
    // This reads b.size() elements of a, so the caller must make sure that many remain.
    for (size_t i = 0; i < b.size(); ++i) {
        if (to_lower_char(static_cast<int>(a[i])) != to_lower_char(static_cast<int>(b[i]))) return false;
    }
    return true;
}

}  // namespace

bool extract_tags(const u8* buf, i32 len, std::vector<markup_tag>& out)
{
    if (!buf || len < 1) return false;
    bool in_tag = false;
    markup_tag current;
    for (i32 i = 0; i < len; ++i) {
        const char c = static_cast<char>(buf[i]);
        // The offset is the position just after '<': "ab<x>" gives offset 3 and text "<x>". A
        // second '<' before the '>' moves the offset but keeps the text gathered so far.
        if (c == '<') {
            in_tag = true;
            current.offset = static_cast<u64>(i) + 1;
            current.text.push_back(c);
        } else if (c == '>') {
            if (in_tag) current.text.push_back(c);
            // Each '>' pushes the current item, including a '>' outside a tag. out is appended to,
            // not cleared.
            out.push_back(current);
            current.clear();
            in_tag = false;
        } else if (in_tag) {
            current.text.push_back(c);
        }
    }
    return !out.empty();
}

bool looks_like_xml(const u8* buf, u32 len)
{
    if (!buf || len < 16) return false;
    auto at = [&](u32 i, const char* s) {
        const size_t n = std::strlen(s);
        // i <= len is tested first so that len - i cannot wrap.
        return i <= len && len - i >= n && std::memcmp(buf + i, s, n) == 0;
    };
    if (at(0, "<?xml ve")) return true;
    // Only leading comments and line feeds may come before the declaration, so "<!-- c -->\n<?xml
    // ve" counts.
    if (!at(0, "<!--")) return false;
    u32 i = 4;
    bool in_comment = true;
    while (i < len) {
        if (in_comment) {
            if (at(i, "-->")) {
                in_comment = false;
                i += 3;
            } else {
                ++i;
            }
        } else if (buf[i] == '\n') {
            ++i;
        } else if (at(i, "<!--")) {
            in_comment = true;
            i += 4;
        } else {
            // The first other character decides the result, and a comment that never closes gives
            // false.
            return at(i, "<?xml ve");
        }
    }
    return false;
}

bool attribute_value(const char* text, i32 len, const char* name, std::string& out)
{
    out.clear();
    if (!text || len <= 0 || !name) return false;
    const std::string_view t = bounded(text, len);
    // name is found anywhere in the text, then the first '=' after it and the first pair of double
    // quotes after that: `<a href="x">` with "href" gives "x".
    const size_t at = t.find(name);
    if (at == std::string_view::npos) return false;
    const size_t eq = t.find('=', at);
    if (eq == std::string_view::npos) return false;
    const size_t open = t.find('"', eq);
    if (open == std::string_view::npos) return false;
    const size_t close = t.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    out.assign(t.substr(open + 1, close - open - 1));
    return true;
}

bool nth_attribute(const char* tag, i32 len, i32 n, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    if (!tag || len <= 0 || n <= 0) return false;
    const std::string_view t = bounded(tag, len);
    // The tag must open with '<' followed by a non-blank, and its first blank must lie before the
    // '>'.
    if (t.size() < 2 || t[0] != '<' || t[1] == ' ') return false;
    const size_t end = t.find('>');
    const size_t blank = t.find(' ');
    if (end == std::string_view::npos || blank == std::string_view::npos || blank > end) return false;
    size_t walk = blank;
    for (i32 i = 1;; ++i) {
        // Each attribute needs an '=' and two double quotes before the '>', and n counts from 1.
        const size_t eq = t.find('=', walk);
        if (eq == std::string_view::npos || eq > end) return false;
        const size_t open = t.find('"', eq);
        const size_t close = open == std::string_view::npos ? open : t.find('"', open + 1);
        if (close == std::string_view::npos || close > end) return false;
        if (i == n) {
            // The name is the text from the previous closing quote to the '=', with blanks
            // dropped: `<a x="1" y="2">` with n 2 gives "y" and "2".
            for (size_t k = walk; k < eq; ++k) {
                if (t[k] != ' ') name.push_back(t[k]);
            }
            value.assign(t.substr(open + 1, close - open - 1));
            return true;
        }
        walk = close + 1;
    }
}

bool element_text(const char* text, i32 len, const char* tag, std::string& out)
{
    out.clear();
    if (!text || len <= 0 || !tag) return false;
    const std::string_view t = bounded(text, len);
    const std::string open = std::string("<") + tag;
    const std::string close = std::string("</") + tag + ">";
    // Matching is case-sensitive and by the "<tag" prefix. The result is the text from the first
    // '>' after the opening to the first closing tag: `<b class="x">hi</b>` with "b" gives "hi".
    const size_t at = t.find(open);
    if (at == std::string_view::npos) return false;
    const size_t gt = t.find('>', at + open.size());
    if (gt == std::string_view::npos) return false;
    const size_t end = t.find(close, gt + 1);
    if (end == std::string_view::npos) return false;
    out.assign(t.substr(gt + 1, end - gt - 1));
    return true;
}

bool text_between_markers(const char* text, const char* after, const char* open, const char* close,
                          std::string& out)
{
    out.clear();
    if (!text || !open || !close) return false;
    const char* p = text;
    if (after) {
        const char* a = std::strstr(p, after);
        if (!a) return false;
        // The search for open starts after the after marker.
        p = a + std::strlen(after);
    }
    const char* o = std::strstr(p, open);
    // An empty open marker found at the terminator has no character to skip.
    if (!o || *o == 0) return false;
    // Only one character past where open begins is skipped, so with a one-character open marker
    // the text starts right after it: open "[" and close "]" on "x[ab]" give "ab".
    const char* start = o + 1;
    const char* c = std::strstr(start, close);
    if (!c) return false;
    out.assign(start, static_cast<size_t>(c - start));
    return true;
}

bool remove_tag_elements(u8* buf, u32* size, const char* tag)
{
    if (!buf || !size || *size == 0 || !tag) return false;
    const std::string open = std::string("<") + tag;
    const std::string close = std::string("</") + tag + ">";
    const u32 n = *size;
    std::vector<u8> kept;
    kept.reserve(n);
    bool removed = false;
    bool inside = false;
    u32 depth = 0;
    u32 i = 0;
    while (i < n) {
        const u32 left = n - i;
        // Too short for an element to start: the tail is kept. Inside an element the walk goes on, so "/>"
        // near the end still closes it and an unclosed element's last bytes go with it.
        if (!inside && left < close.size()) {
            kept.insert(kept.end(), buf + i, buf + n);
            break;
        }
        // close is two characters longer than open, so the guard above also keeps this comparison
        // inside the buffer. As a trace, "a<x>t</x>b" with "x" skips "<x>", drops "t", leaves the
        // element at "</x>" and keeps "ab".
        if (!inside && same_nocase(buf + i, open)) {
            // The character after the name goes with it: "<br />" leaves "/>" to end the element.
            i += static_cast<u32>(open.size()) + 1;
            inside = true;
            depth = 0;
            removed = true;
        } else if (!inside) {
            kept.push_back(buf[i++]);
        } else if (left >= close.size() && same_nocase(buf + i, close)) {
            i += static_cast<u32>(close.size());
            inside = false;
        } else if (left >= 2 && buf[i] == '/' && buf[i + 1] == '>') {
            i += 2;
            if (depth == 0) {
                inside = false;
            } else {
                --depth;
            }
        } else {
            if (buf[i] == '<') ++depth;
            ++i;
        }
    }
    *size = static_cast<u32>(kept.size());
    // kept holds at most n bytes. When nothing was removed, every byte was kept and *size stays n,
    // so the copy is skipped.
    if (removed) std::memcpy(buf, kept.data(), kept.size());
    return true;
}

bool remove_tag_elements_w(u16* buf, u32* size, const wchar_t* tag)
{
    if (!buf || !size || *size == 0 || !tag) return false;
    std::u16string open = u"<", close = u"</";
    for (const wchar_t* p = tag; *p; ++p) {
        // Each wchar_t unit is narrowed to 16 bits.
        open.push_back(static_cast<char16_t>(*p));
        close.push_back(static_cast<char16_t>(*p));
    }
    close.push_back(u'>');
    // size counts bytes, so units is half of it; copying into text gives aligned 16-bit access.
    const u32 units = *size / 2;
    std::u16string text(units, 0);
    std::memcpy(&text[0], buf, static_cast<size_t>(units) * 2);
    std::u16string kept;
    kept.reserve(units);
    // This form has no depth: an element ends only at its closing tag, and "/>" does not end it.
    bool inside = false;
    for (size_t i = 0; i < units;) {
        const size_t left = units - i;
        if (!inside && left >= open.size() && same_nocase(text.data() + i, open)) {
            inside = true;
            // Only "<tag" is skipped here; the rest of the opening tag is dropped as text inside
            // the element.
            i += open.size();
        } else if (inside && left >= close.size() && same_nocase(text.data() + i, close)) {
            inside = false;
            i += close.size();
        } else {
            if (!inside) kept.push_back(text[i]);
            ++i;
        }
    }
    // kept is never longer than the units read, so the copy stays within buf.
    std::memcpy(buf, kept.data(), kept.size() * 2);
    // A stray odd byte after the last unit stays behind the kept text.
    if (*size % 2) reinterpret_cast<u8*>(buf)[kept.size() * 2] = reinterpret_cast<u8*>(buf)[*size - 1];
    *size = static_cast<u32>(kept.size() * 2 + *size % 2);
    return true;
}
