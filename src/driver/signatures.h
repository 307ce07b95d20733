// The signature file: its text format, loading it into the three signature sets, and the piece builder it shares.
#pragma once
#include "base/types.h"
#include "driver/extended_pattern.h"

#include <string>
#include <vector>

// Largest signature file read (256 MiB).
constexpr u64 max_peid_file_size = 0x10000000;

// Builds the pieces of one pattern from literal bytes and one-byte wildcards given left to right:
// wildcards pending before a literal byte close the pending piece (a skip-only piece when no bytes
// are pending); at the end pending bytes become a piece that keeps the pending wildcards as its skip,
// and wildcards with no bytes before them are dropped.
class pattern_piece_builder {
public:
    std::vector<u8> pending;
    u64 wildcards = 0;

    void add_byte(extended_pattern& pattern, u8 value);
    void add_wildcards(u64 count) { wildcards += count; }
    // Closes the pending piece and starts again empty.
    void finish(extended_pattern& pattern);
};

// The signature file's hexadecimal token as one byte: optional leading blanks and "0x", then hex
// digits up to the first other character (none: 0); the number's low 8 bits.
u8 peid_token_byte(const std::string& token);

// Parses signature-file text into `out` (emptied first). Without keep_all only the ep_only = true
// signatures are taken. 1 when at least one pattern was taken, else 0.
int parse_peid_text(const u8* text, u32 length, bool keep_all, std::vector<extended_pattern>& out);

// Reads and parses the file named by `path` and appends each pattern to the set of its kind.
// Without append the three sets are emptied first. 1 when the file was read and a pattern taken.
int load_peid_file(std::vector<extended_pattern>& ep_only, std::vector<extended_pattern>& not_ep_only,
                   std::vector<extended_pattern>& unmarked, const std::string& path, bool keep_all, bool append);

// Reads and parses the file into one vector, without sorting by kind.
int load_peid_list(const std::string& path, std::vector<extended_pattern>& out, bool keep_all);
int load_peid_list_default(const char* path, std::vector<extended_pattern>& out);
