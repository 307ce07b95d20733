// GUIDs read from text, MAC, EUI-64 and IPv4 address texts, C array text and device instance names.
#pragma once
#include "base/types.h"
#include "nv/nv_utf16.h"

#include <string>
#include <vector>

// The dashed form: 8, 4, 4, 4 and 12 hex digits, any single separators, no braces. A text shorter than 22
// characters gives false with the GUID untouched; otherwise the GUID is zeroed and every group that reads
// is stored (a group that does not read leaves it and the groups after it zero) and the result is true.
bool parse_guid_text(const std::string& text, GUID* guid);
// The same as 16 bytes in the GUID's stored order.
bool parse_guid_text_bytes(const std::string& text, std::vector<u8>& out);
// 32 plain hex digits; any other length leaves the GUID untouched. The caller's text gains blanks after
// digits 8, 12 and 16.
void parse_guid_hex32(GUID* guid, std::string& text);

// n = 8 or 6: lower-case hex bytes joined by ':'; n = 4: dotted decimal. Other n: "" and false.
bool bytes_to_address_text(const u8* bytes, i32 n, std::string& out);
// The first octet is the most significant byte.
bool ipv4_to_text(u32 address, std::string& out);
bool ipv4_to_wtext(u32 address, std::wstring& out);
// "const byte NAME[] = {0x01, 0xab};"
bool bytes_to_c_array(const char* name, const std::vector<u8>& bytes, std::string& out);

// The instance element of a device path (elements split by '#', the one after the element holding
// pid_, rev_ or prod_) or the last element of a '/' or '\' path; an empty sep on entry is chosen from the
// text and returned. short_name drops a short "&n" suffix.
bool parse_device_instance(std::string& name, std::string& short_name, std::string& sep, const std::string& text);
