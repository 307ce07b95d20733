// Narrow/wide glue: UTF-8 conversions of C strings and lists, and option lookups over wide argument lists.
#include "nv/nv_wide_args.h"

#include "nv/nv_string_basic.h"
#include "nv/nv_string_join.h"
#include "nv/nv_text_args.h"
#include "nv/unicode.h"

namespace {

// Position of the first element equal to name ignoring case, or -1.
i32 find_option(const char* name, const std::vector<std::wstring>& args)
{
    // A null name, or one that converts to an empty string (empty or invalid UTF-8), never
    // matches.
    if (!name) return -1;
    const std::wstring wide = utf8_to_wide(name);
    if (wide.empty()) return -1;
    // The index bound keeps every returned position representable as an i32.
    for (size_t i = 0; i < args.size() && i < 0x7FFFFFFF; ++i) {
        // The comparison runs on copies, so args itself is not touched by the lookup.
        std::wstring a = wide, b = args[i];
        if (equal_nocase_w(a, b)) return static_cast<i32>(i);
    }
    return -1;
}

}  // namespace

std::string& wcstr_to_utf8(const wchar_t* text, std::string& out)
{
    // out is cleared first, so a null text leaves an empty string in out.
    out.clear();
    if (text) out = wide_to_utf8(text);
    return out;
}

std::string wcstr_to_string(const wchar_t* text)
{
    std::string out;
    // Returns a copy of the local string that wcstr_to_utf8 filled.
    return wcstr_to_utf8(text, out);
}

bool argv_to_wstrings(std::vector<std::wstring>& out, i32 argc, const char** argv)
{
    // out is appended to, not cleared. A null argv adds nothing, and a null entry adds an empty
    // string so positions stay aligned with argv.
    for (i32 i = 0; argv && i < argc; ++i) out.push_back(argv[i] ? utf8_to_wide(argv[i]) : std::wstring());
    return !out.empty();
}

void strings_to_wstrings(std::vector<std::wstring>& out, const std::vector<std::string>& in)
{
    out.clear();
    for (const std::string& s : in) out.push_back(utf8_to_wide(s));
}

void wstrings_from_strings(const std::vector<std::string>& in, std::vector<std::wstring>& out)
{
    strings_to_wstrings(out, in);
}

void wstrings_to_strings(std::vector<std::string>& out, const std::vector<std::wstring>& in)
{
    out.clear();
    for (const std::wstring& s : in) out.push_back(wide_to_utf8(s));
}

void strings_from_wstrings(const std::vector<std::wstring>& in, std::vector<std::string>& out)
{
    wstrings_to_strings(out, in);
}

bool wcstrs_to_strings(std::vector<std::string>& out, i32 n, const wchar_t** list)
{
    // Appends like argv_to_wstrings. A null list adds nothing, and the result is true if out held
    // entries before.
    for (i32 i = 0; list && i < n; ++i) out.push_back(wcstr_to_string(list[i]));
    return !out.empty();
}

bool take_option_w(const char* name, std::vector<std::wstring>& args, bool keep)
{
    const i32 at = find_option(name, args);
    if (at < 0) return false;
    // With keep set, the option is only detected and args stays as it was.
    if (!keep) erase_argument_w(at, args);
    return true;
}

bool take_option_value_w(const char* name, std::wstring& value, std::vector<std::wstring>& args)
{
    const i32 at = find_option(name, args);
    if (at < 0 || static_cast<size_t>(at) + 1 >= args.size()) return false;
    value = args[at + 1];
    // The name and its value are erased together, so later elements shift down by two.
    args.erase(args.begin() + at, args.begin() + at + 2);
    return true;
}

bool take_option_two_values_w(const char* name, std::wstring& value1, std::wstring& value2,
                              std::vector<std::wstring>& args)
{
    const i32 at = find_option(name, args);
    if (at < 0 || static_cast<size_t>(at) + 2 >= args.size()) return false;
    value1 = args[at + 1];
    value2 = args[at + 2];
    // The name and both values are erased together, so later elements shift down by three.
    args.erase(args.begin() + at, args.begin() + at + 3);
    return true;
}

bool contains_nocase_w(const char* name, const std::vector<std::wstring>& list, bool skip_first)
{
    if (!name) return false;
    std::wstring wanted = utf8_to_wide(name);
    wstring_to_lower(wanted);
    // skip_first starts the search at index 1, leaving element 0 out of the comparison.
    for (size_t i = skip_first ? 1 : 0; i < list.size(); ++i) {
        // Lowering is done on a copy, so list keeps its original case.
        std::wstring item = list[i];
        if (wstring_to_lower(item) == wanted) return true;
    }
    return false;
}

bool find_packed_option_w(u64 packed, std::vector<std::wstring>& args, bool keep)
{
    // The packed constant is turned into a UTF-8 name and then handled exactly as take_option_w.
    return take_option_w(unpack_option_name(packed).c_str(), args, keep);
}

bool has_vmdk_option(const std::vector<std::wstring>& args)
{
    (void)args;
    return false;
}

bool take_prefixed_argument_w(const char* prefix, std::wstring& value, std::vector<std::wstring>& args)
{
    if (!prefix) return false;
    const std::wstring wide = utf8_to_wide(prefix);
    for (size_t i = 0; i < args.size() && i < 0x7FFFFFFF; ++i) {
        // An element counts only when the case-insensitive hit sits at its very start. A hit later
        // in the element is passed over.
        if (wcsstr_nocase(args[i].c_str(), wide.c_str()) == args[i].c_str()) {
            value = args[i];
            // The element is copied into value before erasing, and the return value comes from
            // erase_argument_w.
            return erase_argument_w(static_cast<i32>(i), args);
        }
    }
    return false;
}
