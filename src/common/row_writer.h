// Row writer: output rows as delimited lines under a header line, or as labelled lines, by cell type and options.
#pragma once
#include "common/cmd_params.h"
#include "common/nv_variant_lite.h"
#include "common/output_row.h"
#include "base/types.h"

#include <ostream>
#include <string>
#include <vector>

// Scratch record of the capture hook: cells are posted to it by their capture selector.
class generic_hdr {
public:
    u64 field1 = 0;
    u64 field2 = 0;
    u64 field3 = 0;
    u64 field4 = 0;
    u64 field5 = 0;
    std::string text1;
    std::string text2;

    generic_hdr() = default;
    ~generic_hdr() = default;

    // Selector (low byte) 1, 2, 4, 8, 16 take the number; 32 and 64 the text; others nothing.
    void set_field(u32 selector, u64 number, const std::string& text);
};

// Writes one row in the current form (delimited, or labelled once multiline output is on); the
// header line or the labels are prepared first while the header is pending. The writer may change
// cells of the row (separator replacement, line-break marks, blank zero cells) and the header cells.
void write_row(std::ostream& out, output_row& row, cmd_params& params);
// Switches the labelled form on for the rest of the run, then writes the row.
void write_multiline_row(std::ostream& out, output_row& row, cmd_params& params);
// Writes the header line from the header cells of params and clears the pending mark.
void write_header_row(std::ostream& out, cmd_params& params);
// The same header line from explicit arguments, always written with its line end.
void write_header_cells(std::ostream& out, const std::vector<nv_variant_lite>& cells, const std::string& separator,
                        bool time_column_blank, bool no_whitespace);
// write_row for every valid row, in order.
void write_rows(std::ostream& out, std::vector<output_row>& rows, cmd_params& params);

// The compiled date and time format of params (the defaults when none was compiled), without
// the fraction of a second when no_fraction is set.
nv::datetime_format_spec report_datetime_spec(const cmd_params& params, bool no_fraction);

// Forms taking the options by pointer; a null pointer writes nothing.
void write_row(std::ostream& out, output_row& row, cmd_params* params);
void write_header_row(std::ostream& out, cmd_params* params);
