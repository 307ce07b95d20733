// Byte lists, hex strings, hex dump columns, addresses, GUIDs and wildcard byte patterns read from text.
#include "nv/nv_byte_text.h"

#include "nv/nv_id_text.h"
#include "nv/nv_number.h"
#include "nv/nv_search.h"
#include "nv/nv_string_case.h"
#include "nv/unicode.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

int hex_value(char c)
{
    // A return of -1 marks a non-hex character, and callers stop or refuse on it.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_hex_pair(const std::string& t) { return t.size() == 2 && hex_value(t[0]) >= 0 && hex_value(t[1]) >= 0; }

// strtoul stops at the first non-hex character, so "" or "zz" reads as 0 and "1Fz" as 0x1F.
u32 read_hex(const std::string& t) { return static_cast<u32>(std::strtoul(t.c_str(), nullptr, 16)); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Calls take(token) for each whitespace-separated token until it returns false; false when one did.
template <typename Take>
bool for_each_token(const std::string& text, Take take)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && is_blank(text[i])) ++i;
        if (i == n) break;
        size_t j = i;
        while (j < n && !is_blank(text[j])) ++j;
        // Tokens are never empty, because blanks are skipped before each one is cut.
        if (!take(text.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

}  // namespace

bool parse_hex_byte_list(const std::string& text, std::vector<u8>& out)
{
    out.clear();
    char sep = 0;
    // When first_delimiter_in finds one of space, comma, colon or dash, the text is read as a list
    // split on it.
    const bool listed = first_delimiter_in(text, " ,:-", sep);
    auto take = [&](const std::string& p) {
        const size_t x = p.find('x');
        // A piece with an 'x' is read from after the 'x', so "0x1F" and "x1F" both give 0x1F. The
        // cast keeps the low eight bits.
        if (x != std::string::npos) out.push_back(static_cast<u8>(read_hex(p.substr(x + 1))));
        else if (!p.empty()) out.push_back(static_cast<u8>(read_hex(p)));
        return true;
    };
    if (listed) {
        for_each_piece(text, sep, false, false, take);
    } else {
        // Without a separator, only a two-character pair such as "1F" or a text under five
        // characters with an 'x', such as "0x7", is taken as one byte.
        const bool short_x = text.find('x') != std::string::npos && text.size() < 5;
        if (!short_x && text.size() != 2) return false;
        take(text);
    }
    return !out.empty();
}

bool parse_hex_string(const std::string& text, std::vector<u8>& out)
{
    out.clear();
    if (text.empty()) return false;
    std::string spaced;
    spaced.reserve(text.size() + text.size() / 2 + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        spaced += text[i];
        // A blank goes after every second character. "A1B2C" becomes "A1 B2 C", which reads as
        // 0xA1, 0xB2, 0x0C.
        if (i % 2 == 1) spaced += ' ';
    }
    return parse_hex_byte_list(spaced, out);
}

std::vector<u8>& hex_text_to_bytes(std::vector<u8>& out, const std::string& text)
{
    out.clear();
    out.reserve(text.size() / 2 + 1);
    for (size_t i = 0; i < text.size(); i += 2) {
        u32 v = 0;
        for (size_t k = i; k < i + 2 && k < text.size(); ++k) {
            const int d = hex_value(text[k]);
            // A non-hex character ends its pair early with the value read so far: "4G" gives 0x04
            // and "G4" gives 0. An odd last digit stands alone, so "ABC" gives 0xAB, 0x0C.
            if (d < 0) break;
            v = v * 16 + static_cast<u32>(d);
        }
        out.push_back(static_cast<u8>(v));
    }
    return out;
}

namespace {

// Where the hex column of a dump line ends, given where it starts; npos when no run of two blanks follows.
// Dumps part their sixteen bytes with a second blank after the eighth: a column of exactly eight bytes
// that such a gap and another byte follow goes on to the next run of two blanks.
size_t hex_column_end(const std::string& line, size_t start)
{
    const size_t end = line.find("  ", start);
    if (end == std::string::npos) return end;
    size_t pairs = 0;
    bool all_pairs = true;
    for_each_piece(line.substr(start, end - start), ' ', true, false, [&](const std::string& t) {
        all_pairs = ++pairs <= 8 && is_hex_pair(t);
        return all_pairs;
    });
    if (!all_pairs || pairs != 8) return end;
    const size_t next = end + 2;
    // The gap after the eighth byte must be followed by a hex pair and a blank. "48 65 6C 6C 6F 20
    // 57 6F  72 6C ..." then runs on to the two blanks after the sixteenth byte.
    if (next + 2 >= line.size() || !is_hex_pair(line.substr(next, 2)) || line[next + 2] != ' ') return end;
    const size_t end2 = line.find("  ", next);
    return end2 == std::string::npos ? end : end2;
}

}  // namespace

bool parse_hex_dump_text(std::vector<u8>& out, const std::string& text)
{
    out.clear();
    if (text.empty()) return false;
    // The first line places the column; lines are read one at a time, never all held.
    bool first = true, placed = false;
    size_t start = 0, end = 0;
    for_each_piece(text, '\n', true, false, [&](const std::string& line) {
        if (first) {
            first = false;
            // Dump lines are taken to hold the hex column after the first double blank, following
            // the offset field. The same start and end are then used for every later line.
            const size_t gap = line.find("  ");
            if (gap == std::string::npos) return false;
            start = gap + 2;
            end = hex_column_end(line, start);
            if (end == std::string::npos) return false;
            placed = true;
        }
        // A line that ends before the column returns false, and so does a column with no tokens.
        if (line.size() <= start) return false;
        size_t tokens = 0;
        for_each_piece(line.substr(start, end - start), ' ', true, false, [&](const std::string& t) {
            ++tokens;
            // Tokens that are not two hex digits are counted but give no byte.
            if (is_hex_pair(t)) out.push_back(static_cast<u8>(read_hex(t)));
            return true;
        });
        return tokens > 0;
    });
    return placed && !out.empty();
}

namespace {

const size_t address_text_max = 80;

// The pieces of an address text and whether they are read as hex.
bool address_pieces(const char* text, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (!text) return false;
    // strnlen reads at most one character past the limit, so a text that is too long is refused
    // without being read to its end.
    const std::string t(text, strnlen(text, address_text_max + 1));
    if (t.size() > address_text_max) return false;
    char sep = 0;
    if (!first_delimiter_in(t, ".:-", sep)) return false;
    split_string(t, sep, pieces, false, false, false);
    if (pieces.empty()) return false;
    // Colon and dash forms (MAC, EUI-64) are hex by nature: "00:11:22:33:44:55" is read as written
    // even though no piece holds a letter.
    if (sep != '.') {
        for (std::string& p : pieces)
            if (p.find_first_of("xX") == std::string::npos) p.insert(0, "0x");
        return true;
    }
    const std::string& first = pieces[0];
    // A dotted text whose first piece starts with 'x' or holds it second, as in "0x0A", is read as
    // written, piece by piece.
    const bool marked = (!first.empty() && (first[0] == 'x' || first[0] == 'X')) ||
                        (first.size() > 1 && (first[1] == 'x' || first[1] == 'X'));
    if (!marked) {
        bool letters = false;
        for (const std::string& p : pieces)
            for (char c : p)
                if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) letters = true;
        // Any hex letter makes every dotted piece hex: "10.a.0.1" reads 10 as 0x10, giving 16, 10,
        // 0, 1.
        if (letters)
            for (std::string& p : pieces) p.insert(0, "0x");
    }
    return true;
}

}  // namespace

bool parse_byte_address(const char* text, std::vector<u8>& out)
{
    out.clear();
    std::vector<std::string> pieces;
    if (!address_pieces(text, pieces)) return false;
    for (const std::string& p : pieces) {
        u32 v = 0;
        // If any piece fails to read, bytes taken from earlier pieces are cleared along with it.
        if (!string_to_uint32_str(p, &v)) {
            out.clear();
            return false;
        }
        // Each piece is cut to its low eight bits as it is stored.
        out.push_back(static_cast<u8>(v));
    }
    return true;
}

bool parse_byte_address_fixed(const char* text, u8* out, i32 count)
{
    std::vector<u8> bytes;
    if (!out || count <= 0 || !parse_byte_address(text, bytes)) return false;
    // The address must have exactly count pieces: a six-byte MAC is refused when 8 bytes are asked
    // for.
    if (bytes.size() != static_cast<size_t>(count)) return false;
    std::memcpy(out, bytes.data(), bytes.size());
    return true;
}

bool parse_byte_address_w(const wchar_t* text, u8* out, u32 count)
{
    // A count above 0x7FFFFFFF is refused because it is passed on as an i32.
    if (!text || count > 0x7FFFFFFFu) return false;
    // Every character is at least one byte of UTF-8, so a longer text is refused before it is converted.
    const size_t n = wcsnlen(text, address_text_max + 1);
    if (n > address_text_max) return false;
    const std::string utf8 = wide_to_utf8(std::wstring(text, n));
    return parse_byte_address_fixed(utf8.c_str(), out, static_cast<i32>(count));
}

bool parse_ipv4_text(const char* text, u32* out, bool swap)
{
    if (!out) return false;
    *out = 0;
    if (!text) return false;
    const std::string t(text);
    char sep = 0;
    if (!first_delimiter_in(t, ".:-", sep)) return false;
    u32 address = 0;
    int count = 0;
    bool read = true;
    for_each_piece(t, sep, false, false, [&](const std::string& piece) {
        // An octet above 255 would spill into its neighbour and name another address.
        u32 v = 0;
        read = count < 4 && string_to_uint32_at_most(piece, 255, &v);
        if (read) address |= v << (24 - 8 * count++);
        return read;
    });
    if (!read || count != 4) return false;
    *out = swap ? swap32(address) : address;
    return true;
}

bool parse_ipv6_text(std::string& text, std::vector<u8>& out)
{
    out.clear();
    // Empty text gives sixteen zero bytes.
    if (text.empty()) {
        out.assign(16, 0);
        return true;
    }
    size_t colons = 0;
    for (char c : text) colons += c == ':';
    // With seven colons every group is present. Fewer colons let "::" be widened: "fe80::1" has 2
    // colons, so "::" becomes 7 colons and the text has eight groups.
    if (colons <= 6) {
        const size_t at = text.find("::");
        if (at != std::string::npos) text.replace(at, 2, std::string(9 - colons, ':'));
    }
    out.reserve(2 * piece_count(text, ':'));
    return for_each_piece(text, ':', false, true, [&](const std::string& group) {
        const u32 v = read_hex(group);
        out.push_back(static_cast<u8>(v >> 8));
        out.push_back(static_cast<u8>(v));
        return true;
    });
}

void parse_guid_or_hex16(u8 out[16], const std::string& text)
{
    if (!out) return;
    if (text.find('-') != std::string::npos) {
        std::vector<u8> bytes;
        if (parse_guid_text_bytes(text, bytes)) std::memcpy(out, bytes.data(), 16);
    } else if (text.size() == 32) {
        // Thirty-two characters are read as sixteen hex pairs with no separator.
        for (int i = 0; i < 16; ++i) out[i] = static_cast<u8>(read_hex(text.substr(2 * i, 2)));
    } else if (text.size() == 47 && text.find(' ') != std::string::npos) {
        std::vector<u8> bytes;
        parse_byte_list(bytes, text, ' ', true);
        if (bytes.size() == 16) std::memcpy(out, bytes.data(), 16);
    }
}

bool parse_byte_pattern(const std::string& text, std::vector<u16>& out)
{
    // Tokens are added after what out already holds, and out is replaced only when the whole
    // pattern is accepted.
    std::vector<u16> units = out;
    const bool read = for_each_token(text, [&](const std::string& t) {
        if (t == "??") {
            units.push_back(wildcard_any);
            return true;
        }
        if (t[0] == '*') {
            if (t.size() > 3) return false;
            units.push_back(wildcard_skip);
            // "*" skips with a count of 0, and "*N" or "*NN" takes a hex count of up to two
            // digits.
            units.push_back(static_cast<u16>(t.size() > 1 ? read_hex(t.substr(1)) & 0xFF : 0));
            return true;
        }
        if (t.size() != 2) return false;
        const unsigned long v = std::strtoul(t.c_str(), nullptr, 16);
        if (v > 255) return false;
        units.push_back(static_cast<u16>(v));
        return true;
    });
    if (!read) return false;
    for (;;) {
        const size_t n = units.size();
        if (n >= 1 && units[n - 1] == wildcard_any) units.pop_back();
        else if (n >= 2 && units[n - 2] == wildcard_skip) units.resize(n - 2);
        else break;
    }
    // A skip whose count is followed directly by another wildcard is refused.
    for (size_t i = 0; i + 2 < units.size(); ++i)
        if (units[i] == wildcard_skip && (units[i + 2] == wildcard_any || units[i + 2] == wildcard_skip)) return false;
    // A pattern made only of wildcards ends up empty here and is refused.
    if (units.empty()) return false;
    out.swap(units);
    return true;
}

bool parse_byte_pattern8(const std::string& text, std::vector<u8>& out)
{
    std::vector<u8> bytes;
    const bool read = for_each_token(text, [&](const std::string& t) {
        if (t.size() >= 3) return false;
        if (t == "??") {
            bytes.push_back(0xFF);
            bytes.push_back(0xFF);
            return true;
        }
        const unsigned long v = std::strtoul(t.c_str(), nullptr, 16);
        if (v > 255) return false;
        bytes.push_back(static_cast<u8>(v));
        return true;
    });
    if (!read) return false;
    // Bytes are appended to out only when every token was read; on failure out is left unchanged.
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}
