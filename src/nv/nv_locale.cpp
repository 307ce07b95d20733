// Locale look-ups for time texts.
#include "nv/nv_locale.h"

#include <cstdlib>
#include <locale>

bool locale_exists(const char* name)
{
    if (!name) return false;
    try {
        // Building a locale from an unknown name throws, and the catch below turns that into
        // false.
        std::locale loc(name);
        (void)loc;
        return true;
    } catch (...) {
        return false;
    }
}

bool get_time_locale_name(std::string& name)
{
    name.clear();
    // "" names the environment's default locale, so success here leaves name empty.
    if (locale_exists("")) return true;
    for (const char* variable : {"LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        name = value;
        if (locale_exists(name.c_str())) return true;
    }
    name.clear();
    return false;
}
