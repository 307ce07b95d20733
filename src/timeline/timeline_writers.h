// Timeline writers: the 17-column log2timeline CSV (with optional file-system columns) and the mactime body file.
#pragma once
#include "base/types.h"
#include "common/cmd_params.h"
#include "nv/nv_time_types.h"
#include "timeline/macb.h"

#include <ostream>
#include <string>
#include <vector>

// One object of a body file; macb holds Unix seconds (kind 8).
class body_record {
public:
    std::string md5;  // empty is written as "0"
    std::string name;
    u64 inode = 0;
    std::string mode;
    u64 uid = 0, gid = 0, size = 0;
    macb_input macb;
    std::string timezone;
    u64 extra_value = 0;
    cmd_params* options = nullptr;

    body_record() { clear(); }
    void clear();
};

// One object of the log2timeline CSV with the column texts and the writer's settings.
class l2t_record {
public:
    macb_input macb;
    std::string timezone;
    std::string source, sourcetype, type, user, host, short_text, desc;
    u32 version = 2;
    std::string filename, inode, notes;
    std::string format;
    std::string extra;
    std::string date_pattern, time_pattern;
    nv::datetime_format_spec spec;
    std::string separator;
    char separator_char = ',';
    char replacement_char = ' ';
    u8 lower_case_macb = 0, blank_before_time = 0, no_whitespace = 0, base16 = 0, no_size_columns = 0,
       clusters_label = 0, header_info_column = 0, extracted_path_column = 0, pair_date_time = 0;
    u8 reserved_option = 0;
    u8 md5_column = 0, sha1_column = 0, sha1_column_2 = 0;
    std::string md5_text, sha1_text, sha1_text_2;
    u8 extended = 0;
    u32 ref_count = 0;
    std::string extension;
    u64 size_data = 0;
    u32 inode_seqnum = 0;
    u64 parent_inode = 0;
    u32 parent_seqnum = 0;
    std::string clusters;
    std::vector<u8> header_bytes;
    u8 header_as_strings = 0;
    std::string extracted_path;
    u64 lower = 0, upper = 0;  // window on the rows' values; off while lower is 0
    void* options_aux = nullptr;
    cmd_params* options = nullptr;

    l2t_record();
    virtual ~l2t_record() = default;
    void clear();
    void set_from_options(cmd_params* params);
    void set_inode(u64 value);
    // Fills the file-system columns; a null text leaves its field; the root marker
    // 0xFFFFFFFFFFFF as parent is written as record 5, sequence 0.
    void set_mft_fields(u32 refs, u64 parent, u32 parent_seq, u32 inode_seq, u64 data_size, const char* ext,
                        const char* cluster_text);
};

// A record that carries rows the caller built.
class l2t_prebuilt_record : public l2t_record {
public:
    macb_rows rows;
};

void output_body_header(std::ostream& os);
// Writes the header line once (while header_pending), then the record's line; 1.
i32 write_body_line(bool& header_pending, std::ostream& os, body_record& record);

void output_l2t_header(std::ostream& os, const std::string& separator, bool extended, bool paired);
// Writes the header once, then one line per row that macb_build_output gives for the record; 1.
i32 write_l2t_rows(bool& header_pending, std::ostream& os, l2t_record& record);
// The same layout from the record's own rows, each written only when enabled; 1.
i32 write_l2t_prebuilt_rows(bool& header_pending, std::ostream& os, l2t_prebuilt_record& record);
