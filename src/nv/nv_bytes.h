// Byte vectors, length-prefixed string writers, base-128 variable-length integers and GUID values.
#pragma once
#include "base/types.h"
#include "nv/nv_utf16.h"

#include <string>
#include <vector>

// Building and filling byte vectors. A null source or a count below 1 gives an empty vector (the count is
// wide enough to take both signed and unsigned 32-bit callers).
std::vector<u8> to_byte_vector(const void* data, i64 n);
std::vector<u8> copy_byte_vector(const std::vector<u8>& v);
std::vector<u8> zero_byte_vector(u32 n);
// These leave v empty when the bytes cannot be allocated (or n is not positive).
void assign_bytes(std::vector<u8>& v, const u8* data, i32 n);
void assign_bytes32(std::vector<u8>& v, const u8* data);
void assign_bytes20(std::vector<u8>& v, const u8* data);
void assign_bytes16(std::vector<u8>& v, const u8* data);
void zero_bytes32(std::vector<u8>& v);
void zero_bytes20(std::vector<u8>& v);
void zero_bytes16(std::vector<u8>& v);
void zero_bytes(std::vector<u8>& v, i32 n);
std::vector<u8>& string_to_byte_vector(std::vector<u8>& v, const std::string& s);

bool byte_vectors_equal(const std::vector<u8>& a, const std::vector<u8>& b);
// c is taken as a byte value (its low 8 bits).
i32 remove_byte_count(std::vector<u8>& v, i32 c);
void remove_byte(std::vector<u8>& v, u8 c);
bool trim_trailing_zero_bytes(std::vector<u8>& v);

// Length prefix: one byte below 0x80, else two bytes big-endian with the top bit set; 32767 at most.
// Read back with read_prefixed_string / read_prefixed_string_list. A length the prefix cannot state is
// refused with nothing written (v is still emptied unless append).
const u32 prefixed_length_max = 0x7FFF;
bool append_prefixed_string(std::vector<u8>& v, const std::string& s, bool append);
bool append_prefixed_string_list(std::vector<u8>& v, const std::vector<std::string>& list, bool append);

// Base-128 integers of up to nine bytes: bit 7 of the first eight says another byte follows, a ninth byte
// gives 8 bits and ends the number, and len ends it whatever the flag said.
bool decode_varint_le(u64* out, const u8* data, i32 len);
bool decode_varint_be(u64* out, const u8* data, i32 len);

// GUID values; a null source copies as 16 zero bytes.
void copy_guid(GUID* dst, const GUID* src);
void guid_assign(GUID* dst, const GUID* src);
void guid_clear(GUID* g);
void guid_zero(GUID* g);
// Two nulls are equal; a null and a GUID are not.
bool guid_equal(const GUID* a, const GUID* b);
bool guid_not_equal(const GUID* a, const GUID* b);
