// What the main loop calls of the per-file scan and the reports: the record, the scan and the report entry.
#pragma once
#include <ostream>
#include <string>

class metadata;
class user_params;

// The run's one per-file record. main holds it only through these calls, so it needs no layout.
metadata* create_metadata();
void destroy_metadata(metadata* record);
void clear_metadata(metadata& record);

// 1 when the file named by params.file_path was analysed as a PE or NE file, else 0.
int scan_file(metadata& record, user_params& params);
// 1 when the file's report was written to out; 0 when it was rated below -rating.
int output_text_report(metadata& record, std::ostream& out, user_params& params);
// The event-template definition export of one file; true when a resource was written.
bool export_event_templates(std::string path, std::ostream& out, bool definitions, user_params& params);
// A COFF library archive's listing (summary or verbose) into out.
void output_library_archive(const std::string& path, bool summary, std::ostream& out);
