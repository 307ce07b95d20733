// Case-blind ASCII comparison of the names the image readers look up.
#pragma once
#include "base/types.h"

namespace pe_text {

// Equal ignoring ASCII case; a null text equals only another null text.
inline bool equal_nocase(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace pe_text
