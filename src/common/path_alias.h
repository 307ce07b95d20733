// Path aliases of -alias (whole paths) and -aliaspath (path prefixes).
#pragma once
#include <string>

class cmd_params;

// The aliased path in out, or path itself when no alias applies (out is then empty).
const std::string& apply_path_alias(const cmd_params& params, std::string& out, const std::string& path);
