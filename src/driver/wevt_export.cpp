// The event-template definition export of one file.
#include "driver/wevt_export.h"

#include "driver/resource_facts.h"
#include "driver/user_params.h"
#include "image/pe_file_util.h"
#include "nv/nv_utf16.h"
#include "uni/fileio.h"
#include "wevt/event_data.h"
#include "wevt/wevt_dump.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <ostream>

namespace {

// Writes "0x" and then at least `digits` zero-padded lowercase hex digits. (0x1a, 8) gives
// "0x0000001a". A value wider than `digits` is not cut: (0x1234, 2) gives "0x1234".
std::string hex_text(u32 value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%0*x", digits, value);
    return buf;
}

// Writes "name":"value"; the value is printed in whatever number base the stream is currently set
// to.
void version_field(std::ostream& out, const char* name, u32 value)
{
    out << '"' << name << "\":\"" << value << "\";";
}

// The version fields and the stored checksum of either optional header kind.
template <typename Header>
u32 version_fields(std::ostream& out, const Header& h)
{
    version_field(out, "MajorOSVer", h.MajorOperatingSystemVersion);
    version_field(out, "MinorOSVer", h.MinorOperatingSystemVersion);
    version_field(out, "MajorImageVer", h.MajorImageVersion);
    version_field(out, "MinorImageVer", h.MinorImageVersion);
    version_field(out, "MajorSubsysVer", h.MajorSubsystemVersion);
    version_field(out, "MinorSubsysVer", h.MinorSubsystemVersion);
    return h.CheckSum;
}

// The computed checksum is added only when compute_checksum succeeds and disagrees with the stored
// one. Stored 0 with computed 0x12345 gives "0x00000000 [Computed: 0x00012345]".
void version_line(std::ostream& out, PE_FILE_UTIL& pe)
{
    out << "// {";
    const u32 stored = pe.is64 ? version_fields(out, pe.optional_header64) : version_fields(out, pe.optional_header32);
    out << "\"Checksum\":\"" << hex_text(stored, 8);
    u32 computed = 0;
    if (pe.compute_checksum(&computed) && computed != stored) out << " [Computed: " << hex_text(computed, 8) << "]";
    out << "\"}" << '\n';
}

// Slots come out in the map's key order, and each key loses its first three characters; a key
// shorter than 4 characters prints only its type. Non-plain output for id 7 and one slot "xyzName"
// of type 1 is guid, separator, 7, separator, then bxml{"Name":"1"}. Plain output is "guid ! $7,
// LName, 0x01".
void event_line(std::ostream& out, const std::string& guid, u32 id,
                const std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& slots, const user_params& params)
{
    const bool plain = params.export_plain != 0;
    out << guid << params.export_sep_1 << params.export_sep_2 << id;
    if (slots.empty()) {
        out << '\n';
        return;
    }
    out << (plain ? std::string(", ") : params.separator + "bxml{");
    size_t k = 0;
    for (const auto& slot : slots) {
        ++k;
        const std::string& key = slot.first;
        if (key.size() >= 4) {
            if (plain)
                out << params.export_sep_3 << key.substr(3) << params.export_sep_4;
            else
                out << '"' << key.substr(3) << '"' << params.export_sep_4;
        }
        // The type code is the value type the substitution declares.
        const u32 t = slot.second.value_type;
        // Plain output always shows the type in hex. Non-plain output shows types up to 16 in
        // decimal and larger ones in hex, so 21 prints as "0x15".
        if (plain)
            out << hex_text(t, 2);
        else if (t < 17)
            out << '"' << t << '"';
        else
            out << '"' << hex_text(t, 2) << '"';
        if (k < slots.size()) out << (plain ? ", " : ";");
    }
    if (!plain) out << '}';
    out << '\n';
}

void provider_block(std::ostream& out, const wevt_event_data& provider, const std::string& path, PE_FILE_UTIL& pe,
                    const user_params& params)
{
    out << "// ----------------------------------------------" << '\n';
    out << "// " << provider.name << '\n';
    out << "// " << path << '\n';
    version_line(out, pe);
    out << '\n';
    const std::string guid = guid_to_string(&provider.provider);
    out << guid << '\n';
    // Ascending ids; of entries with the same id the last one stands.
    for (auto it = provider.events.begin(); it != provider.events.end();) {
        // upper_bound jumps past every entry with this id. For ids 5, 5, 9, one line is written
        // for the second entry with id 5 and one for id 9.
        auto next = provider.events.upper_bound(it->first);
        event_line(out, guid, it->first, std::prev(next)->second, params);
        it = next;
    }
}

// A file shorter than 64 bytes, or one that does not start with "MZ", is turned away here, before
// PE_FILE_UTIL tries to parse it.
bool starts_as_executable(const std::string& path)
{
    uni::fileio file(path, false, false);
    if (!file.is_valid()) return false;
    u8 head[64];
    u32 got = sizeof(head);
    const bool read = file.read(head, &got);
    file.close();
    return read && got == sizeof(head) && head[0] == 'M' && head[1] == 'Z';
}

} // namespace

// An exception from the PE_FILE_UTIL constructor becomes a false result. The first resource whose
// name contains WEVT_TEMPLATE and whose bytes can be read ends the search in the dump mode. In the
// definitions mode, a resource is skipped when collect_event_data finds nothing in it.
bool write_event_template_export(const std::string& path, std::ostream& out, bool definitions, user_params& params)
{
    if (path.empty() || !starts_as_executable(path)) return false;
    std::unique_ptr<PE_FILE_UTIL> pe;
    try {
        pe.reset(new PE_FILE_UTIL(path));
    } catch (const std::exception&) {
        return false;
    }
    std::vector<string_offset_size> resources;
    if (!pe->get_resource_list(resources)) return false;

    std::vector<u8> buffer;
    for (const string_offset_size& r : resources) {
        if (r.name.find("WEVT_TEMPLATE") == std::string::npos) continue;
        if (!read_resource_bytes(*pe, pe->file_size(), r.offset, r.size, buffer)) continue;
        // A size above the i32 range is passed on as 0: r.size 0x80000000 becomes 0.
        const i32 size = static_cast<i32>(r.size > 0x7fffffff ? 0 : r.size);
        if (!definitions) {
            out << "File selected:  " << path << '\n';
            output_wevt_template(buffer.data(), size, out, 0, true);
            out << '\n';
            return true;
        }
        std::vector<wevt_event_data> providers;
        if (collect_event_data(providers, buffer.data(), size) == 0) continue;
        for (const wevt_event_data& p : providers)
            if (!p.events.empty()) provider_block(out, p, path, *pe, params);
        return true;
    }
    return false;
}
