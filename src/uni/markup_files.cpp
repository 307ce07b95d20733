// Markup work on whole files: element and text removal, script stripping and HTML to a light wiki-like text.
#include "uni/markup_files.h"

#include "nv/nv_html.h"
#include "nv/nv_markup.h"
#include "nv/nv_string_case.h"
#include "uni/fileio.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Passed as the read limit, so whole files are read.
const u32 no_limit = 0xFFFFFFFF;

bool write_bytes(const char* path, const void* data, u64 length)
{
    // The file is created or truncated. The result says only whether it opened, not whether the
    // write succeeded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    if (length) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    return true;
}

// True when s begins with prefix; a shorter s compares unequal.
bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// The heading level after a prefix, never more than the tag is long, so a crafted number costs no more than its text.
u64 heading_level(const std::string& tag, size_t from)
{
    u64 level = 0;
    for (size_t i = from; i < tag.size() && tag[i] >= '0' && tag[i] <= '9' && level <= tag.size(); ++i) {
        level = level * 10 + static_cast<u64>(tag[i] - '0');
    }
    // Example: "<h2>" gives 2. "<h12>" gives 5, the tag's length. "<hr/>" gives 0, because no
    // digit follows.
    return level < tag.size() ? level : tag.size();
}

}  // namespace

bool remove_tag_elements_in_file(const char* in_path, const char* out_path, const char* tag)
{
    if (!in_path || !tag) return false;
    std::vector<u8> bytes;
    if (!uni::read_file_bytes(bytes, in_path, no_limit)) return false;
    u32 size = static_cast<u32>(bytes.size());
    // With the UTF-16LE mark, the bytes are worked on as 16-bit units.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::wstring wide_tag;
        // Each tag byte becomes one wide unit, so an ASCII tag is widened exactly.
        for (const char* p = tag; *p; ++p) wide_tag.push_back(static_cast<wchar_t>(static_cast<u8>(*p)));
        // One unit more than half the size leaves room for an odd last byte.
        std::vector<u16> units(size / 2 + 1);
        std::memcpy(units.data(), bytes.data(), size);
        remove_tag_elements_w(units.data(), &size, wide_tag.c_str());
        std::memcpy(bytes.data(), units.data(), size);
    } else {
        remove_tag_elements(bytes.data(), &size, tag);
    }
    // Without out_path, the input file is overwritten.
    return write_bytes(out_path ? out_path : in_path, bytes.data(), size);
}

bool strip_script_elements_in_file(const char* path, const char* out_path, bool in_place)
{
    if (!path) return false;
    std::vector<u8> bytes;
    if (!uni::read_file_bytes(bytes, path, no_limit)) return false;
    u32 size = static_cast<u32>(bytes.size());
    remove_tag_elements(bytes.data(), &size, "script");
    // When nothing was removed, nothing is written anywhere.
    if (size == bytes.size()) return true;
    const char* target = in_place ? path : out_path;
    // Without a target, or when the target cannot be opened, the result goes to standard output.
    if (!target || !write_bytes(target, bytes.data(), size)) {
        std::fwrite(bytes.data(), 1, size, stdout);
        std::fflush(stdout);
    }
    return true;
}

bool remove_text_in_file(const char* path, const char* text, bool nocase)
{
    if (!path || !text) return false;
    std::vector<u8> bytes;
    if (!uni::read_file_bytes(bytes, path, no_limit)) return false;
    u32 len = static_cast<u32>(bytes.size());
    char* buf = new char[len];
    std::memcpy(buf, bytes.data(), len);
    bool written = false;
    // remove_all_text gets the buffer's address and the length, and the length it leaves is what
    // gets written. The file is rewritten only when the length changed.
    if (remove_all_text(&buf, &len, text, nocase) && len != bytes.size()) written = write_bytes(path, buf, len);
    delete[] buf;
    return written;
}

bool html_file_to_text(const char* in_path, const char* out_path)
{
    if (!in_path || !out_path) return false;
    // The output is opened and truncated before the input is read, so a failed read still leaves
    // it empty.
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    std::vector<u8> bytes;
    if (!uni::read_file_bytes(bytes, in_path, no_limit)) return false;
    std::vector<std::string> items;
    split_html(reinterpret_cast<const char*>(bytes.data()), static_cast<u32>(bytes.size()), items, false);
    normalize_tags(items);
    bool numbered = false;
    i32 counter = 0;
    for (const std::string& item : items) {
        // Items are tags and the text between them. An item without '<' is plain text and is
        // copied as it stands.
        if (item.find('<') == std::string::npos) {
            out << item;
        } else if (starts_with(item, "<h")) {
            // Opening and closing heading tags both become as many '=' as their level, so <h2> and
            // </h2> each give "==".
            out << std::string(heading_level(item, 2), '=');
        } else if (starts_with(item, "</h")) {
            out << std::string(heading_level(item, 3), '=');
        } else if (starts_with(item, "<pre")) {
            out << "[%";
        } else if (starts_with(item, "<p")) {
            out << "\n";
        } else if (starts_with(item, "<br/>")) {
            out << "// ";
        } else if (starts_with(item, "<blockquote")) {
            out << "[\"";
        } else if (starts_with(item, "</blockquote")) {
            out << "\"]";
        } else if (starts_with(item, "</pre")) {
            out << "%]";
        } else if (starts_with(item, "<i>") || starts_with(item, "<strong>") || starts_with(item, "</i>") ||
                   starts_with(item, "</strong>")) {
            out << "*";
        } else if (starts_with(item, "<b>") || starts_with(item, "</b>")) {
            out << "_";
        } else if (starts_with(item, "<sup") || starts_with(item, "</sup")) {
            out << "^";
        } else if (starts_with(item, "<sub") || starts_with(item, "</sub")) {
            out << "~";
        } else if (starts_with(item, "<code") || starts_with(item, "</code")) {
            out << "%";
        } else if (starts_with(item, "<img ")) {
            std::string src, alt;
            const i32 n = static_cast<i32>(item.size());
            // An image becomes [src, alt], each part only when its attribute is found.
            out << "[";
            if (attribute_value(item.c_str(), n, "src", src)) out << src;
            if (attribute_value(item.c_str(), n, "alt", alt)) out << ", " << alt;
            out << "]";
        } else if (starts_with(item, "<ul")) {
            numbered = false;
        } else if (starts_with(item, "<ol")) {
            // An ordered list restarts numbering, so its first item is "1. ". An unordered list
            // switches items back to '*' markers. Tags not listed here write nothing.
            numbered = true;
            counter = 0;
        } else if (starts_with(item, "<li")) {
            if (numbered) {
                out << ++counter << ". ";
            } else {
                out << "*";
            }
        }
    }
    for (const std::string& item : items) out << item;
    return false;
}
