// A settings record for a syslog destination (nothing is ever sent), and three small helpers.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>

class syslog_params {
public:
    syslog_params();
    virtual ~syslog_params();

    void clear();
    bool is_on() const { return on != 0; }
    i32 turn_off();
    // The sending side is not part of this program: these keep their place and do nothing.
    i32 open();
    i32 send(const std::string& line);
    i32 close();

    u8 on = 0;
    u8 second_flag = 0;
    u8 settings[7] = {};
    std::string text;
    u8 further_settings[40] = {};
};

bool is_nonzero(u64 value);
bool is_pe32plus_magic(const u16* value);
// "[" + the current UTC time with milliseconds + " UTC] : " + the file name of path + " "; nothing for null.
void write_log_prefix(std::ostream& out, const char* path);
