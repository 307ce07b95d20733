// Printable-string extraction and text found inside printable runs.
#include "nv/nv_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Lists of extracted strings, compared whole, so order matters.
typedef std::vector<std::string> strs;
typedef std::vector<u64> offs;

const u8* b(const std::string& s) { return reinterpret_cast<const u8*>(s.data()); }

// Widens ASCII text to UTF-16 little-endian by putting a zero byte after each character.
std::string utf16(const std::string& ascii)
{
    std::string s;
    for (char c : ascii) {
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

// One row of the ASCII table: the minimum run length, whether TAB, LF and CR are accepted, whether
// leading punctuation is skipped, and the strings and start offsets expected.
struct ascii_case {
    const char* name;
    std::string buf;
    i32 min;
    bool allow_ctl, skip_punct;
    strs want;
    offs want_off;
};

TEST(ExtractAscii, Table)
{
    // Offsets count from the buffer start and point at the first kept byte, after any skipped
    // blanks or punctuation: "  hello" yields offset 2.
    const ascii_case cases[] = {
        {"leading blanks, NUL break", std::string("  hello\0world", 13), 4, false, true, {"hello", "world"}, {2, 8}},
        {"punctuation skipped, slash kept", "--/usr", 1, false, true, {"/usr"}, {2}},
        {"punctuation kept without skip", "--/usr", 1, false, false, {"--/usr"}, {0}},
        {"bracket and brace start a run", std::string("[abc]\x01{def}", 11), 1, false, true, {"[abc]", "{def}"}, {0, 6}},
        {"minimum 0 gives no empty string", std::string("\x01\x02 \x03", 4), 0, false, true, {}, {}},
        {"negative minimum keeps short runs", std::string("a\x01", 2), -3, false, true, {"a"}, {0}},
        {"line ends alone are no content", "\r\n\r\n", 1, true, true, {}, {}},
        {"TAB counts as content and starts a run", "\tab", 1, true, true, {"\tab"}, {0}},
        {"controls break without allow_ctl", "ab\ncd", 2, false, true, {"ab", "cd"}, {0, 3}},
        {"short run dropped, final run kept", std::string("abc\x01wxyz", 8), 4, false, true, {"wxyz"}, {4}},
        {"high bytes break runs", "ab\xe9\xff" "cdef", 2, false, true, {"ab", "cdef"}, {0, 4}},
    };
    for (const auto& c : cases) {
        // Preset entries must be gone afterwards, so each call replaces its outputs.
        strs s{"stale"};
        offs o{99};
        EXPECT_TRUE(extract_ascii_strings(b(c.buf), static_cast<i32>(c.buf.size()), c.min, s, o, c.allow_ctl,
                                          c.skip_punct))
            << c.name;
        EXPECT_EQ(s, c.want) << c.name;
        EXPECT_EQ(o, c.want_off) << c.name;
    }
}

TEST(ExtractAscii, RefusalsStillEmptyOutputs)
{
    strs s{"stale"};
    offs o{1};
    // A null buffer is refused and both outputs are emptied.
    EXPECT_FALSE(extract_ascii_strings(nullptr, 5, 1, s, o, false, true));
    EXPECT_TRUE(s.empty() && o.empty());
    s = {"stale"};
    // Zero and negative lengths are refused the same way.
    EXPECT_FALSE(extract_ascii_strings(b("abc"), 0, 1, s, o, false, true));
    EXPECT_FALSE(extract_ascii_strings(b("abc"), -1, 1, s, o, false, true));
    EXPECT_TRUE(s.empty());
    s = {"stale"};
    // A length with the top bit set is refused by the UTF-16 form.
    EXPECT_FALSE(extract_unicode_strings(b("abc"), 0x80000000u, 1, s, o, false, true));
    EXPECT_TRUE(s.empty());

    // The _at forms leave the outputs alone when refused, and append on request.
    s = {"keep"};
    o = {7};
    EXPECT_FALSE(extract_ascii_strings_at(nullptr, 3, 1, s, o, 0, false, false));
    EXPECT_EQ(s, strs{"keep"});
    // Appends: "hi there" starts at 2 after the blanks, plus the base 100 gives 102; with minimum
    // 0 the run is still kept.
    EXPECT_TRUE(extract_ascii_strings_at(b("  hi there"), 10, 0, s, o, 100, true, false));
    EXPECT_EQ(s, (strs{"keep", "hi there"}));
    EXPECT_EQ(o, (offs{7, 102}));
    // The earlier entries are dropped here, and a run of two line ends is kept although line ends
    // alone give nothing in the plain table.
    EXPECT_TRUE(extract_ascii_strings_at(b("\n\n"), 2, 2, s, o, 0, false, true));  // no content flag here
    EXPECT_EQ(s, strs{"\n\n"});
}

TEST(ExtractUnicode, Table)
{
    const struct {
        const char* name;
        std::string buf;
        i32 min;
        bool allow_ctl;
        strs want;
        offs want_off;
    } cases[] = {
        {"resynchronises after a stray byte", std::string("A\0B\0\x01" "C\0D\0", 9), 2, false, {"AB", "CD"}, {0, 5}},
        {"leading blank dropped", utf16("  hi"), 2, false, {"hi"}, {4}},
        {"minimum 0 gives no empty string", std::string("\x01\x02\x03\x04", 4), 0, false, {}, {}},
        {"control units kept with allow_ctl", utf16("\r\n"), 1, true, {"\r\n"}, {0}},
        {"odd trailing byte ignored", utf16("abc") + "x", 3, false, {"abc"}, {0}},
        {"run too short", utf16("ab") + std::string("\x05\x05", 2) + utf16("cdef"), 3, false, {"cdef"}, {6}},
    };
    // Offsets are in bytes: in the first case 0x01 at byte 4 breaks the run and the scan moves one
    // byte, so "C" is found at the odd offset 5; in "  hi" the two blank units take four bytes, so
    // "hi" starts at 4.
    for (const auto& c : cases) {
        strs s{"stale"};
        offs o{99};
        EXPECT_TRUE(extract_unicode_strings(b(c.buf), static_cast<u32>(c.buf.size()), c.min, s, o, c.allow_ctl, true))
            << c.name;
        EXPECT_EQ(s, c.want) << c.name;
        EXPECT_EQ(o, c.want_off) << c.name;
    }
    strs s{"x"};
    offs o{1};
    const std::string t = utf16("--abcd");
    // Appends after "x"; the run starts at byte 0, so its offset is just the base 0x1000.
    EXPECT_TRUE(extract_unicode_strings_at(b(t), static_cast<u32>(t.size()), 4, s, o, 0x1000, true, false));
    EXPECT_EQ(s, (strs{"x", "--abcd"}));  // no punctuation skipping in the _at form
    EXPECT_EQ(o, (offs{1, 0x1000}));
}

TEST(TextInRuns, AsciiAndUtf16)
{
    offs o;
    const std::string h = utf16("HeLLo");
    // The match ignores case: "eLL" begins at unit 1, byte 2, plus the base 100 gives 102.
    EXPECT_TRUE(find_text_in_utf16_runs("ell", b(h), h.size(), o, 100, false));
    EXPECT_EQ(o, offs{102});

    const std::string a = std::string("xx ABab\x01" "ab", 10);
    // Case is ignored and a control byte only splits runs: "AB" at 3, "ab" at 5 and "ab" at 8 all
    // match, and the earlier 102 is discarded.
    EXPECT_TRUE(find_text_in_ascii_runs("Ab", b(a), a.size(), o, 0, false));
    EXPECT_EQ(o, (offs{3, 5, 8}));
    // Matches do not overlap: "aa" at 0 and 2, plus the base 10.
    EXPECT_TRUE(find_text_in_ascii_runs("aa", b("aaaa"), 4, o, 10, false));
    EXPECT_EQ(o, (offs{10, 12}));  // no overlap
    // No match gives false and an empty output; an empty needle is refused.
    EXPECT_FALSE(find_text_in_ascii_runs("zz", b("aaaa"), 4, o, 0, false));
    EXPECT_TRUE(o.empty());
    EXPECT_FALSE(find_text_in_ascii_runs("", b("aaaa"), 4, o, 0, false));
    EXPECT_TRUE(find_text_in_utf16_runs("zz", b(h), h.size(), o, 0, false));  // accepted arguments
    EXPECT_FALSE(find_text_in_utf16_runs("zz", nullptr, 4, o, 0, false));
}

}  // namespace

namespace {

// Straight byte-at-a-time readings of the extraction rules, to check the block-wise scanners against.
bool ref_punct(u8 c) { return (c >= 32 && c <= 46) || (c >= 58 && c <= 64) || (c >= 92 && c <= 96) || c >= 124; }
// The byte rule both scanners are checked against: 32 to 126, plus TAB, LF and CR when controls
// are allowed.
bool ref_accept(u8 c, bool ctl) { return (c >= 32 && c <= 126) || (ctl && (c == 9 || c == 10 || c == 13)); }

// Builds runs of accepted bytes; before a run starts, spaces and, if skip is set, the punctuation
// ranges above are dropped. A run is kept only if it reaches min and holds a byte other than LF,
// CR or space, and its offset is the breaking position minus its length.
void ref_ascii(const std::string& buf, i32 min, bool ctl, bool skip, strs& s, offs& o)
{
    std::string run;
    bool started = false, content = false;
    auto brk = [&](size_t at) {
        if (static_cast<i32>(run.size()) >= min && content) {
            s.push_back(run);
            o.push_back(at - run.size());
        }
        run.clear();
        started = content = false;
    };
    for (size_t i = 0; i < buf.size(); ++i) {
        const u8 c = static_cast<u8>(buf[i]);
        if (!ref_accept(c, ctl)) {
            brk(i);
            continue;
        }
        if (!started && (c == 32 || (skip && ref_punct(c)))) continue;
        run.push_back(static_cast<char>(c));
        started = true;
        if (c != 10 && c != 13 && c != 32) content = true;
    }
    brk(buf.size());
}

// A unit is accepted when its high byte is zero and its low byte passes ref_accept; an unaccepted
// position moves one byte, not two, so units at odd offsets are found. There is no content test
// here, but an empty run is never kept, so a minimum of 0 or less yields no empty strings.
void ref_utf16(const std::string& buf, i32 min, bool ctl, bool skip, strs& s, offs& o)
{
    std::string run;
    size_t i = 0;
    auto keep = [&]() {
        if (!run.empty() && static_cast<i32>(run.size()) >= min) {
            s.push_back(run);
            // i is the first byte after the run, so the run starts 2 * length bytes earlier.
            o.push_back(i - 2 * run.size());
        }
        run.clear();
    };
    // The size check keeps size() - 1 from wrapping on an empty buffer; a lone trailing byte never
    // forms a unit.
    while (buf.size() >= 2 && i < buf.size() - 1) {
        const u8 c = static_cast<u8>(buf[i]);
        if (buf[i + 1] == 0 && ref_accept(c, ctl)) {
            if (run.empty() && (c == 32 || (skip && ref_punct(c)))) {
                i += 2;
                continue;
            }
            run.push_back(static_cast<char>(c));
            i += 2;
        } else {
            keep();
            ++i;
        }
    }
    keep();
}

TEST(ExtractStrings, BlockScannersAgreeWithByteRules)
{
    // A fixed seed and a linear congruential step make every round repeat exactly; the top 16 bits
    // are returned.
    u32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 400; ++round) {
        const size_t len = 1 + next() % 300;
        std::string buf(len, '\0');
        // mix 0 gives no letters, 20% bytes from the tricky set and 80% random bytes; mix 3 gives
        // 60% letters.
        const u32 mix = next() % 4;  // from mostly binary to mostly text
        for (auto& ch : buf) {
            const u32 k = next() % 10;
            if (k < mix * 2) ch = static_cast<char>('a' + next() % 26);
            else if (k < mix * 2 + 2) ch = "\t\n\r -/[{\0"[next() % 9];
            else ch = static_cast<char>(next() % 256);
        }
        // The minimum ranges from -1 to 10, so zero and negative minimums are covered.
        const i32 min = static_cast<i32>(next() % 12) - 1;
        const bool ctl = next() & 1, skip = next() & 1;
        strs want_s, got_s;
        offs want_o, got_o;
        ref_ascii(buf, min, ctl, skip, want_s, want_o);
        // got_s and got_o are fresh each round; the UTF-16 call below reuses them without
        // clearing, relying on it replacing them.
        extract_ascii_strings(b(buf), static_cast<i32>(len), min, got_s, got_o, ctl, skip);
        ASSERT_EQ(got_s, want_s) << "ascii round " << round;
        ASSERT_EQ(got_o, want_o) << "ascii round " << round;
        want_s.clear();
        want_o.clear();
        ref_utf16(buf, min, ctl, skip, want_s, want_o);
        extract_unicode_strings(b(buf), static_cast<u32>(len), min, got_s, got_o, ctl, skip);
        ASSERT_EQ(got_s, want_s) << "utf16 round " << round;
        ASSERT_EQ(got_o, want_o) << "utf16 round " << round;

        // Counted piece by piece, cut anywhere (empty pieces too), the strings are those of one scan.
        extract_unicode_strings(b(buf), static_cast<u32>(len), min, got_s, got_o, false, false);
        // However the buffer is cut, the counter must reach the count of one full scan with
        // controls and punctuation skipping off.
        utf16_string_counter counter(min);
        for (size_t at = 0; at < len;) {
            // Pieces are either tiny (0 to 6 bytes) or large (0 to 149), clipped to what remains;
            // a piece of 0 adds nothing and the loop draws again.
            const size_t piece = std::min<size_t>(len - at, next() % 2 ? next() % 7 : next() % 150);
            counter.add(b(buf) + at, piece);
            at += piece;
        }
        ASSERT_EQ(got_s.size(), counter.finish()) << "utf16 count round " << round;
    }
}

}  // namespace
