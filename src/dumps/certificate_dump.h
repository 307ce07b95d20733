// Dump of the certificate table: each attribute certificate's header fields and its bytes as a hex view.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>

// size: bytes of the table; offset: file offset of its first byte. Leaves the stream in hexadecimal
// with '0' fill.
std::ostream& output_certificate_entries(std::ostream& out, const WIN_CERTIFICATE* data, u32 size, u32 offset);
std::ostream& output_certificate_table(const WIN_CERTIFICATE* data, u32 size, std::ostream& out, u32 offset);
