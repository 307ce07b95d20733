// Argument lists with counted values, case-blind wide search, in-buffer replacements and message placeholders.
#include "nv/nv_text_args.h"

#include "nv/nv_number.h"
#include "nv/nv_string_basic.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_join.h"

#include <cstring>

namespace {

// With nocase, any character whose lower case equals from's lower case is replaced. The
// replacement is to as given. Example: from 'A', to 'x' turns "Aa" into "xx".
template <typename Ch>
void replace_in_buffer(Ch* buffer, i32 length, Ch from, Ch to, bool nocase)
{
    if (!buffer || length < 1) return;
    const int folded = to_lower_char(static_cast<int>(from));
    for (i32 i = 0; i < length; ++i) {
        if (buffer[i] == from || (nocase && to_lower_char(static_cast<int>(buffer[i])) == folded)) buffer[i] = to;
    }
}

bool is_digit_1_9(char c) { return c >= '1' && c <= '9'; }

}  // namespace

const wchar_t* wcsstr_nocase(const wchar_t* text, const wchar_t* pattern)
{
    // The match offset found in the lower-cased copy is applied to text itself.
    if (!text || !pattern) return nullptr;
    std::wstring t(text), p(pattern);
    wstring_to_lower(t);
    wstring_to_lower(p);
    const size_t at = t.find(p);
    return at == std::wstring::npos ? nullptr : text + at;
}

// Only the first argument equal to name, ignoring case, is used. Its next argument is the count,
// and that many values follow it. Example: name "-N" with args {-x,-n,2,a,b,c} gives count_text
// "2", values {a,b} and args {-x,c}.
bool take_counted_option(const char* name, std::string& count_text, std::vector<std::string>& values,
                         std::vector<std::string>& args)
{
    count_text.clear();
    values.clear();
    if (!name) return false;
    std::string wanted(name);
    string_to_lower(wanted);
    size_t at = 0;
    for (; at < args.size(); ++at) {
        std::string a = args[at];
        if (a.size() == wanted.size() && string_to_lower(a) == wanted) break;
    }
    // A missing name, or a name as the last argument, gives false with args unchanged.
    if (at + 1 >= args.size()) return false;
    count_text = args[at + 1];
    u32 count = 0;
    // A count that does not parse counts as zero.
    if (!parse_uint32_str(count_text, &count)) count = 0;
    // The sum is made in 64 bits so a huge count cannot wrap. When too few values follow, false is
    // returned with args unchanged, although count_text is already set.
    if (at + 2 + static_cast<u64>(count) > args.size()) return false;
    // With a count of zero, or one that is negative as i32, only the name and the count are
    // removed and no values are taken.
    if (count == 0 || static_cast<i32>(count) < 0) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(at), args.begin() + static_cast<std::ptrdiff_t>(at + 2));
        return true;
    }
    values.assign(args.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  args.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(at),
               args.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
    return true;
}

void replace_char_in_buffer(u8* buffer, i32 length, char from, char to, bool nocase)
{
    replace_in_buffer(reinterpret_cast<char*>(buffer), length, from, to, nocase);
}

void replace_wchar_in_buffer(wchar_t* buffer, i32 length, wchar_t from, wchar_t to, bool nocase)
{
    replace_in_buffer(buffer, length, from, to, nocase);
}

bool remove_first_in_cstr(char* buffer, const char* text, bool nocase)
{
    if (!buffer || !text) return false;
    std::string t(buffer), pattern(text);
    if (!remove_first(t, pattern, nocase)) return false;
    // Removing text never makes the string longer, so the result and its NUL fit where the old
    // string was.
    std::memcpy(buffer, t.c_str(), t.size() + 1);
    return true;
}

// pieces alternate literal text and placeholders and start with the text before the first '%',
// which may be empty. Example: "a%1b%xc" gives {a, %1, b, %x, c}, numbered {1→1} and lettered
// {'x'→3}.
bool parse_placeholders(std::vector<std::string>& pieces, std::multimap<i32, i32>& numbered,
                        std::multimap<char, i32>& lettered, const std::string& format)
{
    pieces.clear();
    numbered.clear();
    lettered.clear();
    if (format.empty()) return false;
    size_t i = format.find('%');
    if (i == std::string::npos) {
        pieces.push_back(format);
        return true;
    }
    pieces.push_back(format.substr(0, i));
    const size_t n = format.size();
    // A '%' as the last character is not taken, so "ab%" gives just {ab}.
    while (i + 1 < n) {
        const char next = format[i + 1];
        const i32 index = static_cast<i32>(pieces.size());
        size_t len = 2;
        // A second digit joins only when it is 1-9, so "%12" is number 12, while "%10" is %1
        // followed by the literal "0".
        if (is_digit_1_9(next)) {
            i32 number = next - '0';
            if (i + 2 < n && is_digit_1_9(format[i + 2])) {
                number = number * 10 + (format[i + 2] - '0');
                len = 3;
            }
            numbered.emplace(number, index);
        } else {
            lettered.emplace(next, index);
        }
        pieces.push_back(format.substr(i, len));
        i += len;
        // A placeholder at the end adds no empty piece after it.
        if (i >= n) break;
        const size_t j = format.find('%', i);
        if (j == std::string::npos) {
            pieces.push_back(format.substr(i));
            break;
        }
        // Adjacent placeholders get an empty literal between them, so "%1%2" gives {"", %1, "",
        // %2}.
        pieces.push_back(format.substr(i, j - i));
        i = j;
    }
    return !pieces.empty();
}
