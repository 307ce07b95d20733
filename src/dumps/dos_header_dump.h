// Field-by-field dumps of the DOS header and the COFF file header.
#pragma once
#include "base/types.h"
#include "image/pe_structs.h"

#include <ostream>

// Every DOS header field one line; with a nonzero computed checksum the e_csum line shows it too.
std::ostream& output_dos_header_with_checksum(std::ostream& out, const IMAGE_DOS_HEADER& header,
                                              u16 computed_checksum);
std::ostream& output_dos_header(std::ostream& out, const IMAGE_DOS_HEADER& header);

// The COFF file header at file offset `offset`, one field per line with the machine and flag names.
std::ostream& output_file_header(std::ostream& out, const IMAGE_FILE_HEADER& header, u32 offset);
std::ostream& output_file_header(std::ostream& out, const IMAGE_FILE_HEADER& header);
