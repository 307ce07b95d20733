// Texts of binary identifiers (GUID styles, SIDs, IPv6 addresses, NetBIOS names) and single-character UTF-8 forms.
#pragma once
#include "base/types.h"
#include "nv/nv_utf16.h"

#include <string>

// GUID texts: style 1 a C initialiser, 2 the bytes blank-separated, 3 the bytes as "0x.." list, else the dashed form.
bool guid_to_text_styled(std::string& out, GUID value, u32 style);
bool guid_initializer_text(std::string& out, const GUID* guid);
// The initialiser followed by ", " and the property number (a property key).
bool guid_pid_initializer_text(std::string& out, const GUID* guid, i32 pid);

// "S-rev-auth-sub-..." from a binary SID; the authority shown is its lowest byte.
bool sid_to_string(std::string& out, const u8* sid, u32 len);
// As sid_to_string, but len must be exactly the SID's own length.
bool sid_to_string_exact(std::string& out, const u8* sid, u32 len);
std::string sid_text(const u8* sid, u32 len);

// Groups in network order; the first run of zero groups is the one compressed.
bool ipv6_to_string(const u16* groups, i32 byte_len, std::string& out);

// 32 characters 'A'..'P', two per byte of the blank-padded name and its suffix; no NUL is written.
bool netbios_encode(const u8* name, i32 len, i32 suffix, u8 out[32]);
bool netbios_decode(const u8 encoded[32], std::string& name, u8* suffix);

bool is_hex_digit(i32 c);

// One 16-bit unit as UTF-8 (surrogate halves included, as they stand).
std::string utf8_of_unit(i32 code);
std::string latin1_char_to_utf8(char c);
std::string latin1_to_utf8(const char* text);
