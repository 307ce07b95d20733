// A small HTML toolkit: text/tag item lists, tag normalising, escaping, token substitution, attributes and links.
#pragma once
#include "base/types.h"
#include "nv/nv_markup.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Items alternate between text runs and whole tags; text after the last tag is not returned. Inside <pre>,
// <script> and processing blocks ("<?", "<%") only a closing tag (or the block's "?>"/"%>") ends the raw text.
bool split_html(const char* text, u32 length, std::vector<std::string>& items, bool trim);
bool split_html_w(const u16* text, i32 byte_length, std::vector<std::wstring>& items);
// Tags lower-cased outside quotes, unquoted values put in double quotes, blanks collapsed.
bool normalize_tags(std::vector<std::string>& items);
bool normalize_tags_w(std::vector<std::wstring>& items);

// Each position takes the first token of `from` that matches there; CR and LF are copied, and with escape any
// other character outside 32..126 becomes "%xx".
bool substitute_tokens(const char* text, u32 length, const std::vector<std::string>& from,
                       const std::vector<std::string>& to, std::string& out, bool nocase, bool escape);
bool substitute_tokens_w(const wchar_t* text, u32 length, const std::vector<std::wstring>& from,
                         const std::vector<std::wstring>& to, std::wstring& out, bool nocase, bool escape);
std::string html_escape(const char* text);
std::string html_escape(const std::string& text);
std::wstring html_escape_w(const std::wstring& text);
// Entities for & < > " ' and "<br />" for each CR LF.
std::string text_to_html(const std::string& text);

// An unquoted value counts only when a blank or CR ends it inside the tag.
bool get_tag_attribute(const char* tag, u32 length, const char* name, std::string& value);
// The same scan, with where the value lies: from the '=' (offset from the item's offset) through its end.
bool tag_attribute_span(const markup_tag& tag, u64 length, const char* name, std::string& value, u64* offset,
                        u64* size);
template <typename Region>
bool tag_attribute_region(const markup_tag& tag, u64 length, const char* name, Region& region)
{
    std::string value;
    u64 offset = 0, size = 0;
    if (!tag_attribute_span(tag, length, name, value, &offset, &size)) return false;
    region.clear();
    region.name = value;
    region.offset = offset;
    region.size = size;
    return true;
}

typedef std::multimap<std::string, std::pair<u32, u32>> link_map;
// Each tag's href value, else its src value, with its offset and size.
bool extract_links(const u8* text, u32 length, link_map& links);
bool collect_src_values(const u8* text, u32 length, std::vector<std::string>& out);
bool collect_href_values(const u8* text, u32 length, std::vector<std::string>& out);
bool collect_link_values(const u8* text, u32 length, std::vector<std::string>& out);
