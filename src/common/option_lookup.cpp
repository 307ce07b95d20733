// Option lookup over argument vectors and C arrays, command-line joining, separator setting, command scripts.
#include "common/option_lookup.h"

#include "common/cmd_params.h"
#include "nv/nv_string.h"
#include "uni/fileio.h"

namespace {

const size_t not_found = static_cast<size_t>(-1);

// Index of the first element from `first` equal to `name` (ignoring case), provided `count`
// values follow it; not_found otherwise. Only the first match decides.
size_t find_option(const std::string& name, const std::vector<std::string>& args, size_t first, size_t count)
{
    const size_t n = args.size();
    for (size_t i = first; i < n; ++i) {
        if (!equal_nocase(args[i], name)) continue;
        // With count 1, {"x", "-o"} finds "-o" at index 1, but 1 + 1 < 2 fails, so it is not
        // found. A later match is never tried.
        return i + count < n ? i : not_found;
    }
    return not_found;
}

// Copies the values of a recognised option and (unless keep) removes it with its values.
bool take_option(const std::string& name, std::vector<std::string>& args, size_t first, size_t count,
                 std::string* const* outs, bool keep)
{
    size_t i = find_option(name, args, first, count);
    if (i == not_found) return false;
    // The values are copied before the erase, which shifts every later element down.
    for (size_t k = 0; k < count; ++k) *outs[k] = args[i + 1 + k];
    if (!keep)
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 1 + count));
    return true;
}

bool take_argv_option(const char* name, i32* argc, char** argv, size_t count, std::string* const* outs, bool keep)
{
    // argv[0] is never matched, since the loop starts at 1. A null argv entry is skipped, and a
    // null value is copied as "".
    if (!name || !argc || !argv || *argc < 1) return false;
    const std::string wanted(name);
    const size_t n = static_cast<size_t>(*argc);
    for (size_t i = 1; i < n; ++i) {
        if (!argv[i] || !equal_nocase(argv[i], wanted)) continue;
        if (i + count >= n) return false;
        for (size_t k = 0; k < count; ++k) *outs[k] = argv[i + 1 + k] ? argv[i + 1 + k] : "";
        if (!keep)
            for (size_t k = 0; k <= count; ++k) erase_argv_entry(static_cast<i32>(i), argc, argv);
        return true;
    }
    return false;
}

} // namespace

bool equal_nocase(std::string a, std::string b)
{
    // A length mismatch rejects at once. The arguments are copies, so lowering them leaves the
    // caller's strings alone.
    if (a.size() != b.size()) return false;
    return string_to_lower(a) == string_to_lower(b);
}

bool option_flag(const char* name, std::vector<std::string>& args, bool keep)
{
    return name && take_option(name, args, 0, 0, nullptr, keep);
}

bool option_flag_text(const char* name, std::string& matched, std::vector<std::string>& args)
{
    if (!name) return false;
    size_t i = find_option(name, args, 0, 0);
    if (i == not_found) return false;
    // matched receives the argument as written, case included. The option is always removed.
    matched = args[i];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool option_flag_packed(u64 packed_name, std::vector<std::string>& args, bool keep)
{
    return take_option(unpack_option_name(packed_name), args, 0, 0, nullptr, keep);
}

bool has_option(const char* name, const std::vector<std::string>& args, bool skip_first)
{
    // skip_first makes element 0 ineligible. The list is only read.
    return name && find_option(name, args, skip_first ? 1 : 0, 0) != not_found;
}

bool option_value(const char* name, std::string& value, std::vector<std::string>& args)
{
    std::string* outs[] = {&value};
    return name && take_option(name, args, 0, 1, outs, false);
}

bool option_value_str(const std::string& name, std::string& value, std::vector<std::string>& args)
{
    std::string* outs[] = {&value};
    return take_option(name, args, 0, 1, outs, false);
}

bool option_value2(const char* name, std::string& v1, std::string& v2, std::vector<std::string>& args)
{
    std::string* outs[] = {&v1, &v2};
    return name && take_option(name, args, 0, 2, outs, false);
}

bool option_value3(const char* name, std::string& v1, std::string& v2, std::string& v3,
                   std::vector<std::string>& args)
{
    std::string* outs[] = {&v1, &v2, &v3};
    return name && take_option(name, args, 0, 3, outs, false);
}

bool peek_option_value(const char* name, std::string& value, const std::vector<std::string>& args, bool skip_first)
{
    if (!name) return false;
    size_t i = find_option(name, args, skip_first ? 1 : 0, 1);
    if (i == not_found) return false;
    // The value is copied but the option and its value stay in args.
    value = args[i + 1];
    return true;
}

bool argv_option_value(const char* name, std::string& value, i32* argc, char** argv)
{
    std::string* outs[] = {&value};
    return take_argv_option(name, argc, argv, 1, outs, false);
}

bool argv_option_value2(const char* name, std::string& v1, std::string& v2, i32* argc, char** argv)
{
    std::string* outs[] = {&v1, &v2};
    return take_argv_option(name, argc, argv, 2, outs, false);
}

bool argv_option_value3(const char* name, std::string& v1, std::string& v2, std::string& v3, i32* argc, char** argv)
{
    std::string* outs[] = {&v1, &v2, &v3};
    return take_argv_option(name, argc, argv, 3, outs, false);
}

bool argv_option_value4(const char* name, std::string& v1, std::string& v2, std::string& v3, std::string& v4,
                        i32* argc, char** argv)
{
    std::string* outs[] = {&v1, &v2, &v3, &v4};
    return take_argv_option(name, argc, argv, 4, outs, false);
}

bool argv_peek_option_value(const char* name, std::string& value, i32* argc, char** argv)
{
    std::string* outs[] = {&value};
    // keep is true, so the value is copied and argc and argv are left untouched.
    return take_argv_option(name, argc, argv, 1, outs, true);
}

bool argv_option_flag(const char* name, i32* argc, char** argv, bool keep)
{
    return take_argv_option(name, argc, argv, 0, nullptr, keep);
}

bool argv_has_option(const char* name, i32* argc, char** argv)
{
    // count is 0 and keep is true, so this is a pure presence test from argv[1] on.
    return argv_option_flag(name, argc, argv, true);
}

// Only a blank triggers quoting. With quote '"', {"a b", "c"} gives "\"a b\" c". Always returns
// true.
bool join_arguments(std::string& out, const std::vector<std::string>& args, char quote)
{
    out.clear();
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ' ';
        if (args[i].find(' ') != std::string::npos) {
            out += quote;
            out += args[i];
            out += quote;
        } else {
            out += args[i];
        }
    }
    return true;
}

void set_csv_separator(cmd_params& params, const std::string& separator, bool comma_blank)
{
    params.separator = separator;
    // Quoted fields need no replacement, so both characters are zeroed.
    if (params.quote_fields) {
        params.sep_collision_char = 0;
        params.sep_replacement_char = 0;
        return;
    }
    std::string lower = separator;
    string_to_lower(lower);
    // '|' is tested before ',', so ", |" makes '|' the collision character.
    if (lower.find('|') != std::string::npos) {
        params.sep_collision_char = '|';
        params.sep_replacement_char = ';';
    } else if (lower.find(',') != std::string::npos) {
        params.sep_collision_char = ',';
        params.sep_replacement_char = comma_blank ? ';' : ' ';
    } else if (lower == "tab" || lower == "\\t" || lower == "\t") {
        params.separator = "\t";
        params.sep_collision_char = '\t';
        params.sep_replacement_char = ' ';
    } else {
        // Any other one-character separator (blanks around it aside) is kept out of the cells the same way,
        // so a cell holding it cannot add a column.
        const size_t first = separator.find_first_not_of(' ');
        const size_t last = separator.find_last_not_of(' ');
        // " ; " has one non-blank character, so ';' in a cell becomes a blank. "::" has two, and
        // no replacement is set.
        const bool single = first != std::string::npos && first == last;
        params.sep_collision_char = single ? static_cast<u8>(separator[first]) : 0;
        params.sep_replacement_char = single ? ' ' : 0;
    }
}

bool read_command_script(std::vector<std::vector<std::string>>& commands, const std::string& path,
                         bool keep_line_ends)
{
    commands.clear();
    if (path.empty()) return false;
    std::string text;
    // Each command between "<!cmd>" and "</!cmd>" becomes one list. The list starts with the raw
    // body, then has a name and value pair per "<!arg=name>value</!arg>", then the remaining
    // words.
    if (!uni::read_file_text(text, path, 0xFFFFFFFF)) return false;
    // Newlines become blanks so a command may span lines. Carriage returns and tabs are dropped.
    if (!keep_line_ends) {
        std::string cleaned;
        cleaned.reserve(text.size());
        for (char c : text) {
            if (c == '\n') cleaned += ' ';
            else if (c != '\r' && c != '\t') cleaned += c;
        }
        text.swap(cleaned);
    }

    static const std::string cmd_open = "<!cmd>";
    static const std::string cmd_close = "</!cmd>";
    static const std::string arg_open = "<!arg=";
    static const std::string arg_close = "</!arg>";

    size_t search = 0;
    for (;;) {
        size_t start = text.find(cmd_open, search);
        if (start == std::string::npos) break;
        size_t body_start = start + cmd_open.size();
        size_t end = text.find(cmd_close, body_start);
        // An unterminated "<!cmd>" ends the scan, along with any commands after it.
        if (end == std::string::npos) break;
        std::string body = text.substr(body_start, end - body_start);
        commands.emplace_back();
        std::vector<std::string>& list = commands.back();
        list.push_back(body);
        // The next search resumes just past this opening tag, not past the closing one.
        search = body_start;

        for (;;) {
            size_t a = body.find(arg_open);
            if (a == std::string::npos) break;
            size_t name_start = a + arg_open.size();
            size_t close = body.find(arg_close, name_start);
            if (close == std::string::npos) {
                list.pop_back();
                break;
            }
            // The name ends at the first '>' inside this element (never the one closing "</!arg>").
            size_t gt = body.find('>', name_start);
            // An element with no '>' before its closing tag yields no pair but is still erased, so
            // the loop advances.
            if (gt != std::string::npos && gt < close) {
                std::string name = body.substr(name_start, gt - name_start);
                remove_char(name, '"');
                remove_char(name, '\'');
                list.push_back(name);
                list.push_back(body.substr(gt + 1, close - gt - 1));
            }
            // The erase runs from "<!arg=" through "</!arg>", so the next find sees the following
            // element.
            body.erase(a, close + arg_close.size() - a);
        }

        std::vector<std::string> pieces;
        // What is left of the body is split on blanks with quotes respected, then the quotes are
        // stripped from each word.
        split_string_quoted(body, ' ', pieces, true, false);
        for (std::string& p : pieces) {
            remove_char(p, '"');
            list.push_back(p);
        }
        // A command holding only its body is emptied but stays in commands, so it still counts
        // toward the true result.
        if (list.size() == 1) list.clear();
    }
    return !commands.empty();
}
