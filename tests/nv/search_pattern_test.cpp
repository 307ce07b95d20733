// Byte-pattern, wildcard and stream searches, TAB expansion and byte replacement.
#include "nv/nv_search.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Offset lists as the search functions report them; the tests compare whole vectors, so both order
// and count matter.
typedef std::vector<u64> offs;
// Views a string's bytes as u8; with a temporary such as b("aaaa") the pointer lives only until
// the end of the enclosing full expression, which is enough for each call here.
const u8* b(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }
std::vector<u8> v(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// Each case must give the same offsets from the plain scan and the Horspool scan, and matches do
// not overlap: "aaaa" with "aa" yields 0 and 2, never 1.
TEST(PatternSearch, NonOverlappingPlainAndHorspool)
{
    const struct {
        std::string buf, pat;
        offs want;
    } cases[] = {
        {"aaaa", "aa", {0, 2}},
        {"abab", "ab", {0, 2}},
        {"xxabcxabc", "abc", {2, 6}},
        {"abc", "abc", {0}},
        {"abc", "abd", {}},
        {"ab\xff\xfe" "ab\xff", "\xff", {2, 6}},  // bytes index the shift table unsigned
    };
    for (bool horspool : {false, true}) {
        for (const auto& c : cases) {
            // Seeded with 42 so the comparison proves the call replaces earlier contents, rather
            // than appending, when the last argument is false.
            offs o{42};
            const bool found = search_pattern(b(c.buf), static_cast<u32>(c.buf.size()), b(c.pat),
                                              static_cast<u32>(c.pat.size()), o, 0, horspool, false);
            EXPECT_EQ(found, !c.want.empty()) << c.buf << " " << horspool;
            EXPECT_EQ(o, c.want) << c.buf << " " << horspool;
        }
        offs o;
        // With the last argument true only the first match comes back, shifted by the base: match
        // 0 plus 100 gives 100, while 2 plus 100 is not reported.
        EXPECT_TRUE(search_pattern(b("aaaa"), 4, b("aa"), 2, o, 100, horspool, true));
        EXPECT_EQ(o, offs{100});
        std::vector<i32> o32;
        // The i32 form takes no base and also skips overlapping matches.
        EXPECT_TRUE(search_pattern_i32(b("abab"), 4, b("ab"), 2, o32, horspool, false));
        EXPECT_EQ(o32, (std::vector<i32>{0, 2}));
    }
}

TEST(PatternSearch, RefusesEmptyOrOversizedPatterns)
{
    // Seeded with 1 so the check below shows a refused search empties the output instead of
    // leaving stale offsets.
    offs o{1};
    u64 at = 77;
    EXPECT_FALSE(search_pattern(b("ab"), 2, b("abc"), 3, o, 0, false, false));
    EXPECT_TRUE(o.empty());
    EXPECT_FALSE(search_pattern(b("ab"), 2, b(""), 0, o, 0, true, false));
    // A three-byte pattern cannot fit in two bytes; find_pattern still writes 0 to the result on
    // refusal, replacing the earlier 77.
    EXPECT_FALSE(find_pattern(b("ab"), 2, "abc", 3, &at, false));
    EXPECT_EQ(at, 0u);
    EXPECT_FALSE(find_pattern(b("ab"), 2, "", 0, &at, true));
    // A negative buffer length is refused by the Horspool form.
    EXPECT_FALSE(find_pattern_horspool(&at, b("ab"), -1, b("a"), 1));
    // Reset so the vector form can be seen to leave the result alone on refusal, unlike
    // find_pattern.
    at = 77;
    EXPECT_FALSE(find_pattern_vector(b("ab"), 2, {}, &at, 0, false));
    EXPECT_FALSE(find_pattern_vector(b("ab"), 2, v("abc"), &at, 0, false));
    EXPECT_EQ(at, 77u);
    std::vector<i32> o32;
    EXPECT_FALSE(search_pattern_i32(b("ab"), 2, b("abc"), 3, o32, true, false));
    // The remaining forms refuse oversized, empty-vector and empty-text patterns the same way,
    // returning false.
    EXPECT_FALSE(find_first_bytes(b("ab"), 2, v("abc"), &at, 0));
    EXPECT_FALSE(find_all_bytes(b("ab"), 2, {}, o, 0, false));
    EXPECT_FALSE(find_first_text(b("ab"), 2, "", &at, false, 0));
}

TEST(PatternSearch, FirstMatchForms)
{
    u64 at = 0;
    EXPECT_TRUE(find_pattern(b("xyzabc"), 6, "abc", 3, &at, false));
    EXPECT_EQ(at, 3u);
    const u8 pat[] = {'z', 'a'};
    // The u8 array selects the byte-pointer form; "za" starts at 2 in "xyzabc".
    EXPECT_TRUE(find_pattern(b("xyzabc"), 6, pat, 2, &at, 0u));
    EXPECT_EQ(at, 2u);
    // The base 0x1000 is added to the match position: "bc" sits at 4, giving 0x1004.
    EXPECT_TRUE(find_pattern_vector(b("xyzabc"), 6, v("bc"), &at, 0x1000, true));
    EXPECT_EQ(at, 0x1004u);
    // The Horspool form takes the result pointer first; "cab" spans bytes 5 to 7 of "xyzabcabc".
    EXPECT_TRUE(find_pattern_horspool(&at, b("xyzabcabc"), 9, b("cab"), 3));
    EXPECT_EQ(at, 5u);
    // The preset 9 is gone from the result, and both matches, 0 and 3, come back shifted by the
    // base 10.
    offs o{9};
    EXPECT_TRUE(find_pattern_all(b("abXab"), 5, v("ab"), o, 10, true));
    EXPECT_EQ(o, (offs{10, 13}));
    // Only the final tail bytes are searched, here the last 2 of "abxy", and the offset counts
    // from the buffer start; with a tail of 6 covering all of "xyxyxy" the last of three matches,
    // at 4, wins.
    EXPECT_TRUE(find_last_in_tail(b("abxy"), 4, b("xy"), 2, 2, &at));
    EXPECT_EQ(at, 2u);
    EXPECT_TRUE(find_last_in_tail(b("xyxyxy"), 6, b("xy"), 2, 6, &at));
    EXPECT_EQ(at, 4u);
    EXPECT_FALSE(find_last_in_tail(b("xyab"), 4, b("xy"), 2, 2, &at));  // outside the tail
    EXPECT_FALSE(find_last_in_tail(b("x"), 1, b("xy"), 2, 2, &at));
}

TEST(OccurrenceSearch, OverlappingFormsAndText)
{
    offs o;
    // Unlike search_pattern, these forms count overlapping matches: "aaaa" holds "aa" at 0, 1 and
    // 2.
    EXPECT_TRUE(find_all_bytes(b("aaaa"), 4, v("aa"), o, 0, false));
    EXPECT_EQ(o, (offs{0, 1, 2}));
    // With the last flag true the three earlier entries stay and only one new offset, the first
    // match 0, is added.
    EXPECT_TRUE(find_all_bytes(b("aaaa"), 4, v("aa"), o, 0, true));  // appends
    EXPECT_EQ(o, (offs{0, 1, 2, 0}));
    o.clear();
    // Matches at 1 and 2 plus the base 5 give 6 and 7.
    EXPECT_TRUE(find_all_bytes_ptr(b("xaax"), 4, b("a"), 1, o, 5));
    EXPECT_EQ(o, (offs{6, 7}));
    o.clear();
    // With the flag true case is ignored, so "Ab" at 0 and "AB" at 2 both match "ab"; with it
    // false only the exact "AB" at 2 does.
    EXPECT_TRUE(find_all_text(b("AbAB"), 4, "ab", o, true, 0));
    EXPECT_EQ(o, (offs{0, 2}));
    o.clear();
    EXPECT_TRUE(find_all_text(b("AbAB"), 4, "AB", o, false, 0));
    EXPECT_EQ(o, offs{2});
    u64 at = 0;
    // The last argument is a base: "HeLLo" starts at 2, plus 1 gives 3; the case-sensitive search
    // finds nothing.
    EXPECT_TRUE(find_first_text(b("xxHeLLo"), 7, "hello", &at, true, 1));
    EXPECT_EQ(at, 3u);
    EXPECT_FALSE(find_first_text(b("xxHeLLo"), 7, "hello", &at, false, 1));
    EXPECT_TRUE(find_first_bytes(b("xxyy"), 4, v("yy"), &at, 0));
    EXPECT_EQ(at, 2u);

    const std::string t = "one Two two TWO";
    // Returns a pointer into the text at the first case-insensitive hit, "Two" at 4.
    EXPECT_EQ(find_text_nocase(t.data(), static_cast<u32>(t.size()), "two"), t.data() + 4);
    // Searches the range from begin to end and returns the last hit, "TWO" at 12; a range exactly
    // as long as the needle still matches at its start.
    EXPECT_EQ(find_last_text_nocase(t.data(), t.data() + t.size(), "two"), t.data() + 12);
    EXPECT_EQ(find_last_text_nocase(t.data(), t.data() + 3, "one"), t.data());
    // An empty needle, and a length shorter than the needle, both give nullptr.
    EXPECT_EQ(find_text_nocase(t.data(), static_cast<u32>(t.size()), ""), nullptr);
    EXPECT_EQ(find_text_nocase(t.data(), 2, "one"), nullptr);
}

TEST(Wildcard, SkipsAnyBytesAndSpan)
{
    // In a wildcard list 0xFFFE followed by a count n skips up to n bytes; other entries are
    // literals. The span is the longest stretch the list can cover: 1 for 'A', 3 for the skip and
    // 1 for 'B', so 5.
    const std::vector<u16> skip = {0x41, 0xFFFE, 3, 0x42};
    EXPECT_EQ(wildcard_pattern_span(skip), 5u);
    EXPECT_EQ(wildcard_pattern_span({}), 0u);
    const struct {
        std::string buf;
        bool match;
    } cases[] = {{"ABxx", true}, {"AxBx", true}, {"AxyzB", true}, {"AxyzwB", false}};
    for (const auto& c : cases) {
        // Preset to 99 so a match must overwrite it with 0.
        u64 at = 99;
        EXPECT_EQ(find_first_wildcard(b(c.buf), static_cast<u32>(c.buf.size()), skip, &at, 0), c.match) << c.buf;
        if (c.match) {
            EXPECT_EQ(at, 0u);
        }
    }
    // Skips at both ends: a match may reach past len - entries.
    const std::vector<u16> both = {0xFFFE, 2, 0x41, 0xFFFF, 0xFFFE, 2, 0x42};
    offs o;
    // "xx" fills the leading skip, 'A' sits at 2, 0xFFFF takes 'y', "zz" fills the second skip and
    // 'B' is at 6; the reported offset 0 is where the leading skip begins, not where 'A' is.
    EXPECT_TRUE(find_all_wildcard(b("xxAyzzB"), 7, both, o, 0));
    EXPECT_EQ(o, offs{0});
    u64 at = 0;
    // Literals compare as unsigned bytes, so 0xC8 matches the byte 0xC8 at 1.
    EXPECT_TRUE(find_first_wildcard(b("\x01\xc8"), 2, {0xC8}, &at, 0));  // literal above 0x7F
    EXPECT_EQ(at, 1u);

    // Incomplete or malformed skip triples are refused.
    for (const std::vector<u16>& bad : {std::vector<u16>{0x41, 0xFFFE}, std::vector<u16>{0x41, 0xFFFE, 3},
                                        std::vector<u16>{0xFFFE, 0xFFFE, 1, 0x41}}) {
        // The refused lists are a marker with no count, a skip with nothing after it, and a marker
        // whose count slot holds another marker; each also has span 0.
        EXPECT_FALSE(find_first_wildcard(b("AAAAAAAA"), 8, bad, &at, 0));
        EXPECT_FALSE(find_all_wildcard(b("AAAAAAAA"), 8, bad, o, 0));
        EXPECT_EQ(wildcard_pattern_span(bad), 0u);
    }
    // Three literals cannot fit in two bytes.
    EXPECT_FALSE(find_first_wildcard(b("AB"), 2, {0x41, 0x42, 0x43}, &at, 0));  // longer than the buffer
}

TEST(Wildcard, AnyByteForms)
{
    offs o;
    // 0xFFFF matches any single byte: 'a' at 0 and at 1 each have a byte after them, while 'a' at
    // 2 has none, so the offsets are 0 and 1.
    EXPECT_TRUE(find_all_anybyte(b("aaa"), 3, {0x61, 0xFFFF}, o, 0, false));
    EXPECT_EQ(o, (offs{0, 1}));
    o.clear();
    // With the flag true only the first match, 0, is reported.
    EXPECT_TRUE(find_all_anybyte(b("aaa"), 3, {0x61, 0xFFFF}, o, 0, true));
    EXPECT_EQ(o, offs{0});
    u64 at = 0;
    EXPECT_FALSE(find_first_anybyte(b("A\xfe"), 2, {0x41, 0xFFFE}, &at, 0));  // 0xFFFE is a literal here
    // 'A' at 1, any byte for 'y', 'B' at 3; the base 10 gives 11.
    EXPECT_TRUE(find_first_anybyte(b("xAyB"), 4, {0x41, 0xFFFF, 0x42}, &at, 10));
    EXPECT_EQ(at, 11u);
}

// Returns n dots with what written over the bytes from at; the length stays n as long as at plus
// the size of what does not exceed n.
std::string block_text(size_t n, size_t at, const std::string& what)
{
    std::string s(n, '.');
    s.replace(at, what.size(), what);
    return s;
}

TEST(StreamSearch, ForwardFindsBoundaryMatchOnce)
{
    // "ABC" covers bytes 4095 to 4097, straddling offset 4096; it must be reported exactly once,
    // neither missed nor doubled.
    const std::string data = block_text(10000, 4095, "ABC");
    std::istringstream in(data);
    offs o;
    EXPECT_TRUE(find_all_anybyte_in_stream(in, {0x41, 0xFFFF, 0x43}, o, 0, false));
    EXPECT_EQ(o, offs{4095});
    // The stream must still be good after the scan, because the next calls reuse it.
    EXPECT_TRUE(in.good());
    o.clear();
    // The fourth argument is where the scan starts: from 5000 the only match, at 4095, lies
    // behind; from the end (10000) or past it (20000) nothing is found.
    EXPECT_FALSE(find_all_anybyte_in_stream(in, {0x41, 0xFFFF, 0x43}, o, 5000, false));
    EXPECT_FALSE(find_all_anybyte_in_stream(in, {0x41}, o, 10000, false));
    EXPECT_FALSE(find_all_anybyte_in_stream(in, {0x41}, o, 20000, false));
    // A pattern longer than the usual block still advances.
    std::vector<u16> long_pat(5000, '.');
    // A fresh stream, since the first one has been read through.
    std::istringstream in2(data);
    o.clear();
    // 5000 literal dots need a run of 5000 dots: bytes 0 to 4094 hold only 4095, so the first
    // match starts right after "ABC" at 4098, and 4098 + 5000 = 9098 stays within 10000.
    EXPECT_TRUE(find_all_anybyte_in_stream(in2, long_pat, o, 0, true));
    EXPECT_EQ(o, offs{4098});
}

TEST(StreamSearch, BackwardFindsBoundaryAndLastByteMatches)
{
    // "XY" sits at 5903 and 5904, straddling the point 4096 bytes before the end; the backward
    // search must still find it.
    const std::string straddle = block_text(10000, 10000 - 4096 - 1, "XY");
    std::istringstream in(straddle);
    u32 at = 0;
    // A limit far past the end covers the whole stream, and the stream is left positioned at the
    // match.
    EXPECT_TRUE(find_last_bytes_in_stream(in, v("XY"), &at, 50000));
    EXPECT_EQ(at, 10000u - 4096 - 1);
    EXPECT_EQ(static_cast<u64>(in.tellg()), at);

    const std::string tail = block_text(5000, 4998, "XY");
    std::istringstream in2(tail);
    // "XY" at 4998 ends exactly at 5000, so a limit of 5000 admits it and 4999 does not.
    EXPECT_TRUE(find_last_bytes_in_stream(in2, v("XY"), &at, 5000));
    EXPECT_EQ(at, 4998u);
    std::istringstream in3(tail);
    EXPECT_FALSE(find_last_bytes_in_stream(in3, v("XY"), &at, 4999));  // must end before pos
    std::istringstream empty;
    EXPECT_FALSE(find_last_bytes_in_stream(empty, v("XY"), &at, 10));

    // The same limit rule in memory: with 8 the last "XY" at 6 fits; with 5 only the one at 2,
    // ending at 4, does; with 1 no two-byte match fits.
    EXPECT_TRUE(find_last_bytes(b("abXYcdXY"), 8, v("XY"), &at, 8, 0));
    EXPECT_EQ(at, 6u);
    EXPECT_TRUE(find_last_bytes(b("abXYcdXY"), 8, v("XY"), &at, 5, 0));
    EXPECT_EQ(at, 2u);
    EXPECT_FALSE(find_last_bytes(b("abXYcdXY"), 8, v("XY"), &at, 1, 2));
}

TEST(TabExpansion, AsciiAndUtf16)
{
    std::string out = "untouched";
    // With no TAB the call returns false and leaves out unchanged.
    EXPECT_FALSE(expand_tabs(b("no tabs"), 7, 4, out, true));
    EXPECT_EQ(out, "untouched");
    // A width of 0 gives 4 columns, the same as width 4 below.
    EXPECT_TRUE(expand_tabs(b("\tx"), 2, 0, out, false));
    EXPECT_EQ(out, "    x");
    EXPECT_TRUE(expand_tabs(b("\t\tx"), 3, 4, out, false));
    EXPECT_EQ(out, "        x");
    // "ab" is two columns, so the TAB adds two spaces to reach 4; after CR LF the second TAB
    // starts at column 0 and adds four.
    EXPECT_TRUE(expand_tabs(b("ab\tc\r\n\td"), 8, 4, out, false));
    EXPECT_EQ(out, "ab  c\r\n    d");  // columns restart after a line end
    // 'a' plus three spaces reach 4, 'b' sits at column 4, so the second TAB adds three more to
    // reach 8.
    EXPECT_TRUE(expand_tabs(b("a\tb\tc"), 5, 4, out, false));
    EXPECT_EQ(out, "a   b   c");  // the second TAB sees the expanded column

    const std::string w("\t\0a\0", 4);
    // With the last flag true the input is read as UTF-16 little-endian: the TAB unit becomes four
    // space units and "a" follows, 10 bytes in all.
    EXPECT_TRUE(expand_tabs(b(w), 4, 0, out, true));
    EXPECT_EQ(out, std::string(" \0 \0 \0 \0a\0", 10));
    EXPECT_FALSE(expand_tabs_utf16(b(std::string("a\0", 2)), 2, 4, out));
}

TEST(Replace, NewBufferInPlaceAndOverwrite)
{
    u8* out = nullptr;
    u32 n = 0;
    // The result is a new block the caller releases with delete[]; the non-overlapping matches in
    // "aaaa" give two replacements, "bb".
    ASSERT_TRUE(replace_all_bytes(b("aaaa"), 4, &out, &n, v("aa"), v("b")));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "bb");
    delete[] out;
    ASSERT_TRUE(replace_all_bytes(b("x\r\nyz"), 5, &out, &n, v("\r\n"), v("\n")));
    // Five bytes become four, so n is 4; the test reads four bytes past n and expects zeros there,
    // so the block extends beyond the content and is zero-filled.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n + 4), std::string("x\nyz\0\0\0\0", 8));
    delete[] out;
    const std::string w("a\0\r\0\n\0", 6);
    // The same works on UTF-16 units: the CR LF units become one LF unit, six bytes to four.
    ASSERT_TRUE(replace_all_bytes(b(w), 6, &out, &n, v(std::string("\r\0\n\0", 4)), v(std::string("\n\0", 2))));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("a\0\n\0", 4));
    delete[] out;
    // An empty replacement deletes every match.
    ASSERT_TRUE(replace_all_bytes(b("xaay"), 4, &out, &n, v("aa"), {}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "xy");
    delete[] out;
    // A non-null marker address that must be neither replaced nor freed; it shows a failed call
    // leaves out alone.
    out = reinterpret_cast<u8*>(&n);
    EXPECT_FALSE(replace_all_bytes(b("abc"), 3, &out, &n, v("zz"), v("y")));
    EXPECT_EQ(out, reinterpret_cast<u8*>(&n));  // untouched when nothing matched
    EXPECT_FALSE(replace_all_bytes(b("ab"), 2, &out, &n, v("abc"), v("y")));
    EXPECT_FALSE(replace_all_bytes(b("ab"), 2, &out, &n, {}, v("y")));

    std::string buf = "x\r\ny";
    u32 len = 4;
    // Shrinking in place works: "x\r\ny" becomes "x\ny" in the first three bytes, while len still
    // reads 4.
    EXPECT_TRUE(replace_bytes_in_place(reinterpret_cast<u8*>(&buf[0]), &len, v("\r\n"), v("\n")));
    EXPECT_EQ(buf.substr(0, 3), "x\ny");
    EXPECT_EQ(len, 4u);
    testing::internal::CaptureStderr();
    buf = "x\ny";
    len = 3;
    // Growing in place is refused with the stderr message checked below, and the buffer keeps its
    // text.
    EXPECT_FALSE(replace_bytes_in_place(reinterpret_cast<u8*>(&buf[0]), &len, v("\n"), v("\r\n")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "In replace, trying to replace a smaller string with a larger string\n");
    EXPECT_EQ(buf, "x\ny");

    std::string o = "0123456789";
    u32 olen = 10;
    // "ab" is written only where it fits before the length: 0 and 7 (7 + 2 = 9) are written, 8 (8
    // + 2 = 10) is not, and 0xFFFFFFFF + 2 would truncate to 1 in 32 bits yet is skipped too.
    EXPECT_TRUE(overwrite_at_offsets(reinterpret_cast<u8*>(&o[0]), &olen, v("ab"),
                                     {0, 7, 8, 0xFFFFFFFFull}));
    EXPECT_EQ(o, "ab23456ab9");  // 8 + 2 reaches the end; a far offset never wraps into range
    EXPECT_FALSE(overwrite_at_offsets(reinterpret_cast<u8*>(&o[0]), &olen, {}, {0}));
}

std::string temp_path(const char* tag)
{
    // The process id keeps concurrent test runs from sharing a file.
    return testing::TempDir() + "binsift_replace_" + tag + std::to_string(getpid());
}

TEST(Replace, WholeFile)
{
    const std::string p = temp_path("a");
    {
        // Scoped so the stream is flushed and closed before the file is rewritten.
        std::ofstream os(p, std::ios::binary);
        os << "line1\r\nline2\r\n";
    }
    EXPECT_TRUE(replace_all_bytes_in_file(p, v("\r\n"), v("\n")));
    std::ifstream in(p, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line1\nline2\n");
    EXPECT_TRUE(replace_all_bytes_in_file(p, v("zz"), v("y")));  // nothing matched: untouched, true
    // A missing file gives false.
    EXPECT_FALSE(replace_all_bytes_in_file(p + ".missing", v("a"), v("b")));
    std::remove(p.c_str());
}

TEST(Replace, WholeFileSizeLimit)
{
    const std::string p = temp_path("big");
    // 0x10000000 bytes is 256 MiB; the second size is one byte more.
    for (const u64 size : {u64(0x10000000), u64(0x10000001)}) {
        { std::ofstream os(p, std::ios::binary | std::ios::trunc); }
        // Extends the empty file to the size with zero bytes.
        ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(size)), 0);
        // A 256 MiB file of zeros proceeds (nothing matches: true); one byte more is refused.
        EXPECT_EQ(replace_all_bytes_in_file(p, v("zz"), v("y")), size == 0x10000000) << size;
    }
    std::remove(p.c_str());
}

}  // namespace
