// Whether a named locale can be built, and which one time texts use.
#pragma once
#include <string>

bool locale_exists(const char* name);
// The environment's default locale gives an empty name; otherwise the first of LC_TIME and LANG that names a
// locale this system has. False when none does.
bool get_time_locale_name(std::string& name);
