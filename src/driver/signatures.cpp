// The signature file: bracketed names, signature lines of hex bytes and ?? wildcards, and ep_only lines.
#include "driver/signatures.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_lines.h"
#include "uni/fileio.h"

namespace {

// Skip counts are 16-bit and 0xFFFF is reserved for the matcher's loose mode, so a longer run of
// wildcards is carried by further skip-only pieces instead of being cut to its low bits.
constexpr u64 max_piece_skip = 0xFFFE;

// Appends one piece holding the bytes with a skip of at most 0xFFFE, then skip-only pieces for the
// rest. For skip 70000 that is the bytes with 65534, then an empty piece with 4466. Nothing is
// appended when there are no bytes and no skip.
void append_with_skip(extended_pattern& pattern, const std::vector<u8>& bytes, u64 skip)
{
    u64 first = skip < max_piece_skip ? skip : max_piece_skip;
    if (!bytes.empty() || first != 0) pattern.append_chunk(bytes, static_cast<i32>(first));
    for (skip -= first; skip != 0;) {
        const u64 part = skip < max_piece_skip ? skip : max_piece_skip;
        pattern.append_chunk(std::vector<u8>(), static_cast<i32>(part));
        skip -= part;
    }
}

// Accepts both letter cases; value is left untouched when false.
bool is_hex_digit(char c, u8& value)
{
    if (c >= '0' && c <= '9') value = static_cast<u8>(c - '0');
    else if (c >= 'a' && c <= 'f') value = static_cast<u8>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value = static_cast<u8>(c - 'A' + 10);
    else return false;
    return true;
}

bool starts_with(const std::string& text, const char* word)
{
    return text.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// The pieces of one signature line's value, appended to the pattern being built.
void add_signature_pieces(const std::string& value, extended_pattern& pattern)
{
    pattern_piece_builder builder;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && value[i] == ' ') ++i;
        const size_t start = i;
        while (i < value.size() && value[i] != ' ') ++i;
        if (i == start) break;
        if (value[start] == '?') builder.add_wildcards(1);
        else builder.add_byte(pattern, peid_token_byte(value.substr(start, i - start)));
    }
    // Trailing wildcards stay as the last piece's skip. A line of wildcards alone adds nothing,
    // because finish only writes out pending bytes.
    builder.finish(pattern);
}

// The pattern is complete once it has pieces and a kind; it is kept with keep_all or when it is
// tried at the entry point, and the next one starts empty either way.
void complete_if_ready(extended_pattern& pattern, bool keep_all, std::vector<extended_pattern>& out)
{
    // A signature line seen before its ep_only line leaves the pattern waiting here, and later
    // signature lines add to that same pattern.
    if (pattern.chunks.empty() || pattern.kind == extended_pattern::kind_unknown) return;
    if (keep_all || pattern.kind == extended_pattern::kind_entry_point) {
        pattern.valid = 1;
        out.push_back(pattern);
    }
    // Also reached for a pattern that was not kept, so without keep_all the pieces of
    // non-entry-point signatures are dropped.
    pattern.clear();
}

bool read_signature_file(const std::string& path, std::vector<u8>& bytes)
{
    if (path.empty()) return false;
    uni::fileio file(path, false, false);
    if (!file.is_valid()) return false;
    const u64 size = file.size();
    // Empty files and files over max_peid_file_size are refused; the file is closed either way
    // once it was opened.
    bool ok = size >= 1 && size <= max_peid_file_size && file.read_vector(bytes, size, 0) && !bytes.empty();
    file.close();
    return ok;
}

int load_into(const std::string& path, std::vector<extended_pattern>& out, bool keep_all)
{
    std::vector<u8> bytes;
    // On a read failure out is returned untouched; only parsing clears it.
    if (!read_signature_file(path, bytes)) return 0;
    return parse_peid_text(bytes.data(), static_cast<u32>(bytes.size()), keep_all, out);
}

}  // namespace

void pattern_piece_builder::add_byte(extended_pattern& pattern, u8 value)
{
    if (wildcards != 0) {
        append_with_skip(pattern, pending, wildcards);
        pending.clear();
        wildcards = 0;
    }
    pending.push_back(value);
}

void pattern_piece_builder::finish(extended_pattern& pattern)
{
    if (!pending.empty()) append_with_skip(pattern, pending, wildcards);
    pending.clear();
    wildcards = 0;
}

u8 peid_token_byte(const std::string& token)
{
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    // Hex digits are read after optional blanks and a 0x prefix, up to the first non-digit. Only
    // the last two digits survive the u8 shifts, so "123" gives 0x23, and a token with no digits
    // gives 0.
    if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) i += 2;
    u8 value = 0;
    u8 digit = 0;
    for (; i < token.size() && is_hex_digit(token[i], digit); ++i) value = static_cast<u8>((value << 4) | digit);
    return value;
}

int parse_peid_text(const u8* text, u32 length, bool keep_all, std::vector<extended_pattern>& out)
{
    out.clear();
    std::vector<std::string> lines;
    if (!split_text_lines(text, length, lines)) return 0;

    extended_pattern pattern;
    for (std::string& line : lines) {
        // Lines starting with ';' are comments. A bracketed line only names the pattern being
        // built, with every bracket removed and the rest trimmed.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            remove_char(line, '[');
            remove_char(line, ']');
            trim_string(line);
            pattern.name = line;
            continue;
        }
        if (starts_with(line, "signature")) {
            const size_t eq = line.find('=');
            // A signature or ep_only line without '=' stops the whole parse, keeping the patterns
            // already collected.
            if (eq == std::string::npos) break;
            std::string value = line.substr(eq + 1);
            if (trim_string(value)) add_signature_pieces(value, pattern);
        } else if (starts_with(line, "ep_only") && pattern.kind == extended_pattern::kind_unknown) {
            if (line.find('=') == std::string::npos) break;
            // Only the first ep_only line for a pattern counts. "true" is tested before "false",
            // and any other value marks the pattern for the buffer start.
            if (line.find("true") != std::string::npos) pattern.kind = extended_pattern::kind_entry_point;
            else if (line.find("false") != std::string::npos) pattern.kind = extended_pattern::kind_anywhere;
            else pattern.kind = extended_pattern::kind_buffer_start;
        }
        complete_if_ready(pattern, keep_all, out);
    }
    // 1 only when at least one pattern was kept.
    return out.empty() ? 0 : 1;
}

int load_peid_file(std::vector<extended_pattern>& ep_only, std::vector<extended_pattern>& not_ep_only,
                   std::vector<extended_pattern>& unmarked, const std::string& path, bool keep_all, bool append)
{
    // Without append all three lists are cleared, even when loading then fails.
    if (!append) {
        ep_only.clear();
        not_ep_only.clear();
        unmarked.clear();
    }
    std::vector<extended_pattern> taken;
    if (load_into(path, taken, keep_all) != 1) return 0;
    for (extended_pattern& p : taken) {
        // Patterns are sorted by kind; buffer-start patterns and any other kind go to unmarked.
        if (p.kind == extended_pattern::kind_entry_point) ep_only.push_back(std::move(p));
        else if (p.kind == extended_pattern::kind_anywhere) not_ep_only.push_back(std::move(p));
        else unmarked.push_back(std::move(p));
    }
    return 1;
}

int load_peid_list(const std::string& path, std::vector<extended_pattern>& out, bool keep_all)
{
    return load_into(path, out, keep_all);
}

int load_peid_list_default(const char* path, std::vector<extended_pattern>& out)
{
    // A null path gives 0. keep_all is false, so only entry-point patterns are kept.
    if (!path) return 0;
    return load_into(path, out, false);
}
