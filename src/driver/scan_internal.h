// The scan's own entry points below scan_file: the whole-file pass and the signature-pass callbacks.
#pragma once
#include "base/types.h"

#include <string>

class metadata;
class user_params;
class cb_context;
class peid_callback_context;
class FILE_STATS;
class PE_FILE_UTIL;
namespace uni {
class fileio;
}

int scan_pe_file(metadata& record, std::string path, user_params& params);
// Reads the file once for everything that needs all of its bytes: the image object's statistics
// (`image`), checksum and section string counts (`pe`), and on request the digests and the extracted
// strings. A read that does not deliver the size the file had when `file` was opened gives "n/a"
// digests and a message naming `path`, never the digest of a part as the file's.
void whole_file_pass(metadata& record, uni::fileio& file, FILE_STATS* image, PE_FILE_UTIL* pe,
                     const user_params& params, const std::string& path);
// Feeds one window of the whole-file pass to the digests and the string extractors; always 0.
u32 hash_strings_callback(uni::fileio* file, cb_context* context, const u8* buffer, u32 length, u64 overlap,
                          u64 offset);
// Matches the signature sets that context->mode selects in one buffer at file offset `offset`;
// 0xFFFFFFFF for a null context, else 0.
u32 peid_match_callback(FILE_STATS* object, peid_callback_context* context, const u8* buffer, u32 length,
                        u64 overlap, u64 offset);
