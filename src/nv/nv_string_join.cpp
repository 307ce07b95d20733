// Joining lists into text, argument vectors and option lookups, length-prefixed strings.
#include "nv/nv_string_join.h"

#include "nv/nv_string_basic.h"

#include <algorithm>

namespace {

template <typename S>
S& join_list(S& out, const std::vector<S>& items, const S& separator, bool skip_empty)
{
    out.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (skip_empty && items[i].empty()) continue;
        out += items[i];
        if (i + 1 < items.size() && !separator.empty()) out += separator;
    }
    // Skipping an item still leaves the separator written after the previous one. When skip_empty
    // is set, one trailing character equal to separator[0] is popped, so {"a","b",""} with ","
    // gives "a,b" and not "a,b,".
    if (skip_empty && !out.empty() && !separator.empty() && out.back() == separator[0]) out.pop_back();
    return out;
}

// Blank-separated non-empty items; `quote` decides which are wrapped in double quotes
// and strip_inner whether their own double quotes are dropped first.
template <typename S, typename Q>
void join_blank_separated(S& out, const std::vector<S>& items, Q quote, bool strip_inner)
{
    typedef typename S::value_type C;
    out.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        // The blank goes in for every kept item past index 0, so {"", "x"} yields " x";
        // join_quoted_list trims that afterwards.
        if (i > 0) out.push_back(static_cast<C>(' '));
        if (quote(i, items[i])) {
            // The item is copied so that stripping inner quotes never touches the caller's vector.
            S item = items[i];
            if (strip_inner) item.erase(std::remove(item.begin(), item.end(), static_cast<C>('"')), item.end());
            out.push_back(static_cast<C>('"'));
            out += item;
            out.push_back(static_cast<C>('"'));
        } else {
            out += items[i];
        }
    }
}

template <typename S>
bool has_blank(const S& s)
{
    // Only the space character counts, so an item containing just a tab is not quoted.
    return s.find(static_cast<typename S::value_type>(' ')) != S::npos;
}

// Finds the option at argv[1..] ignoring case; the index, or 0 when absent.
i32 find_option_w(const wchar_t* name, i32 argc, wchar_t** argv)
{
    // The scan starts at 1 because argv[0] is the program. Null entries are skipped, and the first
    // match wins.
    if (!name || !argv) return 0;
    for (i32 i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::wstring a(name), b(argv[i]);
        if (equal_nocase_w(a, b)) return i;
    }
    return 0;
}

// Takes the option and the n values after it out of the vector.
bool take_option_w(const wchar_t* name, std::wstring* const values[], i32 n, i32* argc, wchar_t** argv)
{
    if (!argc) return false;
    i32 i = find_option_w(name, *argc, argv);
    // The n values must be at indices i+1 to i+n, all below argc. For example, with argc 3 and the
    // option at 1, one value fits (2 < 3) but two do not (3 >= 3).
    if (i == 0 || i + n >= *argc) return false;
    // The values are copied before any erase, because erasing shifts later entries down over them.
    // A null entry becomes an empty string.
    for (i32 k = 0; k < n; ++k) *values[k] = argv[i + 1 + k] ? argv[i + 1 + k] : L"";
    // Each erase at index i pulls the next entry into i, so erasing n+1 times at the same index
    // removes the option and all its values.
    for (i32 k = 0; k <= n; ++k) erase_wargv_entry(i, argc, argv);
    return true;
}

template <typename T>
bool erase_entry(i32 index, i32* argc, T** argv)
{
    if (!argc || !argv || index < 0 || index >= *argc) return false;
    // Only pointers are shifted and nothing is freed. The last slot keeps its old pointer, but it
    // now lies past the new argc.
    for (i32 i = index; i + 1 < *argc; ++i) argv[i] = argv[i + 1];
    --*argc;
    return true;
}

// Reads a one- or two-byte length prefix; 0 when a two-byte prefix does not fit.
u32 read_prefix(const u8* buffer, u32 size, u32& value)
{
    // value is zeroed first so that every failing path leaves it 0. The return value is the number
    // of prefix bytes consumed.
    value = 0;
    if (!buffer || size == 0) return 0;
    if (buffer[0] < 0x80) {
        value = buffer[0];
        return 1;
    }
    if (size < 2) return 0;
    // For example, bytes 0x81 0x02 give (0x01 << 8) | 0x02 = 258, so two-byte prefixes cover 0 to
    // 0x7FFF.
    value = (static_cast<u32>(buffer[0] & 0x7F) << 8) | buffer[1];
    return 2;
}

}  // namespace

std::string& join_strings(std::string& out, const std::vector<std::string>& items, const std::string& separator,
                          bool skip_empty)
{
    return join_list(out, items, separator, skip_empty);
}

std::wstring& join_strings_w(std::wstring& out, const std::vector<std::wstring>& items, const std::wstring& separator,
                             bool skip_empty)
{
    return join_list(out, items, separator, skip_empty);
}

namespace {

// These overloads let the template pick the trim routine that matches its string type.
void trim_joined(std::string& s) { trim_string(s); }
void trim_joined(std::wstring& s) { trim_wstring(s); }

template <typename S, typename N>
bool join_quoted_list(S& out, N* count, const std::vector<S>& items, bool quote_values, bool strip_inner)
{
    out.clear();
    // count is the number of items given, empty ones included, and it is set even when the
    // function returns false.
    if (count) *count = static_cast<N>(items.size());
    if (items.empty()) return false;
    join_blank_separated(
        out, items,
        [quote_values](size_t i, const S& s) {
            // s[0] is safe because join_blank_separated skips empty items before asking. With
            // quote_values, {"prog","-o","out file","x"} gives prog -o "out file" "x": item 0 and
            // dash options stay bare, and items with a blank are always quoted.
            return has_blank(s) || (quote_values && i > 0 && s[0] != static_cast<typename S::value_type>('-'));
        },
        strip_inner);
    trim_joined(out);
    return true;
}

}  // namespace

bool join_quoted(std::string& out, i32* count, const std::vector<std::string>& items)
{
    // Only items containing a blank are quoted here, and their own double quotes are kept.
    return join_quoted_list(out, count, items, false, false);
}

bool join_quoted_w(std::wstring& out, i32* count, const std::vector<std::wstring>& items)
{
    return join_quoted_list(out, count, items, false, false);
}

bool join_command_line(std::string& out, u32* count, const std::vector<std::string>& args, bool quote_values)
{
    // In this form, the inner double quotes of each quoted item are removed so that they cannot
    // end the added quotes early.
    return join_quoted_list(out, count, args, quote_values, true);
}

void write_json_pairs(std::ostream& out, const std::vector<std::string>& keys, const std::vector<std::string>& values,
                      char separator)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out << separator << ' ';
        // Values are written as they stand. A key without a value gets "", and values beyond the
        // keys are ignored, so keys {a,b} with values {1} and ',' give "a":"1", "b":"".
        out << '"' << keys[i] << "\":\"" << (i < values.size() ? values[i] : std::string()) << '"';
    }
}

bool interleave_names_values(std::vector<std::string>& out, const std::vector<std::string>& names,
                             const std::vector<std::string>& values)
{
    out.clear();
    if (names.size() != values.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty name throws away everything collected so far, so the result is false.
        if (names[i].empty()) {
            out.clear();
            break;
        }
        out.push_back(names[i]);
        // Empty values are left out, so names {a,b} with values {"",x} give {a,b,x} rather than
        // strict pairs.
        if (!values[i].empty()) out.push_back(values[i]);
    }
    return !out.empty();
}

bool all_strings_empty(const std::vector<std::string>& items)
{
    // For an empty vector this is true, since all_of holds vacuously.
    return std::all_of(items.begin(), items.end(), [](const std::string& s) { return s.empty(); });
}

void named_lists::clear()
{
    name.clear();
    is_set = false;
    first.clear();
    second.clear();
}

i32 set_named_lists(named_lists& r, const std::string& name, const std::vector<std::string>& a,
                    const std::vector<std::string>& b)
{
    // When a is empty or the sizes differ, r is left exactly as it was, not cleared. The function
    // returns 0 in every case.
    if (!a.empty() && a.size() == b.size()) {
        r.name = name;
        r.first = a;
        r.second = b;
        r.is_set = true;
    }
    return 0;
}

bool argv_to_vector(std::vector<std::string>& out, u32 argc, const char* argv[])
{
    // The function appends without clearing out, and null entries become "". The result is true
    // when out holds anything, including earlier contents.
    if (argv)
        for (u32 i = 0; i < argc; ++i) out.push_back(argv[i] ? argv[i] : "");
    return !out.empty();
}

namespace {

template <typename S>
bool erase_list_entry(i32 index, std::vector<S>& args)
{
    if (index < 0 || static_cast<size_t>(index) >= args.size()) return false;
    args.erase(args.begin() + index);
    return true;
}

}  // namespace

bool erase_argument(i32 index, std::vector<std::string>& args) { return erase_list_entry(index, args); }
bool erase_argument_w(i32 index, std::vector<std::wstring>& args) { return erase_list_entry(index, args); }

std::string unpack_option_name(u64 packed_name)
{
    std::string name = "-";
    for (int shift = 56; shift >= 0; shift -= 8) {
        char c = static_cast<char>((packed_name >> shift) & 0xFF);
        // Bytes outside 'a' to 'z', such as zero padding, are skipped. For example,
        // 0x0000000000006F75 gives "-ou".
        if (c >= 'a' && c <= 'z') name += c;
    }
    return name;
}

bool erase_argv_entry(i32 index, i32* argc, char** argv) { return erase_entry(index, argc, argv); }
bool erase_wargv_entry(i32 index, i32* argc, wchar_t** argv) { return erase_entry(index, argc, argv); }

bool option_flag_w(const wchar_t* name, i32* argc, wchar_t** argv)
{
    // With no values, only the option itself is removed, and the result is true when it was found.
    return take_option_w(name, nullptr, 0, argc, argv);
}

bool option_value_w(const wchar_t* name, std::wstring& value, i32* argc, wchar_t** argv)
{
    // Only this form clears its output first; the multi-value forms keep the callers' old strings
    // when the option is missing.
    value.clear();
    std::wstring* const v[] = {&value};
    return take_option_w(name, v, 1, argc, argv);
}

bool option_values2_w(const wchar_t* name, std::wstring& first, std::wstring& second, i32* argc, wchar_t** argv)
{
    std::wstring* const v[] = {&first, &second};
    return take_option_w(name, v, 2, argc, argv);
}

bool option_values3_w(const wchar_t* name, std::wstring& first, std::wstring& second, std::wstring& third, i32* argc,
                      wchar_t** argv)
{
    std::wstring* const v[] = {&first, &second, &third};
    return take_option_w(name, v, 3, argc, argv);
}

bool option_values4_w(const wchar_t* name, std::wstring& first, std::wstring& second, std::wstring& third,
                      std::wstring& fourth, i32* argc, wchar_t** argv)
{
    std::wstring* const v[] = {&first, &second, &third, &fourth};
    return take_option_w(name, v, 4, argc, argv);
}

u32 read_prefixed_string(std::string& out, const u8* buffer, u32 size)
{
    out.clear();
    u32 len = 0;
    // The return value is the number of bytes consumed. It is 0 when no prefix can be read, the
    // prefix length alone when the string does not fit, and prefix plus length on success;
    // {0x03,'a','b','c'} gives "abc" and 4.
    u32 prefix = read_prefix(buffer, size, len);
    if (prefix == 0) return 0;
    u32 left = size - prefix;
    if (left == 0 || len > left) return prefix;
    out.assign(reinterpret_cast<const char*>(buffer + prefix), len);
    return prefix + len;
}

u32 read_prefixed_string_vec(std::string& out, const std::vector<u8>& buffer)
{
    out.clear();
    if (buffer.empty()) return 0;
    // Larger buffers are capped at the u32 maximum, so at most that many bytes are examined.
    u32 size = buffer.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(buffer.size());
    return read_prefixed_string(out, buffer.data(), size);
}

u32 read_prefixed_string_list(std::vector<std::string>& out, const u8* buffer, u32 size)
{
    out.clear();
    u32 count = 0;
    u32 prefix = read_prefix(buffer, size, count);
    if (prefix == 0) return 0;
    u32 left = size - prefix;
    // Every item needs at least its one-byte prefix, so the count is bounded by the bytes present.
    if (count == 0 || left == 0 || count > left) return prefix;
    // All count slots are made up front, so items after a failed read stay as empty strings.
    out.resize(count);
    u32 pos = prefix;
    for (u32 i = 0; i < count && pos < size; ++i) {
        // An item that does not fit consumes only its prefix and leaves its slot empty. Reading
        // goes on from there, while a missing prefix stops the loop.
        u32 used = read_prefixed_string(out[i], buffer + pos, size - pos);
        if (used == 0) break;
        pos += used;
    }
    return pos;
}
