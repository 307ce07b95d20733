// Fuzzes output rows and the row writer: arbitrary cells (type, flags, value, bytes, text) under varied options.
#include "common/cmd_params.h"
#include "base/le_reader.h"
#include "common/output_row.h"
#include "common/row_writer.h"
#include "nv/nv_time.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Reads the input front to back; every read past the end gives zeros.
struct cursor {
    bin::le_reader r;
    u64 at = 0;
    // Each read advances the position by its width even past the end, so later reads stay past the
    // end and return zeros.
    u8 byte() { return r.u8_or(at++); }
    u32 word() { u32 v = r.u32_or(at); at += 4; return v; }
    u64 quad() { u64 v = r.u64_or(at); at += 8; return v; }
    std::string text()
    {
        // A text is 0 to 23 characters long by its length byte, and is shorter when the input ends
        // first.
        const u64 n = byte() % 24;
        std::string s;
        for (u64 i = 0; i < n && r.has(at, 1); ++i) s += static_cast<char>(byte());
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    cursor in{bin::le_reader(data, size)};
    // The parameters are static and reused across inputs, so they are cleared and the date-time
    // format compiled again on each run.
    static cmd_params params;
    params.clear();
    compile_datetime_format(params.datetime_spec, params.date_format, params.time_format, false);
    // Bits 0 to 5 set one flag each, bit 6 switches the separator to a comma, and bit 7 adds one
    // column past the header count.
    const u8 options = in.byte();
    params.no_whitespace = options & 1;
    params.time_column_blank = (options >> 1) & 1;
    params.hex_numbers = (options >> 2) & 1;
    params.csv_output = (options >> 3) & 1;
    params.multiline_output = (options >> 4) & 1;
    params.capture_on = (options >> 5) & 1;
    if (options & 0x40) params.separator = ",";

    // Between 1 and 12 header columns, each with a text, two values taken from one shape byte
    // (modulo 40 and modulo 33) and a word.
    const i32 cols = 1 + in.byte() % 12;
    for (i32 i = 0; i < cols; ++i) {
        const u8 shape = in.byte();
        params.header_cells.emplace_back(in.text(), shape % 40, shape % 33, in.word());
    }

    // The row has as many columns as the header, or one more when bit 7 of the options is set; the
    // next byte's low bit decides quoting.
    output_row row(cols + (options >> 7), false, (in.byte() & 1) ? CF_QUOTE : 0);
    std::vector<nv_variant_lite> templates = params.header_cells;
    // Cells are set until the input runs out; each pass reads at least seven bytes, so the loop
    // always ends.
    while (in.r.has(in.at, 1)) {
        // The column runs from -1 to cols, so both an index before the first column and one past
        // the last are tried; with cols = 3 the byte modulo 5 minus one gives -1 to 3.
        const i32 col = in.byte() % (cols + 2) - 1;
        const u8 setter = in.byte();
        const i32 type = in.byte() % 34;
        const u32 flags = in.word();
        // The setter byte modulo 8 picks one of eight setters, the value 7 reaching the template
        // setter.
        switch (setter % 8) {
        case 0: row.set_value(col, in.quad(), type, flags); break;
        case 1: row.set_string(col, in.text(), type, flags); break;
        case 2: {
            const std::string t = in.text();
            row.set_buffer(col, reinterpret_cast<const u8*>(t.data()), static_cast<i32>(t.size()), type, flags);
            break;
        }
        case 3: {
            std::ostringstream s;
            s << in.text();
            row.set_text(col, s, type, flags);
            break;
        }
        case 4: {
            const u64 bits = in.quad();
            double d = 0;
            static_assert(sizeof d == sizeof bits, "double is 8 bytes");
            // The eight bytes are copied into a double as they stand, so NaNs, infinities and
            // subnormals reach the setter.
            std::memcpy(&d, &bits, sizeof d);
            row.set_double(col, type, flags, d);
            break;
        }
        case 5: row.set_number_list(col, {in.quad(), in.quad()}, type, flags); break;
        // Bit 3 of the setter byte chooses between the compiled date-time spec and a null pointer.
        case 6: row.set_time_text(col, in.quad(), type, flags, (setter & 8) ? &params.datetime_spec : nullptr); break;
        default: row.set_from_template(col, in.text(), templates, &params.datetime_spec); break;
        }
    }
    std::ostringstream out;
    write_row(out, row, params);
    write_row(out, row, params);  // again, from the cells the first write changed
    write_multiline_row(out, row, params);
    return 0;
}
