// Byte lists, hex strings, hex dump columns, addresses, GUIDs and wildcard byte patterns read from text.
#pragma once
#include "base/types.h"

#include <string>
#include <vector>

// Hex bytes split at the first of blank, comma, colon or dash the text holds; a piece may carry an "0x"
// ("x" and what follows it is read). Only the low 8 bits of a piece are kept.
bool parse_hex_byte_list(const std::string& text, std::vector<u8>& out);
// Two hex digits a byte, no separators; an odd last digit is a byte of its own.
bool parse_hex_string(const std::string& text, std::vector<u8>& out);
// Two characters a byte with no checks: a pair reads its leading hex digits (none: 0).
std::vector<u8>& hex_text_to_bytes(std::vector<u8>& out, const std::string& text);
// The hex column of a dump, placed by the first line: from after its first run of two blanks to the next
// one (past a middle gap after eight bytes, as hex dumps split their lines).
bool parse_hex_dump_text(std::vector<u8>& out, const std::string& text);

// Numbers split at '.', ':' or '-', one byte each (low 8 bits). Colon and dash forms are hex; dotted pieces
// are hex when any of them holds a-f.
// Texts of 81 characters or more are refused.
bool parse_byte_address(const char* text, std::vector<u8>& out);
bool parse_byte_address_fixed(const char* text, u8* out, i32 count);
bool parse_byte_address_w(const wchar_t* text, u8* out, u32 count);
// Four numbers of 0 to 255, the first in the top byte; swap reverses the byte order of the result.
bool parse_ipv4_text(const char* text, u32* out, bool swap);
// Colon groups of 16 bits, "::" expanded in the caller's text; as many bytes as the text has groups.
bool parse_ipv6_text(std::string& text, std::vector<u8>& out);
// A dashed GUID (stored order), 32 hex digits or 16 blank-separated hex bytes (text order); any other
// text leaves out untouched.
void parse_guid_or_hex16(u8 out[16], const std::string& text);

// Whitespace-separated tokens appended as wildcard-pattern units: "hh" a byte, "??" any byte, "*n" a skip
// of up to n (hex) bytes before the next literal. Trailing wildcards are dropped; a skip followed by a
// wildcard is refused. out is changed only on success.
bool parse_byte_pattern(const std::string& text, std::vector<u16>& out);
// Tokens of at most two hex digits appended as bytes, "??" as FF FF; out is changed only on success.
bool parse_byte_pattern8(const std::string& text, std::vector<u8>& out);
