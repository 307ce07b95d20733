// Printable-string extraction, byte-pattern and wildcard searches, and byte replacement.
#pragma once
#include "base/types.h"

#include <istream>
#include <string>
#include <vector>

// ---- printable strings ----
bool extract_ascii_strings(const u8* buf, i32 len, i32 min, std::vector<std::string>& strings,
                           std::vector<u64>& offsets, bool allow_ctl, bool skip_punct);
// Takes an unsigned length where the ASCII form takes i32, but keeps the same min, allow_ctl and
// skip_punct switches and the same pair of string and offset vectors.
bool extract_unicode_strings(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                             std::vector<u64>& offsets, bool allow_ctl, bool skip_punct);
// The _at forms add a u64 base and an append flag and have no skip_punct switch.
bool extract_ascii_strings_at(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                              std::vector<u64>& offsets, u64 base, bool append, bool allow_ctl);
// UTF-16 counterpart of the ASCII _at form, with the same base, append and allow_ctl parameters.
bool extract_unicode_strings_at(const u8* buf, u32 len, i32 min, std::vector<std::string>& strings,
                                std::vector<u64>& offsets, u64 base, bool append, bool allow_ctl);

// ---- pattern search (matches never overlap) ----
bool search_pattern(const u8* buf, u32 len, const u8* pat, u32 m, std::vector<u64>& out, u64 base,
                    bool horspool, bool first_only);
// A signed-length variant that reports i32 offsets, has no base parameter, and keeps the horspool
// and first_only switches of search_pattern.
bool search_pattern_i32(const u8* buf, i32 len, const u8* pat, i32 m, std::vector<i32>& out,
                        bool horspool, bool first_only);
// Takes the pattern as chars, reports a single offset through out, and picks the algorithm with a
// bool rather than the u32 method of the byte overload below.
bool find_pattern(const u8* buf, u32 len, const char* pat, u32 m, u64* out, bool horspool);
// Byte-pattern form; method 0 is the plain scan, any other value Horspool.
bool find_pattern(const u8* buf, u32 len, const u8* pat, u32 m, u64* out, u32 method);
// The pattern length comes from the vector's size rather than a separate count.
bool find_pattern_vector(const u8* buf, u32 len, const std::vector<u8>& pat, u64* out, u64 base,
                         bool horspool);
// Collects the matches into out, under the non-overlapping rule of this section.
bool find_pattern_all(const u8* buf, u32 len, const std::vector<u8>& pat, std::vector<u64>& out,
                      u64 base, bool horspool);
// The argument order differs from its neighbours: out comes first, and len is a signed 64-bit
// count.
bool find_pattern_horspool(u64* out, const u8* buf, i64 len, const u8* pat, u32 m);
// tail is a signed count of bytes, unlike the unsigned buffer length.
bool find_last_in_tail(const u8* buf, u32 len, const u8* pat, u32 m, i32 tail, u64* out);

// ---- case-insensitive text inside printable runs ----
bool find_text_in_ascii_runs(const std::string& needle, const u8* buf, u64 len,
                             std::vector<u64>& out, i32 base, bool append);
// base is i32 here even though the reported offsets are u64, as in the ASCII-run form above.
bool find_text_in_utf16_runs(const std::string& needle, const u8* buf, u64 len,
                             std::vector<u64>& out, i32 base, bool append);

// ---- TAB expansion ----
bool expand_tabs(const u8* buf, u32 len, u32 tab_width, std::string& out, bool check_utf16);
// A UTF-16 variant with no check_utf16 switch.
bool expand_tabs_utf16(const u8* buf, u32 len, u32 tab_width, std::string& out);

// ---- first / all occurrences (the "all" forms report overlapping matches) ----
bool find_first_bytes(const u8* buf, i32 len, const std::vector<u8>& pat, u64* out, u64 base);
// Pointer-and-count form of find_first_bytes; the buffer length is still signed.
bool find_first_bytes_ptr(const u8* buf, i32 len, const u8* pat, u32 m, u64* out, u64 base);
// text is a C string, so its length is not passed; nocase chooses case-insensitive matching.
bool find_first_text(const u8* buf, u32 len, const char* text, u64* out, bool nocase, u64 base);
// Has a first_only switch that the pointer form below does not take.
bool find_all_bytes(const u8* buf, u32 len, const std::vector<u8>& pat, std::vector<u64>& out,
                    u64 base, bool first_only);
bool find_all_bytes_ptr(const u8* buf, u32 len, const u8* pat, u32 m, std::vector<u64>& out,
                        u64 base);
bool find_all_text(const u8* buf, u32 len, const char* text, std::vector<u64>& out, bool nocase,
                   u64 base);
// Returns a pointer into buf, not an offset.
const char* find_text_nocase(const char* buf, u32 len, const std::string& text);
// Works on a begin/end pointer pair instead of a pointer and length.
const char* find_last_text_nocase(const char* begin, const char* end, const std::string& text);

// ---- wildcard patterns: 0..255 literal, 0xFFFF any byte, 0xFFFE n b skip up to n bytes until b ----
const u16 wildcard_any = 0xFFFF;
// Both markers lie above 255, so neither can be mistaken for a literal byte in the u16 pattern.
const u16 wildcard_skip = 0xFFFE;
u32 wildcard_pattern_span(const std::vector<u16>& pattern);
// The pattern holds u16 elements so that the two markers can sit beside literal bytes.
bool find_first_wildcard(const u8* buf, u32 len, const std::vector<u16>& pattern, u64* out,
                         u64 base);
bool find_all_wildcard(const u8* buf, u32 len, const std::vector<u16>& pattern,
                       std::vector<u64>& out, u64 base);
// Takes a signed buffer length, unlike find_all_anybyte.
bool find_first_anybyte(const u8* buf, i32 len, const std::vector<u16>& pattern, u64* out,
                        u64 base);
bool find_all_anybyte(const u8* buf, u32 len, const std::vector<u16>& pattern,
                      std::vector<u64>& out, u64 base, bool first_only);
// Reads from a stream instead of a buffer; start is a u32 position.
bool find_all_anybyte_in_stream(std::istream& in, const std::vector<u16>& pattern,
                                std::vector<u64>& out, u32 start, bool first_only);

// ---- backward searches ----
bool find_last_bytes(const u8* buf, u32 len, const std::vector<u8>& pat, u32* out, u32 start,
                     u32 end);
// The stream form takes a single u32 pos where the buffer form takes start and end.
bool find_last_bytes_in_stream(std::istream& in, const std::vector<u8>& pat, u32* out, u32 pos);

// ---- overwrite and replace (results from new[], released by the caller with delete[]) ----
bool overwrite_at_offsets(u8* buf, u32* len, const std::vector<u8>& bytes,
                          const std::vector<u64>& offsets);
// The result goes to a new buffer through out and out_len, and the input buffer is left unchanged.
bool replace_all_bytes(const u8* buf, u32 len, u8** out, u32* out_len, const std::vector<u8>& pat,
                       const std::vector<u8>& repl);
// len is passed by pointer, as in overwrite_at_offsets, so the call can update the stored length.
bool replace_bytes_in_place(u8* buf, u32* len, const std::vector<u8>& pat,
                            const std::vector<u8>& repl);
// Works on a file named by path, with the same pattern and replacement vectors as the buffer
// forms.
bool replace_all_bytes_in_file(const std::string& path, const std::vector<u8>& pat,
                               const std::vector<u8>& repl);
