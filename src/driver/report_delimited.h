// Delimited report of one scanned file: a header row, then one row per file (or per extracted string).
#pragma once
#include <ostream>

class metadata;
class user_params;

// Writes the header row while it is pending and the file's row or rows, and returns 1; 0 (nothing
// written) when the file is rated below -rating. Without -csv, -csvl2t or -bodyfile the text
// report is written instead.
int output_csv_report(metadata& record, std::ostream& out, user_params& params);
