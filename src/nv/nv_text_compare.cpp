// Null-safe text order, optionally blind to the case of ASCII letters.
#include "nv/nv_text_compare.h"

#include "nv/nv_string_basic.h"

namespace {

// Folding character by character gives the order of lower-cased copies without making them.
template <typename Unit, typename Ch>
i32 compare_units(const Ch* a, const Ch* b, bool nocase)
{
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        Unit x = static_cast<Unit>(*a), y = static_cast<Unit>(*b);
        if (nocase) {
            x = static_cast<Unit>(to_lower_char(static_cast<int>(x)));
            y = static_cast<Unit>(to_lower_char(static_cast<int>(y)));
        }
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

}  // namespace

i32 compare_text(const char* a, const char* b, bool nocase) { return compare_units<unsigned char>(a, b, nocase); }

i32 compare_text_w(const wchar_t* a, const wchar_t* b, bool nocase) { return compare_units<wchar_t>(a, b, nocase); }
