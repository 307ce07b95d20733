// Shell-item property stores: typed values, property-key and class names, SFGAO text, dump lines.
#pragma once
#include "base/types.h"
#include "common/cell_pack.h"
#include "dumps/debug_field_lines.h"
#include "nv/nv_utf16.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

// One known property id of a property set, with its names; compared by pid alone.
class windows_propid {
public:
    u32 pid = 0;
    u32 type_flags = 0;  // bit 0 label A, bit 1 label B, bit 2 flag_4, bit 3 hide value, bit 4 FILETIME, bit 5 flag_32
    std::string name1, name2, name3;  // name2 may be prefix "_" name

    windows_propid() = default;
    windows_propid(u32 pid_, const char* n1, const char* n2, const char* n3, u32 flags);
    virtual ~windows_propid() = default;
    windows_propid(const windows_propid&) = default;
    windows_propid& operator=(const windows_propid&) = default;
    virtual bool operator==(const windows_propid& other) const { return pid == other.pid; }
    virtual bool operator<(const windows_propid& other) const { return pid < other.pid; }
};

namespace lnk {

// One property as read from a store, with what the key lookup found.
class shellitem_property {
public:
    std::string value_text;
    std::string text2;
    u64 value = 0;    // a FILETIME, the bits of an OLE date, or another number
    u32 vartype = 0;  // 7 = VT_DATE
    u64 offset = 0;
    u64 size = 0;
    std::vector<u8> raw;
    u8 key_found = 0;
    GUID fmtid{};
    u32 pid = 0;
    u8 pid_found = 0, flag_b = 0, flag_32 = 0, hide_value = 0, flag_a = 0, flag_4 = 0, is_filetime = 0,
       show_as_date_or_hex = 0, flag_spare = 0, storage_set = 0;
    u32 type_flags = 0;
    std::string name1, name2, name3;
    std::vector<u64> numbers;
    std::string text3, text4;
};

}  // namespace lnk

// The position a property-value read advances by every byte it consumes.
struct property_read_cursor {
    u64 position = 0;
};

// One typed value of OLE type `vartype` (VT_VECTOR allowed) from `size` bytes; out cleared first.
// Nothing is read past `size`; counts and lengths are checked against it before anything is kept.
bool read_property_value(property_value& out, property_read_cursor& cursor, const u8* data, u32 size, u32 vartype);
bool is_known_vartype(u32 vartype);

// "{CLSID_" + name + "}" for a known class; otherwise the GUID text and false.
bool clsid_name(std::string& out, const GUID* clsid);
std::string clsid_name_text(const GUID* clsid);

bool lookup_property_key(lnk::shellitem_property& property, const GUID* fmtid, u32 pid);
bool resolve_property_key(lnk::shellitem_property& property);

void write_property_line(const lnk::shellitem_property& property, std::ostream& out, const std::string& separator,
                         bool end_line, bool pad_names);
// Every property of the store to the sink, in map order or (by_offset) by offset.
void dump_property_store(dump_sink& sink, const std::map<std::string, lnk::shellitem_property>& store,
                         bool by_offset);

// The names of the set SFGAO_* attribute bits joined by "; ".
std::string sfgao_text(u64 attributes);
