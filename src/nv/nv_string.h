// String utilities: trimming, case, comparison, lines, splitting, joining, search and replace.
#pragma once
#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_edit.h"
#include "nv/nv_string_join.h"
#include "nv/nv_string_lines.h"
