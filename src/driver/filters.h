// Name filters and the time window: parsing -filter lists and matching paths against them.
#pragma once
#include "common/cmd_params.h"
#include "nv/file_stats.h"
#include "nv/name_filter.h"
#include "base/types.h"

#include <string>
#include <vector>

// A list of names with '*' wildcards, split at ',' when it holds one, else at '|'.
// The list replaces `out`; true when it holds at least one record.
bool parse_filter_list(std::vector<filename_filter>& out, const std::string& list);
bool parse_filter_list_with_prefix(std::vector<filename_filter>& out, const std::string& list,
                                   const std::string& prefix);

// True when `path` passes the time window (tested only when `stats` is given and a bound is set)
// and, when there are filters, one of them. `sig_open_failed` becomes 1 when a signature record
// could not open the file.
bool match_filename_filters(const cmd_params& params, u8& sig_open_failed, const std::wstring& path,
                            const std::vector<filename_filter>& filters, file_stats* stats, bool split_stream);

// UTF-8 form used for listed paths. An empty path fails. The time window applies whenever a bound
// is set and `stats` is given, also without filters, so -cmd_start_time/-cmd_stop_time narrow every list.
bool match_filename_filters_narrow(const cmd_params& params, u8& sig_open_failed, const std::string& path,
                                   const std::vector<filename_filter>& filters, file_stats* stats,
                                   bool split_stream);

// With the process-wide default record: filters only, no time window.
bool match_filename_filters_default(u8& sig_open_failed, const std::wstring& path,
                                    const std::vector<filename_filter>& filters, bool split_stream);

bool match_filename_filters_dir(const cmd_params& params, u8& sig_open_failed, const std::wstring& dir,
                                const std::wstring& name, const std::vector<filename_filter>& filters,
                                file_stats* stats, bool split_stream);

bool signature_filter_indices(std::vector<u32>& out, const std::vector<filename_filter>& filters);

// Wide splitting helpers of the filter family.
bool split_wstring(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& out, bool trim,
                   bool keep_empty);
bool split_wstring_plain(const std::wstring& text, wchar_t delimiter, std::vector<std::wstring>& out);
bool split_wide_multistring(const std::vector<u16>& units, std::vector<std::wstring>& out);
bool split_byte_multistring(const std::vector<u8>& bytes, std::vector<std::wstring>& out);
