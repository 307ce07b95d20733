// A small HTML toolkit: text/tag item lists, tag normalising, escaping, token substitution, attributes and links.
#include "nv/nv_html.h"

#include "nv/nv_ident.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_edit.h"

#include <cstdio>
#include <cstring>

namespace {

// Compares the first strlen(prefix) characters without regard to case; text shorter than the
// prefix never matches.
template <typename S>
bool starts_nocase(const S& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (to_lower_char(static_cast<int>(text[i])) != to_lower_char(static_cast<u8>(prefix[i]))) return false;
    }
    return true;
}

// With trim, strips spaces, tabs, CR and LF from both ends and drops the part if nothing is left.
// Without trim, pushes the part unchanged, even when it is empty. In both cases part is cleared
// for the next item.
template <typename S>
void push_item(std::vector<S>& items, S& part, bool trim)
{
    if (trim) {
        size_t b = 0, e = part.size();
        while (b < e && (part[b] == ' ' || part[b] == '\t' || part[b] == '\r' || part[b] == '\n')) ++b;
        while (e > b && (part[e - 1] == ' ' || part[e - 1] == '\t' || part[e - 1] == '\r' || part[e - 1] == '\n'))
            --e;
        if (e > b) items.push_back(part.substr(b, e - b));
    } else {
        items.push_back(part);
    }
    part.clear();
}

// `at(i)` gives the i-th character of n.
template <typename S, typename At>
bool split_items(u64 n, At at, std::vector<S>& items, bool trim)
{
    S text, tag;
    // in_tag means characters go to tag. raw means a '<' starts a tag only when followed by '/'.
    // block marks a <% or <? section, which ends only at a '>' right after '%' or '?'.
    bool in_tag = false, raw = false, block = false;
    for (u64 i = 0; i < n; ++i) {
        const auto c = at(i);
        // Past the end, next is 0, so a final '<' counts as an opening.
        const auto next = i + 1 < n ? at(i + 1) : 0;
        if (c == '<' && (!raw || next == '/')) {
            // A tag left open by a new '<' was text after all.
            if (in_tag) text += tag;
            tag.clear();
            // Text before a <% or <? block is pushed untrimmed, so it is kept even when blank. For
            // example, "a<?x?>" yields "a" and then "<?x?>".
            if (!raw && (next == '%' || next == '?')) {
                items.push_back(text);
                text.clear();
                raw = block = true;
            } else {
                push_item(items, text, trim);
            }
            in_tag = true;
            tag.push_back(c);
            continue;
        }
        if (!in_tag) {
            text.push_back(c);
            continue;
        }
        tag.push_back(c);
        // A tag keeps growing until its '>'.
        if (c != '>') continue;
        // Inside a block, a '>' not preceded by '%' or '?' stays in the tag, so "<% a>b %>" stays
        // one item.
        if (block) {
            const auto before = i > 0 ? at(i - 1) : 0;
            if (before != '%' && before != '?') continue;
            raw = block = false;
        } else if (starts_nocase(tag, "<pre>") || starts_nocase(tag, "<script")) {
            raw = true;
        } else if (starts_nocase(tag, "</pre>") || starts_nocase(tag, "</script")) {
            raw = false;
        }
        push_item(items, tag, trim);
        in_tag = false;
    }
    // Reports whether any item was produced, including items already in the vector before the
    // call.
    return !items.empty();
}

template <typename S>
void normalize_one(S& item)
{
    typedef typename S::value_type Ch;
    // Plain text items and <? or <% items are left untouched.
    if (item.empty() || item[0] != '<') return;
    if (item.size() > 1 && (item[1] == '?' || item[1] == '%')) return;
    S out;
    out.reserve(item.size() + 8);
    // dq and sq track open quotes. after_eq is set after '=' until a value starts. after_blank
    // follows a kept space. opened means this function inserted an opening quote.
    bool dq = false, sq = false, after_eq = false, after_blank = false, opened = false;
    // Closes only quotes this function opened; values that were already quoted never set opened.
    auto close_value = [&] {
        if (opened) out.push_back('"');
        opened = false;
    };
    // For example, <A  HREF = x> becomes <a href="x">. The second space is dropped, the space
    // before '=' is popped, the space after it is skipped, and x gets wrapped in quotes that close
    // at '>'.
    for (Ch c : item) {
        const bool quoted = dq || sq;
        if (c == '"' && !sq) {
            dq = !dq;
            after_eq = after_blank = false;
            out.push_back(c);
        } else if (c == '\'' && !dq) {
            sq = !sq;
            after_eq = after_blank = false;
            out.push_back(c);
        } else if (quoted) {
            out.push_back(c);
        } else if (c == '=') {
            if (after_blank && !out.empty() && out.back() == ' ') out.pop_back();
            after_eq = true;
            after_blank = false;
            out.push_back(c);
        } else if (c == '>') {
            close_value();
            after_blank = false;
            out.push_back(c);
        } else if (c == ' ') {
            close_value();
            if (after_blank || after_eq) continue;
            out.push_back(c);
            after_blank = true;
        } else if (c == '\t' || c == '\n' || c == '\r') {
            close_value();
            if (after_blank || after_eq) continue;
            out.push_back(c);
        } else {
            if (after_eq) {
                out.push_back('"');
                opened = true;
                after_eq = false;
            }
            after_blank = false;
            out.push_back(static_cast<Ch>(to_lower_char(static_cast<int>(c))));
        }
    }
    item.swap(out);
}

template <typename Ch>
bool substitute(const Ch* text, u32 length, const std::vector<std::basic_string<Ch>>& from,
                const std::vector<std::basic_string<Ch>>& to, std::basic_string<Ch>& out, bool nocase, bool escape)
{
    // On every false return, out is left empty. This happens for null or empty text, an empty
    // token list, or lists of unequal size.
    out.clear();
    if (!text || length == 0 || from.empty() || from.size() != to.size()) return false;
    auto same = [nocase](Ch a, Ch b) {
        return nocase ? to_lower_char(static_cast<int>(a)) == to_lower_char(static_cast<int>(b)) : a == b;
    };
    for (u32 i = 0; i < length;) {
        const Ch c = text[i];
        // Going through the unsigned type keeps bytes of 0x80 and above positive, so they count as
        // above 126 instead of negative.
        const u32 code = static_cast<u32>(static_cast<typename std::make_unsigned<Ch>::type>(c));
        // CR and LF are always copied as they are. They are never escaped and never matched
        // against tokens.
        if (c == '\r' || c == '\n') {
            out.push_back(c);
            ++i;
            continue;
        }
        // With escape, any other code outside 32..126 becomes %xx of its low byte and skips token
        // matching. For example, 0xE9 becomes "%e9", and a wide U+0100 becomes "%00".
        if (escape && (code < 32 || code > 126)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", code & 0xFF);
            for (const char* h = hex; *h; ++h) out.push_back(static_cast<Ch>(*h));
            ++i;
            continue;
        }
        bool replaced = false;
        // Tokens are tried in list order at each position and the first match wins. Replacements
        // are not scanned again, so "&" expanding to "&amp;" is never re-encoded.
        for (size_t t = 0; t < from.size() && !replaced; ++t) {
            const auto& token = from[t];
            // An empty token would match without moving on.
            if (token.empty() || token.size() > length - i) continue;
            size_t k = 0;
            while (k < token.size() && same(text[i + k], token[k])) ++k;
            if (k < token.size()) continue;
            out += to[t];
            i += static_cast<u32>(token.size());
            replaced = true;
        }
        if (!replaced) {
            out.push_back(c);
            ++i;
        }
    }
    return true;
}

template <typename S>
S widen_list_item(const char* s)
{
    return S(s, s + std::strlen(s));
}

template <typename S>
S escape_markup(const S& text)
{
    const std::vector<S> from = {widen_list_item<S>("<"), widen_list_item<S>(">"), widen_list_item<S>("&")};
    const std::vector<S> to = {widen_list_item<S>("&lt;"), widen_list_item<S>("&gt;"), widen_list_item<S>("&amp;")};
    S out;
    // When substitute fails, for example on empty text, the input comes back unchanged.
    if (!substitute(text.data(), static_cast<u32>(text.size()), from, to, out, true, true)) return text;
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of `name` in the first `length` characters of tag: its text, the '=' position and the span after it.
bool attribute_scan(const char* tag, u64 length, const char* name, std::string& value, u64* eq_at, u64* span)
{
    value.clear();
    if (!tag || !name) return false;
    const size_t name_len = std::strlen(name);
    // Names of 257 characters or more, or names not shorter than the scanned length, are rejected.
    if (name_len >= 257 || length <= name_len) return false;
    // The name may match anywhere without regard to case, including inside a longer word or a
    // value. The first '=' after the match is then taken, even if other text lies between them.
    for (u64 i = 0; i + name_len <= length;) {
        bool match = true;
        for (size_t k = 0; k < name_len && match; ++k) {
            match = to_lower_char(static_cast<u8>(tag[i + k])) == to_lower_char(static_cast<u8>(name[k]));
        }
        if (!match) {
            ++i;
            continue;
        }
        u64 p = i + name_len;
        while (p < length && tag[p] != '=') ++p;
        if (p >= length) return false;
        const u64 eq = p++;
        while (p < length && is_blank(tag[p])) ++p;
        if (p >= length) return false;
        std::string v;
        // A quoted value runs to the matching quote with CR and LF dropped. For <a href="x">, '='
        // is at 7 and the closing quote at 10, giving span 3.
        if (tag[p] == '"' || tag[p] == '\'') {
            const char quote = tag[p++];
            while (p < length && tag[p] != quote) {
                if (tag[p] != '\r' && tag[p] != '\n') v.push_back(tag[p]);
                ++p;
            }
            if (p < length) {
                value.swap(v);
                *eq_at = eq;
                *span = p - eq;
                return true;
            }
        } else {
            while (p < length && tag[p] != ' ' && tag[p] != '\r') v.push_back(tag[p++]);
            if (p < length) {
                value.swap(v);
                *eq_at = eq;
                *span = p - 1 - eq;
                return true;
            }
        }
        // The value ran to the end of the tag: look for another occurrence after it.
        i = p;
    }
    return false;
}

bool collect_attribute(const u8* text, u32 length, std::vector<std::string>& out, const char* first,
                       const char* second)
{
    std::vector<std::string> tags;
    // Lengths are clamped to 0x7FFFFFFF so they fit the i32 that collect_tags takes.
    if (!collect_tags(text, static_cast<i32>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), tags)) return false;
    for (const std::string& t : tags) {
        std::string v;
        // Each tag gives at most one value; second is tried only when first is absent.
        if (get_tag_attribute(t.c_str(), static_cast<u32>(t.size()), first, v) ||
            (second && get_tag_attribute(t.c_str(), static_cast<u32>(t.size()), second, v))) {
            out.push_back(v);
        }
    }
    // out is not cleared, so values already in it also make this true.
    return !out.empty();
}

}  // namespace

bool split_html(const char* text, u32 length, std::vector<std::string>& items, bool trim)
{
    if (!text) return false;
    return split_items<std::string>(length, [text](u64 i) { return text[i]; }, items, trim);
}

bool split_html_w(const u16* text, i32 byte_length, std::vector<std::wstring>& items)
{
    // Fewer than two bytes gives no characters.
    if (!text || byte_length < 2) return false;
    const u8* bytes = reinterpret_cast<const u8*>(text);
    // Reads each character as a little-endian pair regardless of host byte order. An odd trailing
    // byte is ignored, and items are never trimmed.
    auto at = [bytes](u64 i) { return static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    return split_items<std::wstring>(static_cast<u64>(byte_length) / 2, at, items, false);
}

bool normalize_tags(std::vector<std::string>& items)
{
    if (items.empty()) return false;
    for (std::string& item : items) normalize_one(item);
    return true;
}

bool normalize_tags_w(std::vector<std::wstring>& items)
{
    if (items.empty()) return false;
    for (std::wstring& item : items) normalize_one(item);
    return true;
}

bool substitute_tokens(const char* text, u32 length, const std::vector<std::string>& from,
                       const std::vector<std::string>& to, std::string& out, bool nocase, bool escape)
{
    return substitute(text, length, from, to, out, nocase, escape);
}

bool substitute_tokens_w(const wchar_t* text, u32 length, const std::vector<std::wstring>& from,
                         const std::vector<std::wstring>& to, std::wstring& out, bool nocase, bool escape)
{
    return substitute(text, length, from, to, out, nocase, escape);
}

std::string html_escape(const std::string& text) { return latin1_to_utf8(escape_markup(text).c_str()); }

// Null is treated as an empty string.
std::string html_escape(const char* text) { return html_escape(std::string(text ? text : "")); }

std::wstring html_escape_w(const std::wstring& text) { return escape_markup(text); }

std::string text_to_html(const std::string& text)
{
    if (text.empty()) return std::string();
    // Matching is case-sensitive with no percent escaping, so bytes above 126 pass through
    // unchanged.
    const std::vector<std::string> from = {"&", "<", ">", "\"", "'"};
    const std::vector<std::string> to = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    std::string entities;
    if (!substitute_tokens(text.data(), static_cast<u32>(text.size()), from, to, entities, false, false))
        entities = text;
    std::string out;
    // Only CRLF pairs become "<br />"; a lone LF or CR is kept.
    return replace_all_copy(out, entities, "\r\n", "<br />");
}

bool get_tag_attribute(const char* tag, u32 length, const char* name, std::string& value)
{
    u64 eq = 0, span = 0;
    return attribute_scan(tag, length, name, value, &eq, &span);
}

bool tag_attribute_span(const markup_tag& tag, u64 length, const char* name, std::string& value, u64* offset,
                        u64* size)
{
    u64 eq = 0, span = 0;
    // The scan never reads past the tag's own text, whatever length is passed.
    const u64 n = length < tag.text.size() ? length : tag.text.size();
    if (!attribute_scan(tag.text.c_str(), n, name, value, &eq, &span)) return false;
    // The '=' index inside the tag text is shifted by tag.offset. Either output pointer may be
    // null.
    if (offset) *offset = tag.offset + eq;
    if (size) *size = span;
    return true;
}

bool extract_links(const u8* text, u32 length, link_map& links)
{
    std::vector<markup_tag> tags;
    if (!extract_tags(text, static_cast<i32>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), tags)) return false;
    for (const markup_tag& t : tags) {
        std::string v;
        u64 offset = 0, size = 0;
        // href is tried before src, and only one of them is recorded per tag.
        if (tag_attribute_span(t, t.text.size(), "href", v, &offset, &size) ||
            tag_attribute_span(t, t.text.size(), "src", v, &offset, &size)) {
            // Both offset and size are narrowed to u32.
            links.emplace(v, std::make_pair(static_cast<u32>(offset), static_cast<u32>(size)));
        }
    }
    return !links.empty();
}

bool collect_src_values(const u8* text, u32 length, std::vector<std::string>& out)
{
    return collect_attribute(text, length, out, "src", nullptr);
}

bool collect_href_values(const u8* text, u32 length, std::vector<std::string>& out)
{
    return collect_attribute(text, length, out, "href", nullptr);
}

bool collect_link_values(const u8* text, u32 length, std::vector<std::string>& out)
{
    // For each tag, href wins over src when both are present.
    return collect_attribute(text, length, out, "href", "src");
}
