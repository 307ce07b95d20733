// Name filter lists and the matching of paths against them and the time window.
#include "driver/filters.h"

#include "base/le_reader.h"
#include "host/host.h"
#include "nv/nv_path.h"
#include "nv/nv_string.h"
#include "nv/nv_time.h"
#include "uni/fileio.h"
#include "nv/unicode.h"

namespace {

// Removes every '*' from the left; one in the first position sets `leading`, one in the last
// position sets `trailing`, any other is simply dropped.
void strip_wildcards(std::wstring& pattern, u8& leading, u8& trailing)
{
    // Each pass removes the first remaining '*'. "*abc*" sets leading; the star is then last in
    // "abc*", so trailing is set, giving "abc". "a*b" simply becomes "ab", and a lone "*" sets
    // leading only.
    for (;;) {
        std::wstring::size_type p = pattern.find(L'*');
        if (p == std::wstring::npos) return;
        if (p == 0) leading = 1;
        else if (p == pattern.size() - 1) trailing = 1;
        pattern.erase(p, 1);
    }
}

bool ends_with(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool starts_with(const std::wstring& text, const std::wstring& head)
{
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

// The wildcard tests shared by names and stream parts.
bool pattern_matches(const std::wstring& text, const std::wstring& pattern, u8 leading_star, u8 trailing_star)
{
    // Both flags test containment; leading only tests the ending; trailing only tests the start;
    // neither tests exact equality. So "*.exe" (pattern ".exe", leading) matches "a.exe". An empty
    // pattern with a flag matches any text, while an empty exact pattern matches nothing.
    if (leading_star && trailing_star) return text.find(pattern) != std::wstring::npos;
    if (leading_star) return ends_with(text, pattern);
    if (trailing_star) return starts_with(text, pattern);
    return !pattern.empty() && text == pattern;
}

// The time window: false when a bound is set and the file's times fall outside it.
bool passes_time_window(const cmd_params& params, const std::wstring& path, file_stats* stats)
{
    // Without stats, or without either bound, nothing is tested and the file passes.
    if (!stats || !(params.start_time_set || params.stop_time_set)) return true;
    // A zero modified time means the stats were not filled in yet, so they are read here. A file
    // whose stats cannot be read, or that still shows zero, fails.
    if (stats->modified == 0) {
        if (!uni::get_file_stats(*stats, path)) return false;
        if (stats->modified == 0) return false;
    }
    u64 start = 0, stop = 0;
    // time_kind picks which pair of bounds to compare: 8 takes the Unix-time pair, 1 the filetime
    // pair, and any other kind fails.
    if (stats->time_kind == 8) {
        start = params.start_unix_time;
        stop = params.stop_unix_time;
    } else if (stats->time_kind == 1) {
        start = params.start_filetime;
        stop = params.stop_filetime;
    } else {
        return false;
    }
    // The start bound rejects a file only when both times precede it; the stop bound rejects when
    // either time passes it. With start 100, a file with modified 90 and born 120 passes the start
    // test.
    if (params.start_time_set && stats->modified < start && stats->born < start) return false;
    if (params.stop_time_set && (stats->modified > stop || stats->born > stop)) return false;
    return true;
}

// Reads the signature bytes at the record's offset; a file that will not open raises the flag.
bool signature_matches(const filename_filter& f, const std::wstring& path, u8& sig_open_failed)
{
    uni::fileio file(path, false, false);
    // Only an open failure raises the flag; a file that is too short, or whose bytes differ, just
    // fails the record.
    if (!file.is_open()) {
        sig_open_failed = 1;
        return false;
    }
    const u64 count = f.sig_bytes.size();
    if (!bin::range_ok(file.stored_size(), f.sig_offset, count)) return false;
    std::vector<u8> got;
    if (!file.read_vector(got, count, f.sig_offset) || got.size() != count) return false;
    return got == f.sig_bytes;
}

enum stream_verdict { stream_skip, stream_pass, stream_not_tested };

// Stream-part tests of one record. `name_has_stream` tells whether the name carried a ':' part.
stream_verdict stream_tests(const filename_filter& f, bool split_stream, bool name_has_stream, const std::wstring& stream)
{
    // Skip drops the record; pass and not-tested both let the name tests run. A name without a
    // stream skips records that demand a particular stream; a name with one skips records that
    // give no stream part.
    if (!split_stream) return stream_not_tested;
    if (!name_has_stream) return (f.has_stream && !f.any_stream) ? stream_skip : stream_not_tested;
    if (!f.has_stream) return stream_skip;
    if (f.any_stream) return stream_pass;
    // Argument order matters here: a leading '*' in the stream pattern set stream_ends_with, which
    // pattern_matches takes as its leading flag.
    return pattern_matches(stream, f.stream_pattern, f.stream_ends_with, f.stream_starts_with) ? stream_pass
                                                                                               : stream_skip;
}

bool single_match_all(const std::vector<filename_filter>& filters)
{
    return filters.size() == 1 && filters[0].match_all;
}

void split_off_stream(bool split_stream, std::wstring& name, std::wstring& stream, bool& has_stream)
{
    has_stream = false;
    if (!split_stream) return;
    // Splits at the first ':', so "a.txt:zone:x" gives name "a.txt" and stream "zone:x".
    std::wstring::size_type c = name.find(L':');
    if (c == std::wstring::npos) return;
    stream = name.substr(c + 1);
    name.erase(c);
    has_stream = true;
}

// Splits at '|' or, when the text holds one, at ','; one piece of the whole text otherwise.
void split_list_pieces(const std::wstring& text, std::vector<std::wstring>& pieces)
{
    // Both splits may run. split_wstring clears its output, so with both delimiters the ',' split
    // replaces the '|' one: "a|b,c" gives "a|b" and "c".
    pieces.clear();
    if (text.find(L'|') != std::wstring::npos) split_wstring(text, L'|', pieces, true, false);
    if (text.find(L',') != std::wstring::npos) split_wstring(text, L',', pieces, true, false);
    // An empty text gives one empty piece, so the list yields one record with an empty pattern.
    if (pieces.empty()) pieces.push_back(text);
}

// The start time of the process-wide default record: the moment it is first needed.
u64 default_record_start()
{
    nv::time now;
    now.now();
    return now.filetime;
}

} // namespace

bool split_wstring(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& out, bool trim,
                   bool keep_empty)
{
    out.clear();
    // Empty text returns false with out cleared. Empty pieces are kept only with keep_empty, and
    // never the one before a leading delimiter: ",a,,b," with keep_empty gives "a", "", "b", "".
    if (text.empty()) return false;
    std::wstring::size_type start = 0;
    for (;;) {
        std::wstring::size_type end = text.find(delimiter, start);
        std::wstring piece = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (trim) trim_wstring(piece);
        bool leading_delimiter = (start == 0 && end == 0);
        if (!piece.empty() || (keep_empty && !leading_delimiter)) out.push_back(piece);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return true;
}

bool split_wstring_plain(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& out)
{
    return split_wstring(text, delimiter, out, false, false);
}

bool split_wide_multistring(const std::vector<u16>& units, std::vector<std::wstring>& out)
{
    std::wstring text;
    text.reserve(units.size());
    for (u16 u : units) text += static_cast<wchar_t>(u);
    // Splits at NUL without keeping empty pieces, so the terminating double NUL adds nothing.
    // Returns true when at least one string was found.
    split_wstring(text, L'\0', out, false, false);
    return !out.empty();
}

bool split_byte_multistring(const std::vector<u8>& bytes, std::vector<std::wstring>& out)
{
    out.clear();
    if (bytes.empty()) return false;
    bin::le_reader r(bytes);
    std::vector<u16> units;
    units.reserve(bytes.size() / 2);
    // Bytes are read in little-endian pairs; an odd final byte is ignored.
    for (u64 off = 0; off + 2 <= r.size(); off += 2) units.push_back(r.u16_or(off));
    return split_wide_multistring(units, out);
}

bool parse_filter_list(std::vector<filename_filter>& out, const std::string& list)
{
    out.clear();
    std::string lower = list;
    // The whole list is lowered before widening, and the matchers lower the names they test, so
    // matching ignores case.
    string_to_lower(lower);
    std::vector<std::wstring> pieces;
    split_list_pieces(utf8_to_wide(lower), pieces);

    // One record per piece, filled in place. A bare "*" anywhere collapses the list to a single
    // match-all record and ends parsing, so "*.exe,*" gives just that record.
    out.resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::wstring& piece = pieces[i];
        if (piece == L"*") {
            out.resize(1);
            out[0].match_all = 1;
            out[0].item_text = out[0].name_pattern = L"*";
            break;
        }
        filename_filter& f = out[i];
        f.item_text = f.name_pattern = piece;
        std::wstring::size_type colon = piece.find(L':');
        // A ':' splits the piece into name and stream parts: "*.txt:zone*" gives name "*.txt" and
        // stream "zone" with stream_starts_with set.
        if (colon != std::wstring::npos) {
            f.has_stream = 1;
            f.stream_pattern = piece.substr(colon + 1);
            f.name_pattern = piece.substr(0, colon);
            if (f.stream_pattern == L"*") f.any_stream = 1;
            else strip_wildcards(f.stream_pattern, f.stream_ends_with, f.stream_starts_with);
            // A "*" name with a stream part keeps has_stream, so with split streams "*:ads"
            // matches any name whose stream is "ads".
            if (f.name_pattern == L"*") {
                f.match_all = 1;
                continue;
            }
        }
        strip_wildcards(f.name_pattern, f.name_ends_with, f.name_starts_with);
        // A pattern starting with '/' is also matched against the directory part in
        // match_filename_filters.
        if (!f.name_pattern.empty() && f.name_pattern[0] == L'/') f.is_path = 1;
    }
    return !out.empty();
}

bool parse_filter_list_with_prefix(std::vector<filename_filter>& out, const std::string& list,
                                   const std::string& prefix)
{
    bool ok = parse_filter_list(out, list);
    if (!prefix.empty()) {
        std::string lower = prefix;
        string_to_lower(lower);
        std::wstring wide = utf8_to_wide(lower);
        for (filename_filter& f : out) {
            f.path_prefix = wide;
            // This holds the byte length of the lowered UTF-8 prefix; the matchers only test it
            // against zero.
            f.path_prefix_len = static_cast<u32>(lower.size());
        }
    }
    return ok;
}

bool match_filename_filters(const cmd_params& params, u8& sig_open_failed, const std::wstring& path,
                            const std::vector<filename_filter>& filters, file_stats* stats, bool split_stream)
{
    if (path.empty()) return false;
    // The flag is reset only after the empty-path check, so an empty path leaves the caller's flag
    // as it was.
    sig_open_failed = 0;
    if (!passes_time_window(params, path, stats)) return false;
    // No filters, or a lone "*" record, pass without splitting the path.
    if (filters.empty() || single_match_all(filters)) return true;

    std::wstring dir, name, stream;
    if (!split_path_w(path, dir, name)) return false;
    wstring_to_lower(name);
    bool name_has_stream = false;
    split_off_stream(split_stream, name, stream, name_has_stream);

    bool dir_lowered = false;
    for (const filename_filter& f : filters) {
        if (f.is_path && !f.name_pattern.empty()) {
            if (!dir_lowered) {
                wstring_to_lower(dir);
                dir_lowered = true;
            }
            // The pattern starts with '/', so a directory written with '\' is converted to '/' and
            // searched again. Dir "c:\tools\bin" with "/tools" becomes "c:/tools/bin" and matches
            // at 2; the conversion stays for later records.
            std::wstring::size_type p = dir.find(f.name_pattern);
            if (p == std::wstring::npos) {
                const wchar_t other = f.name_pattern[0] == L'/' ? L'\\' : L'/';
                if (dir.find(other) != std::wstring::npos) {
                    replace_wchar(dir, other, f.name_pattern[0], false);
                    p = dir.find(f.name_pattern);
                }
            }
            if (p != std::wstring::npos) {
                const std::wstring::size_type after = p + f.name_pattern.size();
                // The match must end a directory component: "/tool" in "c:/tools/bin" stops before
                // 's' and fails.
                if (after == dir.size() || dir[after] == L'\0' || dir[after] == L'/') return true;
            }
        }
        if (stream_tests(f, split_stream, name_has_stream, stream) == stream_skip) continue;
        if (f.match_all) return true;
        if (pattern_matches(name, f.name_pattern, f.name_ends_with, f.name_starts_with)) return true;
        // The signature is read only for records without wildcard flags, and only after their name
        // test failed.
        if (!f.name_ends_with && !f.name_starts_with && !f.sig_bytes.empty() &&
            signature_matches(f, path, sig_open_failed))
            return true;
    }
    return false;
}

bool match_filename_filters_narrow(const cmd_params& params, u8& sig_open_failed, const std::string& path,
                                   const std::vector<filename_filter>& filters, file_stats* stats,
                                   bool split_stream)
{
    if (path.empty()) return false;
    // This is the same condition passes_time_window uses, so the shortcut is taken only when that
    // test could not reject the file.
    const bool window = stats && (params.start_time_set || params.stop_time_set);
    if (filters.empty() && !window) return true;
    return match_filename_filters(params, sig_open_failed, utf8_to_wide(path), filters, stats, split_stream);
}

bool match_filename_filters_default(u8& sig_open_failed, const std::wstring& path,
                                    const std::vector<filename_filter>& filters, bool split_stream)
{
    if (path.empty()) return false;
    if (filters.empty()) return true;
    // Built on first use and kept for the process: it carries no time window.
    static const cmd_params defaults(default_record_start(), true);
    return match_filename_filters(defaults, sig_open_failed, path, filters, nullptr, split_stream);
}

bool match_filename_filters_dir(const cmd_params& params, u8& sig_open_failed, const std::wstring& dir,
                                const std::wstring& name, const std::vector<filename_filter>& filters,
                                file_stats* stats, bool split_stream)
{
    if (name.empty()) return false;
    // Without a directory, the name is taken as the whole path and the full matcher runs.
    if (dir.empty()) return match_filename_filters(params, sig_open_failed, name, filters, stats, split_stream);
    // Stats the caller has not filled in are read using the directory and name joined by '/'.
    if (!passes_time_window(params, dir + L"/" + name, stats)) return false;
    if (filters.empty() || single_match_all(filters)) return true;

    std::wstring d = dir, n = name, stream;
    wstring_to_lower(d);
    wstring_to_lower(n);
    bool name_has_stream = false;
    split_off_stream(split_stream, n, stream, name_has_stream);

    for (const filename_filter& f : filters) {
        // A record with a prefix applies only when the lowered directory contains that prefix
        // anywhere. Path records and signatures are not tested in this variant.
        if (f.path_prefix_len != 0 && d.find(f.path_prefix) == std::wstring::npos) continue;
        if (stream_tests(f, split_stream, name_has_stream, stream) == stream_skip) continue;
        if (f.match_all) return true;
        if (pattern_matches(n, f.name_pattern, f.name_ends_with, f.name_starts_with)) return true;
    }
    return false;
}

bool signature_filter_indices(std::vector<u32>& out, const std::vector<filename_filter>& filters)
{
    // Collects the positions of records carrying signature bytes; true when there is at least one.
    out.clear();
    for (size_t i = 0; i < filters.size(); ++i)
        if (!filters[i].sig_bytes.empty()) out.push_back(static_cast<u32>(i));
    return !out.empty();
}
