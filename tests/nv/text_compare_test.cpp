// Null-safe, optionally case-blind text order in both character widths.
#include "nv/nv_text_compare.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareText, OrderNullsAndCase)
{
    const struct {
        const char* a;
        const char* b;
        bool nocase;
        i32 sign;
    } cases[] = {
        {nullptr, nullptr, false, 0},
        {nullptr, "", false, -1},
        {"", nullptr, true, 1},
        {"ABC", "abc", true, 0},
        {"ABC", "abc", false, -1},
        {"abc", "abd", true, -1},
        {"ab", "abc", false, -1},
        {"KERNEL32.DLL", "kernel32.dll", true, 0},
        {"\xE9", "a", false, 1},  // bytes compare unsigned
        {"[", "a", false, -1},    // '[' lies between 'Z' and 'a': folding decides the order
        {"[", "A", true, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_text(c.a, c.b, c.nocase), c.sign) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        std::wstring wa, wb;
        if (c.a) for (const char* p = c.a; *p; ++p) wa += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        if (c.b) for (const char* p = c.b; *p; ++p) wb += static_cast<wchar_t>(static_cast<unsigned char>(*p));
        EXPECT_EQ(compare_text_w(c.a ? wa.c_str() : nullptr, c.b ? wb.c_str() : nullptr, c.nocase), c.sign);
    }
    EXPECT_EQ(compare_text_w(L"\x3A9x", L"\x3A9X", true), 0);
    EXPECT_EQ(compare_text_w(L"\x3A9", L"\x3C9", true), -1);  // only ASCII letters fold
}

}  // namespace
