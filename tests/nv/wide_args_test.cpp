// Narrow/wide conversions of C strings and lists, and option lookups over wide argument lists.
#include "nv/nv_wide_args.h"

#include "nv/nv_string_join.h"

#include <gtest/gtest.h>

typedef std::vector<std::wstring> wlist_t;

TEST(WideGlue, Conversions)
{
    std::string out = "stale";
    // U+00E9 becomes two UTF-8 bytes and U+20AC three.
    EXPECT_EQ(wcstr_to_utf8(L"caf\u00e9 \u20ac", out), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(wcstr_to_utf8(nullptr, out), "");
    EXPECT_EQ(wcstr_to_string(L"x"), "x");

    // argc 3 counts the null entry as well.
    const char* argv[] = {"prog", "caf\xC3\xA9", nullptr};
    wlist_t w = {L"kept"};
    EXPECT_TRUE(argv_to_wstrings(w, 3, argv));
    // Results are appended after the existing element, and the null argument becomes an empty
    // string.
    EXPECT_EQ(w, (wlist_t{L"kept", L"prog", L"caf\u00e9", L""}));
    wlist_t none;
    // An argc of 0 returns false.
    EXPECT_FALSE(argv_to_wstrings(none, 0, argv));

    const std::vector<std::string> narrow = {"a", "\xE2\x82\xAC"};
    wlist_t wide = {L"stale"};
    // Unlike argv_to_wstrings, this replaces the old content.
    strings_to_wstrings(wide, narrow);
    EXPECT_EQ(wide, (wlist_t{L"a", L"\u20ac"}));
    // Same conversion with the arguments in the other order; the list conversions at 542 and 544
    // pair up the same way.
    wstrings_from_strings(narrow, wide);
    EXPECT_EQ(wide, (wlist_t{L"a", L"\u20ac"}));
    std::vector<std::string> back = {"stale"};
    wstrings_to_strings(back, wide);
    EXPECT_EQ(back, narrow);
    strings_from_wstrings(wide, back);
    EXPECT_EQ(back, narrow);

    const wchar_t* list[] = {L"a", nullptr, L"\u00e9"};
    back.clear();
    // A null pointer in the list becomes an empty string.
    EXPECT_TRUE(wcstrs_to_strings(back, 3, list));
    EXPECT_EQ(back, (std::vector<std::string>{"a", "", "\xC3\xA9"}));
}

TEST(WideOptions, TakeFindAndContain)
{
    wlist_t args = {L"x", L"-OUT", L"f.txt", L"y"};
    std::wstring value;
    // The name matches case-insensitively, and both the option and its value are removed.
    EXPECT_TRUE(take_option_value_w("-out", value, args));
    EXPECT_EQ(value, L"f.txt");
    EXPECT_EQ(args, (wlist_t{L"x", L"y"}));

    args = {L"x", L"-out"};
    // An option with no following value fails and leaves the list as it was.
    EXPECT_FALSE(take_option_value_w("-out", value, args));
    EXPECT_EQ(args, (wlist_t{L"x", L"-out"}));

    std::wstring v1, v2;
    args = {L"-pair", L"a"};
    // Two values are needed but only one follows, so nothing is taken.
    EXPECT_FALSE(take_option_two_values_w("-PAIR", v1, v2, args));
    EXPECT_EQ(args.size(), 2u);
    args = {L"-pair", L"a", L"b", L"c"};
    EXPECT_TRUE(take_option_two_values_w("-pair", v1, v2, args));
    EXPECT_EQ(v1 + L"," + v2, L"a,b");
    EXPECT_EQ(args, (wlist_t{L"c"}));

    args = {L"-Quiet", L"z"};
    // True only checks for the option; false also removes it.
    EXPECT_TRUE(take_option_w("-quiet", args, true));
    EXPECT_EQ(args.size(), 2u);
    EXPECT_TRUE(take_option_w("-quiet", args, false));
    EXPECT_EQ(args, (wlist_t{L"z"}));
    EXPECT_FALSE(take_option_w("-quiet", args, false));
    // A null name is refused.
    EXPECT_FALSE(take_option_w(nullptr, args, false));

    EXPECT_TRUE(erase_argument_w(0, args));
    EXPECT_FALSE(erase_argument_w(0, args));
    // An index past the end or a negative index returns false.
    EXPECT_FALSE(erase_argument_w(-1, args));

    // True skips the first element, so "prog" is not matched at 587.
    EXPECT_TRUE(contains_nocase_w("-A", {L"prog", L"-a"}, true));
    EXPECT_FALSE(contains_nocase_w("PROG", {L"prog", L"-a"}, true));
    EXPECT_TRUE(contains_nocase_w("PROG", {L"prog", L"-a"}, false));

    // The bytes a, b, then zeros from the most significant end name "-ab".
    const u64 packed = 0x6162000000000000ull;
    EXPECT_EQ(unpack_option_name(packed), "-ab");
    args = {L"-AB", L"x"};
    // The unpacked name matches case-insensitively and is removed.
    EXPECT_TRUE(find_packed_option_w(packed, args, false));
    EXPECT_EQ(args, (wlist_t{L"x"}));
    EXPECT_FALSE(has_vmdk_option({L"-vmdk"}));

    args = {L"x", L"/Prefix:abc", L"/prefix:def"};
    // The prefix matches case-insensitively; the value is the whole element, prefix included, and
    // only the first match is removed.
    EXPECT_TRUE(take_prefixed_argument_w("/PREFIX:", value, args));
    EXPECT_EQ(value, L"/Prefix:abc");
    EXPECT_EQ(args, (wlist_t{L"x", L"/prefix:def"}));
    value = L"untouched";
    EXPECT_FALSE(take_prefixed_argument_w("-none", value, args));
    EXPECT_EQ(value, L"untouched");
    // An element holding the prefix later on does not begin with it.
    args = {L"a/prefix:"};
    EXPECT_FALSE(take_prefixed_argument_w("/prefix:", value, args));
}
