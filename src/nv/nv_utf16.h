// UTF-16 text buffers (lists, lines, counted strings), buffer-to-text conversions and GUID text.
#pragma once
#include "base/types.h"

#include <cstddef>
#include <string>
#include <vector>

// A GUID as Windows stores it: the three numbers little-endian, then eight bytes in text order.
struct GUID {
    u32 Data1;
    u16 Data2;
    u16 Data3;
    u8 Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes on disk");

// UTF-16 buffers are taken as `const void*` and read unit by unit with memcpy, so callers can pass file bytes
// at any alignment. A byte length of -1 means a text ended by a 0 unit and at most 500 units long; that form
// reads ahead without a bound, so bytes from a file must be passed with the length actually present.

// Lists and lines.
bool utf16_multistring_to_vector(std::vector<std::wstring>& out, const void* buf, u32 byte_len);
void utf16_multistring_to_vector_ex(const void* buf, std::vector<std::wstring>& out, i32 byte_len,
                                    bool stop_at_double_nul);
void wstrings_to_utf16_multistring(const std::vector<std::wstring>& list, std::vector<u8>& out);
i32 split_wide_text(const wchar_t* text, i32 n, wchar_t sep, std::vector<std::wstring>& out, u32* count, bool trim);
bool utf16_lines(const std::vector<u16>& text, std::vector<std::wstring>& out);
std::string& read_utf16_line(std::string& out, const u16** cursor, u32* remaining, bool continuation);
bool buffer_to_lines(std::vector<std::string>& out, const u8* buf, u32 len, bool trim, bool skip_empty);
const u16* to_utf16_crlf(std::vector<u16>& out, const char* text);
const u16* to_utf16_crlf(std::vector<u16>& out, const std::string& text);
const u16* to_utf16_crlf_w(std::vector<u16>& out, const wchar_t* text);
const u16* to_utf16_crlf_w(std::vector<u16>& out, const std::wstring& text);
bool trim_trailing_zero_units(std::vector<u16>& v);
i32 escape_units(std::vector<u16>& text, const std::wstring& chars);
bool find_after_w(u64* pos, const std::wstring& text, u64 from, const wchar_t* needle);

// A UTF-16 string with a byte length and a capacity, over its own or a borrowed buffer.
class _UNICODE_STRING_EX {
public:
    explicit _UNICODE_STRING_EX(u16 max_chars);
    // Wraps a caller's buffer: first unit set to 0, Length 0.
    _UNICODE_STRING_EX(u16* buffer, i32 max_bytes);
    // Wraps a caller's buffer as it is.
    _UNICODE_STRING_EX(u16* buffer, i32 length, i32 max_bytes);
    virtual ~_UNICODE_STRING_EX();
    _UNICODE_STRING_EX(const _UNICODE_STRING_EX&) = delete;
    _UNICODE_STRING_EX& operator=(const _UNICODE_STRING_EX&) = delete;

    void clear();
    _UNICODE_STRING_EX& append(const char* text);
    _UNICODE_STRING_EX& append(const wchar_t* text);

    u16 Length;
    u16 MaximumLength;
    u16* Buffer;
    bool owns;

private:
    template <typename Ch>
    _UNICODE_STRING_EX& append_units(const Ch* text);
};

// Single texts from UTF-16 buffers.
i32 utf16_to_wide(const void* text, std::wstring& out, i32 byte_length);
i32 utf16_to_utf8(const void* text, std::string& out, i32 byte_length, bool count_terminator);
void utf16_to_utf8_len(const void* text, std::string& out, u32* used, i32 byte_length);
std::string& utf16z_to_utf8(const void* text, std::string& out);
std::string utf16z_to_utf8(const void* text);
i32 split_path_utf16(const void* path, std::wstring& directory, std::wstring& name);
i32 utf16_list_to_wide(const void* buffer, std::vector<std::wstring>& out, i32 byte_length);
const u16* format_to_utf16(std::vector<u16>& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// GUID text: "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", lower case.
bool format_guid(std::string& out, const GUID* guid);
std::string guid_to_string(const GUID* guid);
std::string& guid_to_string(std::string& out, const GUID* guid);
bool guid_to_cstr(char* buffer, size_t capacity, const GUID* guid);
