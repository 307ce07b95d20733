// MACB letter contexts: NTFS-style times grouped by instant per source, and the MFT-style delimited timeline.
#pragma once
#include "base/types.h"
#include "timeline/timeline_writers.h"

#include <map>
#include <ostream>
#include <set>
#include <string>

// Sources (columns) of the letters: 1 standard information, 2 long file name, 3 short 8.3 name.
constexpr u32 MACB_SI = 1;
constexpr u32 MACB_FNAME = 2;
constexpr u32 MACB_FNAME83 = 3;

// What happened at one instant: four letters per source ('m', 'a', 'c', 'b' in their places or
// '.'), and the names seen then.
class macb_context {
public:
    std::string si_letters, fname_letters, fname83_letters;
    u8 si_set = 0, fname_set = 0, fname83_set = 0;
    std::set<std::string> long_names;
    std::set<std::string> short_names;
    std::string path;    // folder written in the path column
    std::string stream;  // appended to long names as ":" + stream

    macb_context() { clear(); }
    void clear();
    void clear_macb_flags();

    void mark_m(u32 column) { mark(column, 0, 'm'); }
    void mark_a(u32 column) { mark(column, 1, 'a'); }
    void mark_c(u32 column) { mark(column, 2, 'c'); }
    void mark_b(u32 column) { mark(column, 3, 'b'); }
    void mark_si_m() { mark_m(MACB_SI); }
    void mark_si_a() { mark_a(MACB_SI); }
    void mark_si_c() { mark_c(MACB_SI); }
    void mark_si_b() { mark_b(MACB_SI); }
    void mark_fname_m() { mark_m(MACB_FNAME); }
    void mark_fname_a() { mark_a(MACB_FNAME); }
    void mark_fname_c() { mark_c(MACB_FNAME); }
    void mark_fname_b() { mark_b(MACB_FNAME); }
    void mark_fname83_m() { mark_m(MACB_FNAME83); }
    void mark_fname83_a() { mark_a(MACB_FNAME83); }
    void mark_fname83_c() { mark_c(MACB_FNAME83); }
    void mark_fname83_b() { mark_b(MACB_FNAME83); }

private:
    void mark(u32 column, size_t position, char letter);
};

typedef std::map<u64, macb_context> macb_context_map;

// "si:[....]; fn:[....]; fn8.3[....]" for the sources that have letters (fn and fn8.3 only when asked).
void write_macb_letters(const macb_context& context, std::ostream& os, bool end_line, bool with_fname83,
                        bool with_fname);
// Marks each non-zero time's letter in the column under its instant, adding the name (a long or a
// short one) to the instant's names.
void add_macb_context_times(macb_context_map& map, u32 column, u64 m, u64 a, u64 c, u64 b, const wchar_t* name,
                            bool short_name);
// Writes the header once (as header cells of the record's options), then one row per name and
// instant through the options' row writer; 1.
i32 write_mft_timeline_rows(bool& header_pending, std::ostream& os, const macb_context_map& map,
                            l2t_record& record);
