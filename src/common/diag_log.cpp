// The diagnostics log of the common options record: opening, entry writers, buffer and external log sink.
#include "common/cmd_params.h"
#include "nv/nv_string.h"
#include "common/status_line.h"
#include "nv/nv_number.h"
#include "nv/nv_string_join.h"
#include "nv/unicode.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// printf-style text for the log: a buffer of the format's length plus 256 bytes, so a very
// long expansion is cut rather than growing without bound. A formatting error gives "".
std::string format_log_text(const char* format, va_list args)
{
    // A null format adds nothing, so diag_log still writes the tag and suffix around it.
    if (!format) return std::string();
    // The buffer is the format's length plus 256. For "%s" that is 258 bytes. If that allocation
    // fails, it falls back to 256 bytes.
    size_t size = std::strlen(format) + 256;
    std::vector<char> buf;
    try {
        buf.resize(size);
    } catch (const std::bad_alloc&) {
        size = 256;
        buf.assign(size, 0);
    }
    va_list copy;
    va_copy(copy, args);
    // vsnprintf runs on a copy, so the caller's va_list is not consumed. The limit of size - 1
    // stores at most size - 2 characters plus the terminator. n is the full length the expansion
    // would need.
    int n = std::vsnprintf(buf.data(), size - 1, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n is clamped to what was stored. For "%s" (size 258) with a 1000-character argument, n is
    // 1000 and have is 256, so the text is cut to 256 characters.
    size_t have = static_cast<size_t>(n) < size - 2 ? static_cast<size_t>(n) : size - 2;
    return std::string(buf.data(), have);
}

// Zero-pads to at least 8 hex digits. A value above 32 bits prints all its digits, up to 16, which
// the 24-byte buffer holds.
std::string hex8(u64 v)
{
    char b[24];
    std::snprintf(b, sizeof b, "%08llx", static_cast<unsigned long long>(v));
    return b;
}

// The text starts with "[0xLEN]". Rows of 16 bytes follow, each prefixed by its offset from base,
// with bytes outside 32..126 shown as '.' in the trailing column.
std::string hex_dump_text(const u8* bytes, u64 length, u64 base)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "[0x";
    {
        char b[24];
        std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(length));
        out += b;
    }
    out += "]\n0x" + hex8(base) + " : ";
    std::string column;
    for (u64 i = 0; i < length; ++i) {
        u8 c = bytes[i];
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
        column += (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
        // A row ends after every 16th byte. The next offset prefix is written only when bytes
        // remain, so a dump of exactly 32 bytes ends without a dangling prefix.
        if ((i + 1) % 16 == 0) {
            out += "  " + column + "\n";
            column.clear();
            if (i + 1 < length) out += "0x" + hex8(base + i + 1) + " : ";
        }
    }
    // For a short last row the missing hex cells are padded. For length 20 the last row holds 4
    // bytes, so 3 * 12 = 36 blanks keep its text column under the full rows.
    if (length % 16 != 0) {
        out.append(3 * (16 - length % 16), ' ');
        out += "  " + column + "\n";
    }
    return out;
}

} // namespace

// Any open log is closed first, and trunc empties an existing file. On success the first entry is
// command_line. On failure the path is cleared and the stream released.
bool cmd_params::create_diags(const std::string& path)
{
    close_diags();
    diags_path = path;
    diags_stream.reset(new std::ofstream(path, std::ios::out | std::ios::trunc));
    if (diags_stream->good()) {
        diags_on = 1;
        diag_log_line(command_line);
        return true;
    }
    diags_path.clear();
    diags_stream.reset();
    return false;
}

// Returns true whether or not a log was open.
bool cmd_params::close_diags()
{
    if (diags_on && diags_stream) {
        diags_stream->close();
        diags_stream.reset();
        diags_on = 0;
    }
    return true;
}

void cmd_params::flush_diags()
{
    if (diags_ready()) diags_stream->flush();
}

void cmd_params::clear_diags_state()
{
    if (diags_ready()) diags_stream->clear();
}

// Every entry is prefixed "->" and flushed at once, so each entry written so far is in the file
// even if the process ends abruptly.
void cmd_params::diag_log_line(const std::string& text)
{
    if (!diags_ready()) return;
    // Paths and names in the log come from outside: each entry stays on its own line.
    *diags_stream << "->" << escaped_control_chars(text) << '\n';
    diags_stream->flush();
}

void cmd_params::diag_log_line_replaced(const cmd_params* params, const std::string& text, const std::string& from,
                                        const std::string& to)
{
    // A null or not-ready params writes nothing.
    if (!params || !params->diags_ready()) return;
    // With an empty from or no occurrence of it, the text is logged unchanged and no copy is made.
    if (from.empty() || text.find(from) == std::string::npos) {
        const_cast<cmd_params*>(params)->diag_log_line(text);
        return;
    }
    std::string replaced;
    replace_all_copy(replaced, text, from, to);
    const_cast<cmd_params*>(params)->diag_log_line(replaced);
}

// An entry is written when its level is at most diags_level. With diags_level 2, levels 0 to 2 are
// logged and 3 is dropped.
void cmd_params::diag_log_line_level(i32 level, const std::string& text)
{
    if (level <= diags_level) diag_log_line(text);
}

void cmd_params::diag_log_stream(const std::ostringstream& text)
{
    diag_log_line(text.str());
}

void cmd_params::diag_log_stream_level(i32 level, const std::ostringstream& text)
{
    if (level <= diags_level) diag_log_stream(text);
}

void cmd_params::diag_log_list(const std::vector<std::string>& items)
{
    if (!diags_ready()) return;
    std::string joined;
    join_strings(joined, items, "; ", false);
    diag_log_line(joined);
}

void cmd_params::diag_log_args(const std::vector<std::string>& args)
{
    // An empty argument list writes nothing. The count filled by join_command_line is not used.
    if (!diags_ready() || args.empty()) return;
    std::string line;
    u32 count = 0;
    join_command_line(line, &count, args, true);
    if (!line.empty()) diag_log_line(line);
}

// Writes "label: value", adding "/second" only when second is nonzero and " [count]" only when
// count is nonzero. A zero in either is treated as absent.
void cmd_params::diag_log_value(const char* label, u64 value, u64 second, u32 count)
{
    if (!label || !diags_ready()) return;
    std::ostringstream s;
    s << label << ": " << uint64_to_string(value, true, 2);
    if (second) s << '/' << uint64_to_string(second, true, 2);
    if (count) s << " [" << count << ']';
    diag_log_stream(s);
}

void cmd_params::diag_log_hex(const u8* bytes, u64 length, u64 base_offset)
{
    if (!bytes || length == 0 || !diags_ready()) return;
    *diags_stream << "->" << hex_dump_text(bytes, length, base_offset) << '\n';
    diags_stream->flush();
}

void cmd_params::diag_log_hex_level(i32 level, const u8* bytes, u64 length, u64 base_offset)
{
    if (level <= diags_level) diag_log_hex(bytes, length, base_offset);
}

// Builds "tag : text: suffix", leaving out whichever of tag and suffix is null.
void diag_log(cmd_params& params, const char* tag, const char* suffix, const char* format, va_list args)
{
    if (!params.diags_ready()) return;
    std::string text;
    if (tag) text = std::string(tag) + " : ";
    text += format_log_text(format, args);
    if (suffix) text += std::string(": ") + suffix;
    params.diag_log_line(text);
}

// Unlike diag_log, the suffix goes right after the text and is followed by " : ", giving "tag :
// textsuffix : ".
void diag_log_raw(cmd_params& params, const char* tag, const char* suffix, const char* format, va_list args)
{
    if (!params.diags_ready()) return;
    std::string text;
    if (tag) text = std::string(tag) + " : ";
    text += format_log_text(format, args);
    if (suffix) text += std::string(suffix) + " : ";
    params.diag_log_line(text);
}

void cmd_params::diag_logf(const char* format, ...)
{
    va_list args;
    // Each varargs writer brackets its one diag_log call with va_start and va_end. format_log_text
    // works on its own copy.
    va_start(args, format);
    diag_log(*this, nullptr, nullptr, format, args);
    va_end(args);
}

void cmd_params::diag_logf_level(i32 level, const char* format, ...)
{
    // The level is checked before va_start, so a filtered entry costs no formatting.
    if (level > diags_level) return;
    va_list args;
    va_start(args, format);
    diag_log(*this, nullptr, nullptr, format, args);
    va_end(args);
}

void cmd_params::diag_logf_tagged(const char* tag, const char* suffix, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    diag_log(*this, tag, suffix, format, args);
    va_end(args);
}

void cmd_params::diag_logf_list(const std::vector<std::string>& items, const char* format, ...)
{
    std::string joined;
    // Items are joined with ";" (no blank) and become the suffix, written after ": ".
    join_strings(joined, items, ";", false);
    va_list args;
    va_start(args, format);
    diag_log(*this, nullptr, joined.c_str(), format, args);
    va_end(args);
}

void diag_log_line(cmd_params* params, const std::string& text)
{
    // The free wrappers accept a null params. This one also skips empty text, which the member
    // diag_log_line would log as a bare "->".
    if (params && !text.empty()) params->diag_log_line(text);
}

void diag_log_stream(cmd_params* params, const std::ostringstream& text)
{
    if (params) params->diag_log_stream(text);
}

void diag_log_args(cmd_params* params, const std::vector<std::string>& args)
{
    if (params) params->diag_log_args(args);
}

void diag_log_value(cmd_params* params, const char* label, u64 value, u64 second, u32 count)
{
    if (params) params->diag_log_value(label, value, second, count);
}

void diag_logf(cmd_params* params, const char* format, ...)
{
    // Unlike the member diag_logf, this free form uses diag_log_raw.
    if (!params || !params->diags_ready()) return;
    va_list args;
    va_start(args, format);
    diag_log_raw(*params, nullptr, nullptr, format, args);
    va_end(args);
}

std::ostream& cmd_params::diag_stream()
{
    // Without a buffer, writes go to the global null stream and are discarded.
    if (diag_buffer) return *diag_buffer;
    return global_null_out_stream();
}

std::ostringstream& cmd_params::diag_buffer_or_global()
{
    if (diag_buffer) return *diag_buffer;
    // Without a buffer, one shared scratch stream is emptied on every call, so its text lasts only
    // until the next call from anywhere.
    std::ostringstream& g = global_scratch_stream();
    g.str(std::string());
    return g;
}

void cmd_params::reset_diag_buffer()
{
    if (!diag_buffer) return;
    // clear() resets the error flags so the buffer takes writes again after a failed one; str then
    // empties it.
    diag_buffer->clear();
    diag_buffer->str(std::string());
}

namespace {
// Returned by the log_sink_* writers when no sink is enabled or, for the writers, when the text is
// empty. It keeps these cases apart from the callback's own results.
const u32 no_sink_result = 0xFFFFFFFF;
}

u32 cmd_params::log_sink_flush()
{
    if (!log_sink_on || !log_sink_fn) return no_sink_result;
    // The kind code goes by pointer: 4 here, 1 and 2 for the two writers. The record writer passes
    // none.
    u32 kind = 4;
    return static_cast<u32>(log_sink_fn(log_sink_ctx, std::string(), nullptr, nullptr, nullptr, &kind));
}

// The number travels as the callback's value.
u32 cmd_params::log_sink_write(const std::string& text, u64 number)
{
    if (!log_sink_on || !log_sink_fn || text.empty()) return no_sink_result;
    u32 kind = 1;
    return static_cast<u32>(log_sink_fn(log_sink_ctx, text, nullptr, &number, nullptr, &kind));
}

u32 cmd_params::log_sink_write_2(const std::string& text, u64 number)
{
    if (!log_sink_on || !log_sink_fn || text.empty()) return no_sink_result;
    u32 kind = 2;
    return static_cast<u32>(log_sink_fn(log_sink_ctx, text, nullptr, &number, nullptr, &kind));
}

// The value travels as the callback's value and the number as its text, in decimal.
u32 cmd_params::log_sink_write_record(const std::string& text, u64 number, u64 value)
{
    if (!log_sink_on || !log_sink_fn || text.empty()) return no_sink_result;
    // The current record goes to the sink only when it has a size or an inode; otherwise null.
    log_record* rec = (current_record.size || current_record.inode) ? &current_record : nullptr;
    std::string number_text = std::to_string(number);
    return static_cast<u32>(log_sink_fn(log_sink_ctx, text, &number_text, &value, rec, nullptr));
}

i32 cmd_params::call_text_callback(const cmd_params& params, const std::string& name, const std::wstring& text,
                                   u64 value)
{
    // Returns -1 for an empty name or no enabled sink. The wide text reaches the callback as
    // UTF-8.
    if (name.empty() || !params.log_sink_on || !params.log_sink_fn) return -1;
    std::string utf8 = wide_to_utf8(text);
    const log_record& r = params.current_record;
    // The callback may fill the record: it is the caller's, reached through the options it handed in.
    log_record* rec = (r.inode || r.size) ? const_cast<log_record*>(&r) : nullptr;
    return params.log_sink_fn(params.log_sink_ctx, name, &utf8, &value, rec, nullptr);
}
