// Light operations on XML and HTML fragments: tags with offsets, attribute values, element texts and element removal.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

// A tag with its angle brackets and the position just after its '<'.
class markup_tag {
public:
    std::string text;
    u64 offset = 0;

    markup_tag() = default;
    markup_tag(std::string t, u64 o) : text(std::move(t)), offset(o) {}
    void clear()
    {
        text.clear();
        offset = 0;
    }
};

// Appends to out; a '>' outside a tag gives an entry with empty text and offset 0.
bool extract_tags(const u8* buf, i32 len, std::vector<markup_tag>& out);
// An XML declaration at the start, possibly after comments and line feeds.
bool looks_like_xml(const u8* buf, u32 len);
// The texts below are read up to len characters or their terminating NUL, whichever comes first.
bool attribute_value(const char* text, i32 len, const char* name, std::string& out);
// n counts from 1; every attribute before the n-th must have a double-quoted value.
bool nth_attribute(const char* tag, i32 len, i32 n, std::string& name, std::string& value);
// The text between the first "<tag...>" and the first "</tag>" after it.
bool element_text(const char* text, i32 len, const char* tag, std::string& out);
// After the first `after` (when given), from one character past the start of `open` to the next `close`.
bool text_between_markers(const char* text, const char* after, const char* open, const char* close,
                          std::string& out);
// Removes every element of the tag (names compared ignoring case) in place; *size becomes the new length.
bool remove_tag_elements(u8* buf, u32* size, const char* tag);
// The UTF-16LE form; *size in bytes. An element runs from its open tag through its close tag.
bool remove_tag_elements_w(u16* buf, u32* size, const wchar_t* tag);
