// Markup work on whole files: element and text removal, script stripping and HTML to a light wiki-like text.
#pragma once
#include "base/types.h"

// A file starting with the UTF-16LE byte-order mark is worked on as UTF-16 (the mark is kept).
bool remove_tag_elements_in_file(const char* in_path, const char* out_path, const char* tag);
// Output: the same file with in_place, else out_path, else standard output. The result is whether the input read.
bool strip_script_elements_in_file(const char* path, const char* out_path, bool in_place);
// Rewrites the file only when something was removed; the result is whether that rewrite opened.
bool remove_text_in_file(const char* path, const char* text, bool nocase);
// Writes the converted items and then every item once more unchanged; always false.
bool html_file_to_text(const char* in_path, const char* out_path);
