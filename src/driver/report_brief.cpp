// Brief report forms of one record: the program-database triple, an element list chosen by a bit mask,
// and a one-line flag report with its column legend.
#include "driver/report_brief.h"

#include "base/le_reader.h"
#include "driver/metadata.h"
#include "nv/nv_string_lines.h"
#include "nv/nv_time.h"
#include "nv/nv_utf16.h"

#include <cstdio>
#include <sstream>

namespace {

// Optional-header offsets shared by PE32 and PE32+.
enum : u32 {
    // Byte offsets into the optional-header bytes. The image base is read through
    // record.image_base() instead, since its width differs between the two formats.
    oh_linker_major = 2,
    oh_linker_minor = 3,
    oh_section_alignment = 32,
    oh_file_alignment = 36,
    oh_os_major = 40,
    oh_os_minor = 42,
    oh_subsys_major = 48,
    oh_subsys_minor = 50,
    oh_win32_version = 52,
    oh_subsystem = 68,
    oh_dll_characteristics = 70,
};

u8 oh_u8(const metadata& r, u32 offset) { return r.optional_header[offset]; }
u16 oh_u16(const metadata& r, u32 offset) { return r.optional_u16(offset, offset); }
u32 oh_u32(const metadata& r, u32 offset) { return r.optional_u32(offset, offset); }

// Which CodeView record the debug data starts with; none stands for every other signature.
enum class cv_kind { none, rsds, nb10 };

cv_kind codeview_kind(const metadata& r)
{
    // The first four bytes are read little-endian, so each constant holds its characters in
    // reverse: its low byte 0x52 is the 'R' that comes first.
    const u32 sig = bin::le_reader(r.codeview, sizeof r.codeview).u32_or(0);
    if (sig == 0x53445352u) return cv_kind::rsds;  // "RSDS"
    if (sig == 0x3031424Eu) return cv_kind::nb10;  // "NB10"
    return cv_kind::none;
}

// The GUID follows the signature: Data1 at 4, Data2 at 8, Data3 at 10 and the eight Data4 bytes at
// 12 to 19, then format_guid gives its text.
std::string rsds_guid(const metadata& r)
{
    const bin::le_reader cv(r.codeview, sizeof r.codeview);
    GUID g{};
    g.Data1 = cv.u32_or(4);
    g.Data2 = cv.u16_or(8);
    g.Data3 = cv.u16_or(10);
    for (u32 i = 0; i < 8; ++i) g.Data4[i] = cv.u8_or(12 + i);
    std::string text;
    format_guid(text, &g);
    return text;
}

// The age is the 32-bit value at 20, just after the sixteen GUID bytes.
u32 rsds_age(const metadata& r) { return bin::le_reader(r.codeview, sizeof r.codeview).u32_or(20); }

// Length of the well-formed UTF-8 sequence at i (0 when the byte there starts none). Surrogates,
// overlong forms and the two non-characters U+FFFE and U+FFFF count as malformed: none may appear in
// well-formed markup.
size_t utf8_sequence(const std::string& s, size_t i)
{
    const u8 c = static_cast<u8>(s[i]);
    if (c < 0x80) return 1;
    size_t n;
    u32 cp;
    // Leads C0 and C1 could only give values below 0x80, and F5 and up nothing within range, so
    // they and the continuation bytes fall through to 0. Example: C3 A9 gives n = 2 and cp = (0x03
    // << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // Tested before any continuation byte is read, so a sequence cut off by the end of the string
    // is malformed instead of read past; callers keep i below s.size(), so the subtraction cannot
    // wrap.
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        const u8 t = static_cast<u8>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and values past the Unicode range: E0 80 80
    // decodes to 0 and F4 90 80 80 to 0x110000.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

// Text from the file inside an element: control characters marked as on every report line, then markup
// characters as entities and bytes that are not well-formed UTF-8 as "<0xNN>" (entity-escaped), so one
// value can neither open nor close an element nor make the list unreadable.
std::string markup_text(const std::string& raw)
{
    // Control characters are marked first, so any markup character the marking adds is
    // entity-escaped too.
    const std::string s = escaped_control_chars(raw);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const u8 c = static_cast<u8>(s[i]);
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        case '"': out += "&quot;"; ++i; continue;
        case '\'': out += "&apos;"; ++i; continue;
        default: break;
        }
        // A well-formed sequence is copied whole; otherwise only the byte at i is replaced, so
        // each stray byte gets its own marker. Example: a lone 0xFF becomes &lt;0xff&gt;, read as
        // <0xff>.
        const size_t n = utf8_sequence(s, i);
        if (n == 0) {
            static const char digits[] = "0123456789abcdef";
            out += "&lt;0x";
            out += digits[c >> 4];
            out += digits[c & 15];
            out += "&gt;";
            ++i;
            continue;
        }
        out.append(s, i, n);
        i += n;
    }
    return out;
}

// The first `count` characters of UTF-8 text (bytes that start no character count as one each).
std::string first_chars(const std::string& s, size_t count)
{
    // Steps by sequence length, or by one for a malformed byte, so the cut never splits a
    // well-formed sequence: bytes C3 A9 61 with count 2 keep all three bytes.
    size_t i = 0;
    for (size_t k = 0; k < count && i < s.size(); ++k) {
        const size_t n = utf8_sequence(s, i);
        i += n ? n : 1;
    }
    return s.substr(0, i);
}

// The whole string when c is absent; empty when c is the last character.
std::string after_last(const std::string& s, char c)
{
    const size_t p = s.rfind(c);
    return p == std::string::npos ? s : s.substr(p + 1);
}

// Writes <name>value</name> only for elements whose bit is in the mask; the value goes out as
// given, so text from the file must be escaped by the caller.
class element_writer {
public:
    element_writer(std::ostream& out, u32 mask) : out_(out), mask_(mask) {}

    bool wanted(u32 bit) const { return (mask_ & bit) != 0; }
    void text(u32 bit, const char* name, const std::string& value)
    {
        if (wanted(bit)) out_ << '<' << name << '>' << value << "</" << name << '>';
    }
    void flag(u32 bit, const char* name, bool value) { text(bit, name, value ? "true" : "false"); }
    void hex(u32 bit, const char* name, u64 value, int digits)
    {
        char buf[32];
        // Pads to at least `digits` hex digits and never cuts: 0x14 with 2 digits gives 0x14, with
        // 8 gives 0x00000014.
        std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(value));
        text(bit, name, buf);
    }
    void dec(u32 bit, const char* name, u64 value) { text(bit, name, std::to_string(value)); }

private:
    std::ostream& out_;
    u32 mask_;
};

const char* plus_minus(bool v) { return v ? "+" : "-"; }

}  // namespace

bool get_pdb_info(const metadata& record, std::string& pdb, std::string& guid, std::string& age)
{
    if (record.debug_missing) return false;
    pdb.clear();
    guid.clear();
    age.clear();
    if (codeview_kind(record) != cv_kind::rsds) return false;
    guid = rsds_guid(record);
    char buf[16];
    // Lowercase hex without padding: an age of 10 becomes "a".
    std::snprintf(buf, sizeof buf, "%x", rsds_age(record));
    age = buf;
    pdb = record.symbol_file;
    return true;
}

void output_pdb_guid_age(const metadata& record, std::ostream& out, bool braces)
{
    std::string pdb, guid, age;
    if (!get_pdb_info(record, pdb, guid, age)) return;
    std::string text;
    if (braces) text += '{';
    // The symbol-file text comes from the file: a quote in it is escaped so the quoted pair stays one value.
    std::string quoted;
    // Control characters are marked first, then each double quote is preceded by a backslash.
    for (char c : escaped_control_chars(pdb)) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    text += "\"pdb\":\"" + quoted + "\";\"guid\":\"" + guid + "\";\"age\":\"" + age + "\"";
    if (braces) text += '}';
    out << text;
}

void output_xml_report(const metadata& record, std::ostream& out, u32 mask)
{
    std::ostringstream text;
    element_writer w(text, mask);
    w.text(0x1, "file", markup_text(record.path));
    // File and valid are written for any record; every element below needs a valid one.
    w.flag(0x4, "valid", record.valid);
    if (record.valid) {
        if (w.wanted(0x2)) {
            std::ostringstream date;
            output_date_ymd(date, nv::time(record.file_header.TimeDateStamp));
            w.text(0x2, "date", date.str());
        }
        w.hex(0x8, "MajorLinkerVersion", oh_u8(record, oh_linker_major), 2);
        w.hex(0x10, "MinorLinkerVersion", oh_u8(record, oh_linker_minor), 2);
        w.hex(0x20, "ImageBase", record.image_base(), record.is64 ? 16 : 8);
        w.hex(0x40, "FileAlignment", oh_u32(record, oh_file_alignment), 8);
        w.hex(0x80, "MajorOSVersion", oh_u16(record, oh_os_major), 4);
        w.hex(0x100, "MinorOSVersion", oh_u16(record, oh_os_minor), 4);
        w.hex(0x200, "MajorSubsysVersion", oh_u16(record, oh_subsys_major), 4);
        w.hex(0x400, "MinorSubsysVersion", oh_u16(record, oh_subsys_minor), 4);
        w.hex(0x800, "Win32VersionValue", oh_u32(record, oh_win32_version), 8);
        w.hex(0x1000, "CheckSum", record.stored_checksum, 8);
        w.hex(0x2000, "Subsystem", oh_u16(record, oh_subsystem), 4);
        w.flag(0x4000, "DebugPopulated", !record.debug_missing);
        w.flag(0x8000, "HasMZResource", record.rsrc_has_mz);
        w.flag(0x10000, "RandomizedResource", record.rsrc_high_entropy);
        if (!record.imports_ntoskrnl) {
            w.flag(0x20000, "OnlyKernel32Dll", record.kernel32_only);
            w.dec(0x40000, "NumKernel32Funcs", record.kernel32_function_count);
        }
        if (!record.debug_missing) {
            const cv_kind kind = codeview_kind(record);
            // NONE covers any other CodeView kind; the name, GUID and age follow only for RSDS.
            w.text(0x80000, "DebugSignature", kind == cv_kind::rsds ? "RSDS" : kind == cv_kind::nb10 ? "NB10" : "NONE");
            if (kind == cv_kind::rsds) {
                // One bit covers both elements. The name keeps only what follows the last
                // backslash: C:\b\x.pdb gives x.pdb.
                if (w.wanted(0x100000)) {
                    w.text(0x100000, "PDB_Name", markup_text(after_last(record.symbol_file, '\\')));
                    w.text(0x100000, "DebugGuid", rsds_guid(record));
                }
                w.dec(0x200000, "DebugAge", rsds_age(record));
            }
        }
    }
    out << text.str();
}

void output_flag_report(const metadata& r, std::ostream& out)
{
    std::ostringstream line;
    output_date_mdy_time_ms(line, nv::time(r.file_header.TimeDateStamp), true);
    char buf[96];
    // Values in legend order Ln ln Af As Os os Su su wv ss; the alignments are masked to 16 bits,
    // so 0x00010000 prints as 0000.
    std::snprintf(buf, sizeof buf, " %02x %02x %04x %04x %02x %02x %02x %02x %02x %02x ", oh_u8(r, oh_linker_major),
                  oh_u8(r, oh_linker_minor), oh_u32(r, oh_file_alignment) & 0xFFFF,
                  oh_u32(r, oh_section_alignment) & 0xFFFF, oh_u16(r, oh_os_major), oh_u16(r, oh_os_minor),
                  oh_u16(r, oh_subsys_major), oh_u16(r, oh_subsys_minor), oh_u32(r, oh_win32_version),
                  oh_u16(r, oh_subsystem));
    line << buf;
    // f is + when any DLL characteristic bit is set; d is + when debug data is present.
    line << (oh_u16(r, oh_dll_characteristics) ? "+ " : "- ");
    line << (r.debug_missing ? "- " : "+ ");
    // c: x for a mismatch, which wins over +, then + for a nonzero stored checksum, - for zero. e:
    // * without exports, + when the export name is in the path, n otherwise.
    line << (r.checksum_mismatch ? "x " : r.stored_checksum ? "+ " : "- ");
    line << (r.no_exports ? "* " : r.export_name_in_path ? "+ " : "n ");
    // Nine +/- columns in legend order x i m b s 6 v R k.
    const bool columns[] = {r.section_write_exec, r.has_import_lookup_table, r.rsrc_has_mz, r.rsrc_high_entropy,
                            r.has_certificate, r.is64, r.has_version_info, !r.rich_data.empty(), r.kernel32_only};
    for (bool c : columns) line << plus_minus(c) << ' ';
    std::snprintf(buf, sizeof buf, "%3u ", r.kernel32_function_count);
    // The company name is cut to five characters without splitting one.
    line << buf << escaped_control_chars(first_chars(r.company_name, 5)) << ' ';

    // A path with any slash is cut after its last slash, otherwise after its last backslash:
    // C:\d\a.exe and /d/a.exe both give a.exe.
    const std::string base = r.path.find('/') != std::string::npos ? after_last(r.path, '/') : after_last(r.path, '\\');
    line << escaped_control_chars(base);
    for (i32 index : r.flagged_resources) line << ' ' << index;
    if (r.resource_only_dll) line << " [rsrc dll] ";
    if (r.section_flags_reserved) line << " [abnormal write/execute section]";
    if (r.export_function_count != 0 && r.export_name_count == 0) line << " [just ordinals]";
    if (r.few_kernel32_functions) line << " <obfuc>";
    line << '\n';
    out << line.str();
}

void output_flag_legend(std::ostream& out)
{
    static const char* const heads[] = {"   date   ", " Ln", " ln", "  Af ", "  As ", " Os", " os", " Su", " su",
                                        " wv", " ss", " f", " d", " c", " e", " x", " i", " m", " b", " s",
                                        " 6", " v", " R", " k", " k# ", "  co  ", "  file "};
    std::string line;
    // Heads are joined in the column order output_flag_report writes.
    for (const char* h : heads) line += h;
    out << line << '\n';
}
