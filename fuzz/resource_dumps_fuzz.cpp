// Fuzz target over the resource readers: version nodes and map, dialogs, string tables, bitmaps, MUI, property values, packed cells.
#include "common/cell_pack.h"
#include "dumps/dialog_dump.h"
#include "dumps/property_store.h"
#include "dumps/resource_data_dumps.h"
#include "dumps/version_dump.h"

#include <cstring>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x100000) return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<u8> bytes(data, data + size);
    const u8* p = bytes.data();
    const u32 n = static_cast<u32>(size);
    const u16* units = reinterpret_cast<const u16*>(p);
    std::ostringstream raw, keys;

    output_version_info(units, n, raw, keys, 0x1000);
    std::map<std::string, string_offset_size> map;
    get_version_info_map(map, units, static_cast<i32>(n), 0x1000);
    string_offset_size record;
    parse_version_string_node(record, units, n, 0);
    output_version_string_file_info(units, n, raw, keys, 0);
    u32 offset = 0;
    std::wostringstream wide;
    output_version_node_w(wide, units, n, offset);

    output_dialog_template(p, static_cast<i32>(n), raw, 0);
    output_string_table(p, static_cast<i32>(n), raw, 0, 7);
    output_bitmap_header(p, static_cast<i32>(n), raw, 0);
    output_mui_config(p, static_cast<i32>(n), raw, 0);

    if (size >= 2) {
        u16 vartype = 0;
        std::memcpy(&vartype, p, 2);
        property_value value;
        property_read_cursor cursor;
        read_property_value(value, cursor, p + 2, n - 2, vartype);
    }
    std::vector<nv_variant_lite> cells;
    unpack_cells(cells, bytes, false);
    std::vector<u8> packed;
    pack_cells(packed, cells, false);
    return 0;
}
