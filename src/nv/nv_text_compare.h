// Null-safe text order, optionally blind to the case of ASCII letters.
#pragma once
#include "base/types.h"

// strcmp-style order giving -1, 0 or 1; a null text sorts before any text and two nulls are equal. With
// nocase the texts compare as if lower-cased.
i32 compare_text(const char* a, const char* b, bool nocase);
i32 compare_text_w(const wchar_t* a, const wchar_t* b, bool nocase);
