// MACB records: the four standard times of an object with further change times, and the timeline rows built from them.
#pragma once
#include "base/types.h"
#include "nv/nv_time.h"

#include <map>
#include <string>
#include <vector>

// The times of one object: last modified, last access, metadata changed, created (M, A, C, B),
// as values of the timestamp kind `kind` (0 = absent), and further change times (FILETIME) with
// the texts their rows carry.
class macb_input {
public:
    u64 m = 0, a = 0, c = 0, b = 0;
    std::string m_label, a_label, c_label, b_label;
    std::string name;  // with no labels, annotations read name " [" flags "]"
    u32 kind = nv::TK_FILETIME;
    u64 tag = 0;  // copied into every row
    std::vector<u64> extra_times;
    std::vector<std::string> extra_text;      // the row's annotation
    std::vector<std::string> extra_source;    // the row's source column
    std::vector<std::string> extra_filename;  // the row's file-name column
    std::vector<u8> extra_used;               // 1 once a row has absorbed the time

    macb_input() { clear(); }
    void clear();
    void set_times(u64 m_value, u64 a_value, u64 c_value, u64 b_value, u32 value_kind);
    // Stores the four as Unix seconds (kind 8) from FILETIME, microseconds since 1601 or 1970,
    // Unix seconds or seconds since 2001; other kinds change nothing. A time before 1970 or out
    // of range becomes 0 (absent): Unix seconds here are unsigned.
    void set_times_as_unix(u64 m_value, u64 a_value, u64 c_value, u64 b_value, u32 value_kind);
    void set_default_labels();
    void set_labels(const std::string& m_text, const std::string& a_text, const std::string& c_text,
                    const std::string& b_text);
    // A time already listed gets the new texts joined to its own by "; " (each text only once).
    void add_extra_time(u64 filetime, const std::string& text, const std::string& source,
                        const std::string& filename);
};

// One timeline row.
class macb_output {
public:
    u32 kind = nv::TK_FILETIME;  // kind of value
    u64 value = 0;               // the row's time as given; its key in the row map
    nv::time time;
    std::string macb;  // four characters: M, A, C, B in their places or '.'
    std::string text;  // annotation
    u64 tag = 0;
    std::vector<std::string> labels;
    std::string source, filename, user, other, extra;  // empty: the writer's own
    u8 enabled = 0;  // rows of a prebuilt map are written only when set

    macb_output() { clear(); }
    void clear();
};

typedef std::multimap<u64, macb_output> macb_rows;

// Appends one row per distinct instant of the input's times (kind `value_kind`), with the further
// times that fall on them absorbed, and a "..C." row for each further time left; marks the
// further times used.
void macb_build_output(macb_rows& rows, macb_input& input, u32 value_kind);
