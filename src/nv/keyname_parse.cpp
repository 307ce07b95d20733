// Key-name annotations: '!' tokens that say how a field's value is read, moved from the name into the record.
#include "nv/name_filter.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"

#include <cstring>

namespace {

const size_t npos = std::string::npos;

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every occurrence of token goes, including those that meet once others are gone, as if the leftmost one were
// removed again and again. Occurrences are taken as they complete from left to right, so the work stays linear.
// `group` is called with the text after an occurrence and returns how many of those characters go with it.
template <typename Group>
void remove_every(std::string& text, const std::string& token, Group group)
{
    if (token.empty() || text.find(token) == npos) return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        out.push_back(text[i++]);
        if (!ends_with(out, token)) continue;
        out.resize(out.size() - token.size());
        i += group(i);
    }
    text.swap(out);
}

void remove_every(std::string& text, const char* token)
{
    remove_every(text, token, [](size_t) { return size_t(0); });
}

bool contains(const std::string& text, const char* token) { return text.find(token) != npos; }

// Removes every occurrence and sets the bit when there was one.
void simple(keyname_filter& f, std::string& text, const char* token, u64 bit)
{
    if (!contains(text, token)) return;
    f.flags |= bit;
    remove_every(text, token);
}

// From `from` to the next '!' after it, or to the end.
size_t to_next_mark(const std::string& text, size_t from)
{
    const size_t bang = text.find('!', from);
    return (bang == npos ? text.size() : bang) - from;
}

// The token at pos with its digit count: '0' number 0 and the digit goes; '1' or '2' that many characters
// after the count are the number; anything else leaves the number 0 and only the token goes.
void take_counted_number(keyname_filter& f, std::string& text, size_t pos, size_t token_len)
{
    const size_t c = pos + token_len;
    const char count = c < text.size() ? text[c] : 0;
    size_t digits = 0;
    size_t removed = token_len;
    if (count == '0') {
        removed = token_len + 1;
    } else if (count == '1' || count == '2') {
        digits = static_cast<size_t>(count - '0');
        removed = token_len + 1 + digits;
    }
    u32 number = 0;
    if (digits) {
        const std::string part = text.substr(c + 1, digits);
        if (!string_to_uint32(part.c_str(), &number)) number = 0;
    }
    f.number = number;
    text.erase(pos, removed);
}

// The first position of one character at or after a position, for positions that only grow: each search
// starts where the last one ended, so a text is read once however many groups it holds.
struct next_finder {
    const std::string& text;
    char ch;
    size_t searched_from = npos;
    size_t found = npos;

    size_t at_or_after(size_t from)
    {
        if (searched_from == npos || from < searched_from || (found != npos && found < from)) {
            found = text.find(ch, from);
            searched_from = from;
        }
        return found;
    }
};

// The first occurrence of token followed by "inner)": the inner text goes to target and the bit is set;
// without a ')' the token and the text up to the next '!' go, and no bit is set.
void take_first_group(keyname_filter& f, std::string& text, const char* token, u64 bit, std::string& target)
{
    const size_t at = text.find(token);
    if (at == npos) return;
    const size_t inner = at + std::strlen(token);
    const size_t close = text.find(')', inner);
    if (close == npos) {
        text.erase(at, inner - at + to_next_mark(text, inner));
        return;
    }
    target = text.substr(inner, close - inner);
    f.flags |= bit;
    text.erase(at, close + 1 - at);
}

}  // namespace

bool keyname_filter::parse(keyname_filter& f, std::string& text)
{
    f.clear();
    bool plain = false;
    if (contains(text, "!AN")) {
        f.flags |= 0x100000000000000ull;
        remove_every(text, "!AN");
        plain = true;
    } else if (contains(text, "!AF") && !contains(text, "!AFN")) {
        f.flags |= 0x400000000000000ull;
        remove_every(text, "!AF");
        plain = true;
    } else if (contains(text, "!AP")) {
        remove_every(text, "!AP");
        if (!contains(text, "/")) {
            const std::string common = get_common_path(text);
            if (!common.empty()) text = common;
        }
        f.flags |= 0x200000000000000ull;
        plain = true;
    }
    if (!plain) {
        if (text.compare(0, 9, "(unnamed)") == 0) f.flags |= 0x800000000ull;
        if (text == "(all dates)") f.flags |= 0x100000ull;
        if (text == "(other fields)") f.flags |= 0x100000000000ull;
        plain = !contains(text, "!");
    }
    if (!plain) {
        struct token_bit {
            const char* token;
            u64 bit;
        };
        static const token_bit before_sk[] = {{"!JC", 0x1000000000000000ull}, {"!R", 0x1ull},
                                              {"!WP", 0x4ull},                {"!NR", 0x80000000000ull},
                                              {"!SS", 0x2000000000000ull},    {"!B64", 0x800000000000000ull},
                                              {"!Z", 0x200000ull}};
        static const token_bit after_sk[] = {{"!L2TS", 0x20000000000000ull}, {"!DM", 0x4000ull},
                                             {"!DA", 0x8000ull},             {"!DC", 0x10000ull},
                                             {"!DB", 0x20000ull},            {"!DE", 0x2000000000000000ull}};
        for (const auto& t : before_sk) simple(f, text, t.token, t.bit);
        const size_t sk = text.find("!SK");
        if (sk != npos && sk + 3 < text.size() && text[sk + 3] == 'V') simple(f, text, "!SKV", 0x80000000000000ull);
        simple(f, text, "!SK", 0x10000000000000ull);
        for (const auto& t : after_sk) simple(f, text, t.token, t.bit);

        static const token_bit numbered[] = {{"!BP", 0x200000000000ull}, {"!TS", 0x100ull},   {"!TF", 0x8ull},     {"!TAH", 0x80000ull},
                        {"!TAA", 0x200ull},         {"!TC", 0x800ull},   {"!TH", 0x400ull},   {"!TU", 0x10ull},
                        {"!TO", 0x20ull},           {"!TG", 0x40ull},    {"!TMG", 0x80ull},   {"!TMZ", 0x1000ull}};
        for (const auto& n : numbered) {
            const size_t at = text.find(n.token);
            if (at == npos) continue;
            f.flags |= n.bit;
            if (std::strcmp(n.token, "!TAH") == 0) {
                text.erase(at, 4);
            } else {
                take_counted_number(f, text, at, std::strlen(n.token));
            }
        }

        const size_t sp = text.find("!SP");
        if (sp != npos) {
            const std::string digit = text.substr(sp + 3, 1);
            u32 number = 0;
            if (!string_to_uint32(digit.c_str(), &number)) number = 0;
            f.number = number;
            text.erase(sp, 4);
            f.flags |= 0x800000000000ull;
        }

        take_first_group(f, text, "!SC(", 0x1000000000000ull, f.value);

        // Every "!SR(" and "!S(" group: remove_every reads the text as it was before the pass, so the finders
        // search that same text.
        if (contains(text, "!SR(")) {
            next_finder close{text, ')'};
            remove_every(text, "!SR(", [&](size_t i) {
                const size_t end = close.at_or_after(i);
                if (end == npos) return to_next_mark(text, i);
                f.list.push_back(text.substr(i, end - i));
                f.flags |= 0x400000000000ull;
                return end + 1 - i;
            });
        }

        take_first_group(f, text, "!AFN(", 0x100000000ull, f.name);
        take_first_group(f, text, "!CFN(", 0x4000000000000ull, f.name);

        const size_t ct = text.find("!CT");
        if (ct != npos) {
            const u64 bit = 0x8000000000000ull;
            f.flags |= bit;
            take_counted_number(f, text, ct, 3);
            if (ct < text.size()) {
                const size_t close = text[ct] == '(' ? text.find(')', ct) : npos;
                const size_t colon = close == npos ? npos : text.find(':', ct);
                if (close != npos && colon != npos && colon < close) {
                    f.name = text.substr(ct + 1, colon - ct - 1);
                    f.value = text.substr(colon + 1, close - colon - 1);
                    text.erase(ct, close + 1 - ct);
                } else {
                    if (text[ct] == '(') f.flags &= ~bit;
                    text.erase(ct, to_next_mark(text, ct));
                }
            }
        }

        if (contains(text, "!S(")) {
            next_finder close{text, ')'};
            next_finder colon{text, ':'};
            remove_every(text, "!S(", [&](size_t i) {
                const size_t end = close.at_or_after(i);
                const size_t sep = end == npos ? npos : colon.at_or_after(i);
                if (end == npos || sep == npos || sep > end) return to_next_mark(text, i);
                f.pairs.emplace(text.substr(i, sep - i), text.substr(sep + 1, end - sep - 1));
                f.flags |= 0x400000000ull;
                return end + 1 - i;
            });
        }
    }
    trim_string_ex(text, false);
    const size_t escaped_lf = text.find("\\n");
    if (escaped_lf != npos) text.erase(escaped_lf, 2);
    f.text = text;
    f.set_marker = 1;
    return true;
}
