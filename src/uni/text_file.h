// Text work on whole files: TAB expansion of a file into another.
#pragma once
#include "base/types.h"

bool expand_tabs_in_file(const char* in_path, const char* out_path, u32 tab_width, bool check_utf16);
