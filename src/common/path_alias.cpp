// Path aliases of -alias (whole paths) and -aliaspath (path prefixes).
#include "common/path_alias.h"

#include "common/cmd_params.h"
#include "nv/nv_string_case.h"

const std::string& apply_path_alias(const cmd_params& params, std::string& out, const std::string& path)
{
    out.clear();
    if (params.aliases.empty() && params.alias_paths.empty()) return path;
    std::string key(path);
    string_to_lower(key);
    const auto whole = params.aliases.find(key);
    if (whole != params.aliases.end()) {
        out = whole->second;
        return out;
    }
    if (path.empty()) return path;
    // From the last key down, so of two prefixes sharing a start the longer one is tried first.
    for (auto it = params.alias_paths.rbegin(); it != params.alias_paths.rend(); ++it) {
        if (it->first.size() >= key.size()) continue;
        const size_t q = key.find(it->first);
        if (q == std::string::npos) continue;
        out = it->second + path.substr(q + it->first.size());
        return out;
    }
    return path;
}
