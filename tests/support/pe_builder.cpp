// Builds PE32 / PE32+ test images byte by byte, with imports, exports, resources, debug, Rich, TLS and overlays.
#include "support/pe_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <unistd.h>

namespace testpe {

namespace {

// Rounds up to a multiple of a; a of zero returns v unchanged. align_up(0x1234, 0x200) = 0x1400.
u32 align_up(u32 v, u32 a) { return a ? (v + a - 1) / a * a : v; }

// Appends little-endian values to a growing byte vector.
struct writer {
    // The bytes written so far; every helper appends at the end except at32, which patches in
    // place.
    std::vector<u8> v;
    u32 size() const { return static_cast<u32>(v.size()); }
    void b(u8 x) { v.push_back(x); }
    void w16(u16 x) { b(static_cast<u8>(x)); b(static_cast<u8>(x >> 8)); }
    void w32(u32 x) { w16(static_cast<u16>(x)); w16(static_cast<u16>(x >> 16)); }
    void w64(u64 x) { w32(static_cast<u32>(x)); w32(static_cast<u32>(x >> 32)); }
    void raw(const std::vector<u8>& d) { v.insert(v.end(), d.begin(), d.end()); }
    void cstr(const std::string& s) { v.insert(v.end(), s.begin(), s.end()); b(0); }
    // Zero-fills until the size is a multiple of a; pad(0) writes nothing.
    void pad(u32 a) { while (a && v.size() % a) b(0); }
    void zeros(u32 n) { v.insert(v.end(), n, 0); }
    // Goes through put32, so a patch reaching past the current size is dropped rather than growing
    // the buffer.
    void at32(u32 off, u32 x) { put32(v, off, x); }
};

// Named keys sort before id keys, names by string order and ids numerically. Resource directories
// list entries in this order, and write_dir relies on it to match its counts.
bool key_less(const res_key& a, const res_key& b)
{
    bool an = !a.name.empty(), bn = !b.name.empty();
    if (an != bn) return an;  // named entries come first
    if (an) return a.name < b.name;
    return a.id < b.id;
}

// Wraps key_less so std::map can use it as a comparator.
struct key_order {
    bool operator()(const res_key& a, const res_key& b) const { return key_less(a, b); }
};

// A generated section: its name, flags and a function that writes its content given where it will live.
struct generated {
    std::string name;
    u32 characteristics;
    // Called with the RVA and file offset the section will receive, and the layout to fill. The
    // returned bytes become the section content.
    std::function<std::vector<u8>(u32 rva, u32 raw, pe_layout& lay)> make;
};

// Written right after the 64-byte DOS header when no dos_stub is set, followed by stub_text.
const u8 default_stub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
// Appended without its terminating NUL (sizeof - 1).
const char stub_text[] = "This program cannot be run in DOS mode.\r\r\n$";

}  // namespace

// Drops any write that would reach past the end, so the image never grows here.
void put16(std::vector<u8>& image, u64 offset, u16 value)
{
    if (offset + 2 > image.size()) return;
    image[offset] = static_cast<u8>(value);
    image[offset + 1] = static_cast<u8>(value >> 8);
}

void put32(std::vector<u8>& image, u64 offset, u32 value)
{
    // Near the end, put32 may write only its low half: on a 6-byte image at offset 3, bytes 3 and
    // 4 are set and the high half is dropped.
    put16(image, offset, static_cast<u16>(value));
    put16(image, offset + 2, static_cast<u16>(value >> 16));
}

void put64(std::vector<u8>& image, u64 offset, u64 value)
{
    put32(image, offset, static_cast<u32>(value));
    put32(image, offset + 4, static_cast<u32>(value >> 32));
}

u16 get16(const std::vector<u8>& image, u64 offset)
{
    // Reads past the end return 0. get32 built on this can return a low half with zero high bits.
    if (offset + 2 > image.size()) return 0;
    return static_cast<u16>(image[offset] | (image[offset + 1] << 8));
}

u32 get32(const std::vector<u8>& image, u64 offset)
{
    return get16(image, offset) | (static_cast<u32>(get16(image, offset + 2)) << 16);
}

// Each char becomes its own byte followed by a zero byte, with no terminator.
std::vector<u8> utf16le(const std::string& text)
{
    std::vector<u8> out;
    for (char c : text) {
        out.push_back(static_cast<u8>(c));
        out.push_back(0);
    }
    return out;
}

// Sections keep insertion order, and the returned index is the position build() places them at
// before the generated sections.
u32 pe_builder::add_section(const std::string& name, u32 flags, const std::vector<u8>& data, u32 virtual_size)
{
    section_spec s;
    s.name = name;
    s.characteristics = flags;
    s.data = data;
    s.virtual_size = virtual_size;
    sections.push_back(s);
    return static_cast<u32>(sections.size() - 1);
}

std::vector<u8> pe_builder::build(pe_layout* out_layout) const
{
    pe_layout lay;
    const u16 mach = machine ? machine : (pe64 ? 0x8664 : 0x014C);
    const u64 base = image_base ? image_base : (pe64 ? 0x140000000ull : 0x400000ull);
    // Size of one import thunk.
    const u32 thunk = pe64 ? 8 : 4;
    const u32 nrva = number_of_rva_and_sizes;
    // The fixed optional-header part plus 8 bytes per data directory, capped at 16. With 16
    // directories, PE32+ gives 112 + 128 = 240 and PE32 gives 96 + 128 = 224.
    const u32 opt_size = (pe64 ? 112 : 96) + 8 * std::min<u32>(nrva, 16);

    // ---- generated sections ----
    std::vector<generated> gen;
    // Captured by reference in the generators. It is set while user sections are placed, which
    // happens before any make() runs, so the generators see its final value.
    u32 first_code_rva_hint = 0;  // filled once section RVAs are known
    // Sixteen (RVA, size) pairs. Generators fill some of them during placement, overrides are
    // applied last, and the optional header copies them.
    std::vector<std::pair<u32, u32>> dirs(16, std::make_pair(0u, 0u));

    if (!exports.empty() || !export_name.empty()) {
        gen.push_back({".edata", scn_rdata, [&](u32 rva, u32, pe_layout&) {
            writer w;
            u32 nf = static_cast<u32>(exports.size());
            std::vector<u32> named;
            for (u32 i = 0; i < nf; ++i)
                if (!exports[i].name.empty()) named.push_back(i);
            // The name pointer table is ordered by name. Each ordinal slot holds the index into
            // the function table.
            std::sort(named.begin(), named.end(), [&](u32 a, u32 b) { return exports[a].name < exports[b].name; });
            u32 nn = static_cast<u32>(named.size());
            // The section holds a 40-byte directory, then the function, name-pointer and ordinal
            // tables, then strings. With 3 exports and 2 names: funcs 40, names 52, ords 60,
            // strings 64.
            u32 funcs = 40, names = funcs + 4 * nf, ords = names + 4 * nn, strings = ords + 2 * nn;
            w.zeros(strings);
            u32 name_rva = rva + w.size();
            w.cstr(export_name);
            w.at32(0, 0);
            w.at32(4, timestamp);
            w.at32(12, name_rva);
            w.at32(16, export_base);
            w.at32(20, nf);
            w.at32(24, nn);
            w.at32(28, rva + funcs);
            w.at32(32, rva + names);
            w.at32(36, rva + ords);
            for (u32 i = 0; i < nf; ++i) {
                // An export without its own RVA points at the first code section, or at this
                // export section if there is none. A forwarder instead points at its string inside
                // the section.
                u32 target = exports[i].rva ? exports[i].rva : (first_code_rva_hint ? first_code_rva_hint : rva);
                if (!exports[i].forwarder.empty()) {
                    target = rva + w.size();
                    w.cstr(exports[i].forwarder);
                }
                w.at32(funcs + 4 * i, target);
            }
            for (u32 k = 0; k < nn; ++k) {
                w.at32(names + 4 * k, rva + w.size());
                w.cstr(exports[named[k]].name);
                put16(w.v, ords + 2 * k, static_cast<u16>(named[k]));
            }
            return w.v;
        }});
    }

    if (!imports.empty()) {
        gen.push_back({".idata", scn_data, [&](u32 rva, u32, pe_layout&) {
            writer w;
            u32 nd = static_cast<u32>(imports.size());
            u32 idt = 0, total_thunks = 0;
            for (const import_dll& d : imports) total_thunks += static_cast<u32>(d.funcs.size()) + 1;
            // The descriptors are followed by one null descriptor, then the lookup table, the
            // address table, and the hint/name strings. Each DLL takes one thunk per function plus
            // a null. For PE32 with DLLs of 2 and 1 functions: 5 thunks, ilt 60, iat 80, names
            // 100.
            u32 ilt = (nd + 1) * 20, iat = ilt + total_thunks * thunk, names = iat + total_thunks * thunk;
            w.zeros(names);
            u32 slot = 0;
            for (u32 i = 0; i < nd; ++i) {
                const import_dll& d = imports[i];
                w.at32(idt + 20 * i + 0, rva + ilt + slot * thunk);
                w.at32(idt + 20 * i + 16, rva + iat + slot * thunk);
                for (const import_func& f : d.funcs) {
                    u64 value;
                    if (f.by_ordinal) {
                        // Ordinal imports set the top bit of the thunk width and carry no
                        // hint/name entry.
                        value = (pe64 ? 0x8000000000000000ull : 0x80000000ull) | f.ordinal;
                    } else {
                        // Keeps each hint/name entry on a 2-byte boundary.
                        w.pad(2);
                        value = rva + w.size();
                        w.w16(f.hint);
                        w.cstr(f.name);
                    }
                    // Both tables get the same value; the null terminator slot is skipped and
                    // stays zero.
                    for (u32 table : {ilt, iat}) {
                        u32 at = table + slot * thunk;
                        if (pe64)
                            put64(w.v, at, value);
                        else
                            put32(w.v, at, static_cast<u32>(value));
                    }
                    ++slot;
                }
                ++slot;  // null terminator
            }
            // DLL name strings follow all hint/name entries.
            for (u32 i = 0; i < nd; ++i) {
                w.at32(idt + 20 * i + 12, rva + w.size());
                w.cstr(imports[i].dll);
            }
            // These directory entries are written from inside the generator, through the captured
            // dirs.
            dirs[dir_import] = std::make_pair(rva + idt, (nd + 1) * 20);
            dirs[dir_iat] = std::make_pair(rva + iat, total_thunks * thunk);
            return w.v;
        }});
    }

    if (codeview.present) {
        gen.push_back({".rdata", scn_rdata, [&](u32 rva, u32 raw, pe_layout& l) {
            writer w;
            // The 28-byte debug directory comes first, directly followed by the CodeView record it
            // describes.
            w.zeros(28);
            u32 cv = w.size();
            if (codeview.nb10) {
                w.raw({'N', 'B', '1', '0'});
                w.w32(0);
                w.w32(codeview.signature);
                w.w32(codeview.age);
            } else {
                w.raw({'R', 'S', 'D', 'S'});
                w.raw(std::vector<u8>(codeview.guid, codeview.guid + 16));
                w.w32(codeview.age);
            }
            w.cstr(codeview.pdb_path);
            u32 cv_size = w.size() - cv;
            w.at32(4, timestamp);
            w.at32(12, 2);  // IMAGE_DEBUG_TYPE_CODEVIEW
            w.at32(16, cv_size);
            // The entry needs both the record's RVA and its file offset, which is why the
            // generator receives raw.
            w.at32(20, rva + cv);
            w.at32(24, raw + cv);
            dirs[dir_debug] = std::make_pair(rva, 28u);
            l.debug_directory = raw;
            l.codeview = raw + cv;
            return w.v;
        }});
    }

    if (tls) {
        gen.push_back({".tls", scn_data, [&](u32 rva, u32 raw, pe_layout& l) {
            writer w;
            // After the directory come a 16-byte template of 0xAB, an 8-byte index slot, and a
            // callback list of one entry plus a zero terminator.
            u32 dir_size = pe64 ? 40 : 24;
            w.zeros(dir_size);
            u32 tmpl = w.size();
            for (int i = 0; i < 16; ++i) w.b(0xAB);
            u32 index = w.size();
            w.zeros(8);
            u32 callbacks = w.size();
            // The callback is the VA of the first code section, or 0 if there is none, which
            // leaves the list empty.
            u64 cb = first_code_rva_hint ? base + first_code_rva_hint : 0;
            if (pe64) {
                w.w64(cb);
                w.w64(0);
                // Directory fields hold VAs, the image base plus RVA. The template ends where the
                // index slot begins, so the end and index fields share one address.
                put64(w.v, 0, base + rva + tmpl);
                put64(w.v, 8, base + rva + index);
                put64(w.v, 16, base + rva + index);
                put64(w.v, 24, base + rva + callbacks);
            } else {
                w.w32(static_cast<u32>(cb));
                w.w32(0);
                w.at32(0, static_cast<u32>(base + rva + tmpl));
                w.at32(4, static_cast<u32>(base + rva + index));
                w.at32(8, static_cast<u32>(base + rva + index));
                w.at32(12, static_cast<u32>(base + rva + callbacks));
            }
            dirs[dir_tls] = std::make_pair(rva, dir_size);
            l.tls_directory = raw;
            return w.v;
        }});
    }

    if (!resources.empty()) {
        gen.push_back({".rsrc", scn_rdata, [&](u32 rva, u32 raw, pe_layout& l) {
            typedef std::map<u16, size_t> lang_map;
            typedef std::map<res_key, lang_map, key_order> name_map;
            std::map<res_key, name_map, key_order> tree;
            // Builds a type, name, language tree of resource indices. A repeated triple keeps the
            // last index; earlier duplicates still get data entries and blobs, but no directory
            // points at them.
            for (size_t i = 0; i < resources.size(); ++i)
                tree[resources[i].type][resources[i].name][resources[i].lang] = i;

            // First pass: offsets of every directory, string, data entry and blob.
            u32 off = 16 + 8 * static_cast<u32>(tree.size());
            // Keyed by the address of each inner map. Those addresses stay fixed because no map is
            // changed after this point.
            std::map<const void*, u32> dir_off;
            // Each directory is a 16-byte header plus 8 bytes per entry. Type-level directories
            // come first, then name-level ones.
            for (auto& t : tree) {
                dir_off[&t.second] = off;
                off += 16 + 8 * static_cast<u32>(t.second.size());
            }
            for (auto& t : tree)
                for (auto& n : t.second) {
                    dir_off[&n.second] = off;
                    off += 16 + 8 * static_cast<u32>(n.second.size());
                }
            std::map<std::string, u32> str_off;
            // Each distinct name is stored once, as a u16 length and UTF-16 text without a
            // terminator, so "ICON" takes 10 bytes. Type and name levels share entries.
            auto note_name = [&](const res_key& k) {
                if (k.name.empty() || str_off.count(k.name)) return;
                str_off[k.name] = off;
                off += 2 + 2 * static_cast<u32>(k.name.size());
            };
            for (auto& t : tree) {
                note_name(t.first);
                for (auto& n : t.second) note_name(n.first);
            }
            off = align_up(off, 4);
            std::vector<u32> entry_off(resources.size()), blob_off(resources.size());
            for (size_t i = 0; i < resources.size(); ++i) {
                entry_off[i] = off;
                off += 16;
            }
            for (size_t i = 0; i < resources.size(); ++i) {
                // With one id type, name and language, the root takes 24 bytes, the type directory
                // sits at 24, the name directory at 48, the data entry at 72, and the blob at 88.
                off = align_up(off, 8);
                blob_off[i] = off;
                off += static_cast<u32>(resources[i].data.size());
            }

            writer w;
            w.zeros(off);
            // The first 12 header bytes stay zero. Entries arrive in key_less order, so the named
            // entries precede the id entries as the two counts describe.
            auto write_dir = [&](u32 at, const std::vector<std::pair<res_key, u32>>& entries) {
                u16 named = 0, ids = 0;
                for (auto& e : entries) (e.first.name.empty() ? ids : named)++;
                put16(w.v, at + 12, named);
                put16(w.v, at + 14, ids);
                u32 p = at + 16;
                for (auto& e : entries) {
                    // Name entries set the top bit over a string offset. Subdirectory offsets also
                    // set it, while language entries point at data entries without it.
                    w.at32(p, e.first.name.empty() ? e.first.id : (0x80000000u | str_off[e.first.name]));
                    w.at32(p + 4, e.second);
                    p += 8;
                }
            };
            std::vector<std::pair<res_key, u32>> root;
            for (auto& t : tree) root.push_back(std::make_pair(t.first, 0x80000000u | dir_off[&t.second]));
            write_dir(0, root);
            for (auto& t : tree) {
                std::vector<std::pair<res_key, u32>> names;
                for (auto& n : t.second) names.push_back(std::make_pair(n.first, 0x80000000u | dir_off[&n.second]));
                write_dir(dir_off[&t.second], names);
                for (auto& n : t.second) {
                    std::vector<std::pair<res_key, u32>> langs;
                    // Builds an id key from the language number.
                    for (auto& lg : n.second) langs.push_back(std::make_pair(res_key(lg.first), entry_off[lg.second]));
                    write_dir(dir_off[&n.second], langs);
                }
            }
            for (auto& s : str_off) {
                put16(w.v, s.second, static_cast<u16>(s.first.size()));
                std::vector<u8> u = utf16le(s.first);
                std::copy(u.begin(), u.end(), w.v.begin() + s.second + 2);
            }
            l.resource_data_entries.clear();
            l.resource_data.clear();
            for (size_t i = 0; i < resources.size(); ++i) {
                // A data entry holds the blob's RVA, not its file offset, then the size and code
                // page; the fourth dword stays zero.
                w.at32(entry_off[i], rva + blob_off[i]);
                w.at32(entry_off[i] + 4, static_cast<u32>(resources[i].data.size()));
                w.at32(entry_off[i] + 8, resources[i].code_page);
                std::copy(resources[i].data.begin(), resources[i].data.end(), w.v.begin() + blob_off[i]);
                // Layout offsets are file offsets, found by adding the section's raw start.
                l.resource_data_entries.push_back(raw + entry_off[i]);
                l.resource_data.push_back(raw + blob_off[i]);
            }
            dirs[dir_resource] = std::make_pair(rva, w.size());
            l.resource_root = raw;
            l.resource_rva = rva;
            return w.v;
        }});
    }

    // ---- DOS header, stub, Rich ----
    writer img;
    img.zeros(64);
    img.v[0] = 'M';
    img.v[1] = 'Z';
    // Fixed DOS header fields. e_lfanew at 0x3C is patched once the stub and Rich data are laid
    // out.
    put16(img.v, 2, 0x90);
    put16(img.v, 4, 3);
    put16(img.v, 8, 4);
    put16(img.v, 12, 0xFFFF);
    put16(img.v, 16, 0xB8);
    put16(img.v, 24, 0x40);
    // The default stub is 64 + 14 + 43 bytes, padded to 128. A custom stub is only padded to 8.
    if (dos_stub.empty()) {
        img.raw(std::vector<u8>(default_stub, default_stub + sizeof(default_stub)));
        img.raw(std::vector<u8>(stub_text, stub_text + sizeof(stub_text) - 1));
        img.pad(64);
    } else {
        img.raw(dos_stub);
        img.pad(8);
    }
    if (!rich.empty()) {
        lay.rich = img.size();
        // Every dword is XORed with the key except the three padding dwords, which are the key
        // itself, and the final marker and key.
        img.w32(0x536E6144u ^ rich_key);
        for (int i = 0; i < 3; ++i) img.w32(rich_key);
        for (const rich_entry& e : rich) {
            img.w32(e.comp_id ^ rich_key);
            img.w32(e.count ^ rich_key);
        }
        img.w32(0x68636952u);
        img.w32(rich_key);
        lay.rich_end = img.size();
        img.pad(16);
    }
    img.pad(8);
    u32 e_lfanew = img.size();
    // With the default stub and no Rich data, the PE header starts at 0x80.
    img.at32(0x3C, e_lfanew);

    // ---- headers ----
    u32 nsec = static_cast<u32>(sections.size() + gen.size());
    // Offsets follow from the 4-byte signature and 20-byte file header, so the optional header
    // begins 24 bytes past e_lfanew.
    lay.pe_signature = e_lfanew;
    lay.file_header = e_lfanew + 4;
    lay.number_of_sections = lay.file_header + 2;
    lay.size_of_optional_header = lay.file_header + 16;
    lay.optional_header = e_lfanew + 24;
    lay.magic = lay.optional_header;
    lay.entry_point = lay.optional_header + 16;
    lay.checksum = lay.optional_header + 64;
    lay.size_of_headers = lay.optional_header + 60;
    lay.number_of_rva_and_sizes = lay.optional_header + (pe64 ? 108 : 92);
    lay.data_directories = lay.optional_header + (pe64 ? 112 : 96);
    lay.section_table = lay.optional_header + opt_size;
    // Each section header takes 40 bytes. With e_lfanew 0x80, PE32, 16 directories and 3 sections:
    // 0x178 + 120 = 0x1F0, aligned to 0x200 with a 0x200 file alignment.
    u32 headers_end = static_cast<u32>(lay.section_table) + 40 * nsec;
    u32 size_of_headers = align_up(headers_end, file_alignment);

    // ---- section placement ----
    struct placed {
        std::string name;
        u32 flags, rva, vsize, raw, raw_size;
        std::vector<u8> data;
    };
    std::vector<placed> all;
    u32 rva = align_up(size_of_headers, section_alignment);
    u32 raw = size_of_headers;
    // A zero vsize or raw size means derive it from the data. A 0x300-byte section with alignments
    // of 0x200 and 0x1000 gets raw size 0x400 and advances the RVA by 0x1000. A zero raw size
    // yields a zero file pointer and no raw advance.
    auto place = [&](const std::string& name, u32 flags, const std::vector<u8>& data, u32 vsize_in, u32 raw_in) {
        placed p;
        p.name = name;
        p.flags = flags;
        p.rva = rva;
        p.data = data;
        p.vsize = vsize_in ? vsize_in : static_cast<u32>(data.size());
        p.raw_size = raw_in ? raw_in : align_up(static_cast<u32>(data.size()), file_alignment);
        p.raw = p.raw_size ? raw : 0;
        raw += p.raw_size;
        // Even an empty section consumes one section alignment of address space.
        rva += align_up(std::max<u32>(p.vsize, 1), section_alignment);
        all.push_back(p);
    };
    for (const section_spec& s : sections) {
        place(s.name, s.characteristics, s.data, s.virtual_size, s.raw_size);
        if (!first_code_rva_hint && (s.characteristics & scn_code)) first_code_rva_hint = all.back().rva;
    }
    // Generated sections follow the user sections in push order: .edata, .idata, .rdata, .tls,
    // .rsrc. make() receives the current rva and raw, which are exactly where place() then puts
    // the content.
    for (generated& g : gen) {
        std::vector<u8> content = g.make(rva, raw, lay);
        place(g.name, g.characteristics, content, 0, 0);
        if (g.name == ".edata") {
            dirs[dir_export] = std::make_pair(all.back().rva, static_cast<u32>(content.size()));
            lay.export_directory = all.back().raw;
        }
        if (g.name == ".idata") {
            lay.import_descriptors = all.back().raw;
            // The IAT's file offset is the section's raw start plus the IAT's distance from the
            // section's RVA.
            lay.iat = all.back().raw + (dirs[dir_iat].first - all.back().rva);
        }
    }
    // rva is already section-aligned after the last placement.
    u32 size_of_image = rva;
    // 0xFFFFFFFF selects the first code section's RVA, which is 0 when no code section exists.
    u32 entry = entry_rva != 0xFFFFFFFF ? entry_rva : first_code_rva_hint;

    // ---- optional header ----
    writer opt;
    opt.w16(pe64 ? 0x20B : 0x10B);
    opt.b(14);
    opt.b(0);
    u32 code_size = 0, idata_size = 0, udata_size = 0, base_of_data = 0;
    for (const placed& p : all) {
        if (p.flags & scn_code) code_size += p.raw_size;
        if (p.flags & scn_idata) idata_size += p.raw_size;
        if (p.flags & scn_udata) udata_size += p.vsize;
        // The base of data is the first non-code section's RVA; only PE32 writes it.
        if (!base_of_data && !(p.flags & scn_code)) base_of_data = p.rva;
    }
    opt.w32(code_size);
    opt.w32(idata_size);
    opt.w32(udata_size);
    opt.w32(entry);
    opt.w32(first_code_rva_hint);
    if (pe64) {
        opt.w64(base);
    } else {
        opt.w32(base_of_data);
        opt.w32(static_cast<u32>(base));
    }
    opt.w32(section_alignment);
    opt.w32(file_alignment);
    opt.w16(os_major);
    opt.w16(os_minor);
    opt.w16(0);
    opt.w16(0);
    opt.w16(subsystem_major);
    opt.w16(subsystem_minor);
    opt.w32(0);
    opt.w32(size_of_image);
    opt.w32(size_of_headers);
    opt.w32(checksum);
    opt.w16(subsystem);
    opt.w16(dll_characteristics);
    // Stack reserve and commit, then heap reserve and commit: 8 bytes each in PE32+, 4 in PE32.
    for (u64 v : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull}) {
        if (pe64)
            opt.w64(v);
        else
            opt.w32(static_cast<u32>(v));
    }
    opt.w32(0);
    opt.w32(nrva);

    // ---- trailing data: overlay, then the certificate ----
    u32 end = raw;
    // The overlay starts right after the last section's raw data.
    if (!overlay.empty()) {
        lay.overlay = end;
        end += static_cast<u32>(overlay.size());
    }
    u32 cert_len = 0;
    if (!certificate.empty()) {
        // The security directory stores a file offset. The entry length is the 8-byte header plus
        // the bytes, rounded to 8, so 13 bytes give 24.
        end = align_up(end, 8);
        lay.certificate = end;
        cert_len = align_up(8 + static_cast<u32>(certificate.size()), 8);
        dirs[dir_security] = std::make_pair(end, cert_len);
        end += cert_len;
    }
    // Overrides replace anything generated; indexes of 16 or more are ignored.
    for (const auto& o : dir_override)
        if (o.first < 16) dirs[o.first] = o.second;
    // Writes exactly the directories counted in opt_size.
    for (u32 i = 0; i < std::min<u32>(nrva, 16); ++i) {
        opt.w32(dirs[i].first);
        opt.w32(dirs[i].second);
    }

    // ---- assemble ----
    img.raw({'P', 'E', 0, 0});
    img.w16(mach);
    img.w16(static_cast<u16>(nsec));
    img.w32(timestamp);
    img.w32(0);
    img.w32(0);
    img.w16(static_cast<u16>(opt_size));
    img.w16(characteristics);
    img.raw(opt.v);
    for (u32 i = 0; i < all.size(); ++i) {
        const placed& p = all[i];
        u8 name[8] = {};
        // Names are cut to 8 bytes and zero-filled; an 8-byte name has no NUL.
        std::memcpy(name, p.name.data(), std::min<size_t>(8, p.name.size()));
        img.raw(std::vector<u8>(name, name + 8));
        img.w32(p.vsize);
        img.w32(p.rva);
        img.w32(p.raw_size);
        img.w32(p.raw);
        img.w32(0);
        img.w32(0);
        img.w16(0);
        img.w16(0);
        img.w32(p.flags);
        lay.section_raw.push_back(p.raw);
        lay.section_rva.push_back(p.rva);
        // If two sections share a name, the later index wins.
        lay.section_index[p.name] = i;
    }
    // img holds exactly headers_end bytes here, because the optional header writer produces
    // opt_size bytes, so this pads to the aligned size.
    img.zeros(size_of_headers - img.size());
    for (const placed& p : all) {
        if (!p.raw_size) continue;
        // Content is cut to raw_size or zero-extended. Writing back to back reproduces each p.raw,
        // since place() advanced raw by the same sizes.
        std::vector<u8> d(p.data.begin(), p.data.begin() + std::min<size_t>(p.data.size(), p.raw_size));
        d.resize(p.raw_size, 0);
        img.raw(d);
    }
    img.raw(overlay);
    if (!certificate.empty()) {
        // Zero-fills up to the 8-aligned offset chosen above, then writes the table entry with the
        // same length as the directory.
        img.zeros(static_cast<u32>(lay.certificate) - img.size());
        certificate_entry entry;
        entry.bytes = certificate;
        entry.length = cert_len;
        img.raw(certificate_table({entry}));
    }
    lay.file_size = img.size();
    if (out_layout) *out_layout = lay;
    return img.v;
}

// ---- resource payloads ----

namespace {

// One node of a version-information tree: header, key, value, then children, each on a 4-byte boundary.
std::vector<u8> vs_node(const std::string& key, const std::vector<u8>& value, u16 value_length, u16 type,
                        const std::vector<std::vector<u8>>& children)
{
    // wLength is patched at the end and covers the header, key, value and children, but not any
    // padding after the last child.
    writer w;
    w.w16(0);
    w.w16(value_length);
    w.w16(type);
    w.raw(utf16le(key));
    w.w16(0);
    w.pad(4);
    w.raw(value);
    for (const std::vector<u8>& c : children) {
        w.pad(4);
        w.raw(c);
    }
    put16(w.v, 0, static_cast<u16>(w.size()));
    return w.v;
}

}  // namespace

std::vector<u8> version_info(const std::vector<std::pair<std::string, std::string>>& strings, u32 file_version_ms,
                             u32 file_version_ls, const std::string& lang_codepage)
{
    std::vector<std::vector<u8>> string_nodes;
    for (const auto& kv : strings) {
        std::vector<u8> value = utf16le(kv.second);
        value.push_back(0);
        value.push_back(0);
        // Text values count characters including the terminator, while binary nodes pass byte
        // counts such as 52 and 4.
        string_nodes.push_back(vs_node(kv.first, value, static_cast<u16>(kv.second.size() + 1), 1, {}));
    }
    std::vector<u8> table = vs_node(lang_codepage, {}, 0, 1, string_nodes);
    std::vector<u8> sfi = vs_node("StringFileInfo", {}, 0, 1, {table});
    std::vector<u8> translation = {0x09, 0x04, 0xB0, 0x04};
    std::vector<u8> var = vs_node("Translation", translation, 4, 0, {});
    std::vector<u8> vfi = vs_node("VarFileInfo", {}, 0, 1, {var});

    writer fixed;
    // Thirteen dwords, 52 bytes. The file and product versions both take the same two arguments.
    fixed.w32(0xFEEF04BD);
    fixed.w32(0x00010000);
    fixed.w32(file_version_ms);
    fixed.w32(file_version_ls);
    fixed.w32(file_version_ms);
    fixed.w32(file_version_ls);
    fixed.w32(0x3F);
    fixed.w32(0);
    fixed.w32(0x00040004);  // VOS_NT_WINDOWS32
    fixed.w32(1);           // VFT_APP
    fixed.w32(0);
    fixed.w32(0);
    fixed.w32(0);
    return vs_node("VS_VERSION_INFO", fixed.v, 52, 0, {sfi, vfi});
}

std::vector<u8> certificate_table(const std::vector<certificate_entry>& entries)
{
    writer w;
    for (const certificate_entry& e : entries) {
        // A negative length is replaced by 8 + payload size; any other length is written as given,
        // even if it disagrees with the payload.
        w.w32(e.length < 0 ? 8 + static_cast<u32>(e.bytes.size()) : static_cast<u32>(e.length));
        w.w16(e.revision);
        w.w16(e.type);
        w.raw(e.bytes);
        w.pad(8);
    }
    return w.v;
}

std::vector<u8> string_table_block(const std::vector<std::string>& strings)
{
    writer w;
    // Always 16 entries. Missing strings become zero-length entries, strings past the 16th are
    // dropped, and no terminators are written.
    for (size_t i = 0; i < 16; ++i) {
        std::string s = i < strings.size() ? strings[i] : std::string();
        w.w16(static_cast<u16>(s.size()));
        w.raw(utf16le(s));
    }
    return w.v;
}

std::vector<u8> message_table(const std::vector<message_spec>& messages)
{
    std::vector<message_spec> sorted = messages;
    std::sort(sorted.begin(), sorted.end(), [](const message_spec& a, const message_spec& b) { return a.id < b.id; });
    std::vector<std::pair<size_t, size_t>> blocks;  // [first, last] indices into sorted
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Consecutive ids share a block, so ids 1, 2 and 5 give blocks [1..2] and [5..5]. A
        // repeated id is not id+1, so it opens a new block.
        if (!blocks.empty() && sorted[i].id == sorted[blocks.back().second].id + 1)
            blocks.back().second = i;
        else
            blocks.push_back(std::make_pair(i, i));
    }
    writer w;
    w.w32(static_cast<u32>(blocks.size()));
    w.zeros(12 * static_cast<u32>(blocks.size()));
    for (size_t b = 0; b < blocks.size(); ++b) {
        u32 hdr = 4 + 12 * static_cast<u32>(b);
        w.at32(hdr, sorted[blocks[b].first].id);
        w.at32(hdr + 4, sorted[blocks[b].second].id);
        // The block's entries begin at the current table size, an offset from the start of the
        // table.
        w.at32(hdr + 8, w.size());
        for (size_t i = blocks[b].first; i <= blocks[b].second; ++i) {
            const message_spec& m = sorted[i];
            std::vector<u8> text = m.unicode ? utf16le(m.text) : std::vector<u8>(m.text.begin(), m.text.end());
            // Text gets its terminator and is padded so that the text plus its 4-byte header is a
            // multiple of 4. ANSI "hi" becomes 4 bytes with length 8; Unicode "hi" becomes 8 bytes
            // with length 12.
            text.resize(text.size() + (m.unicode ? 2 : 1), 0);
            while ((text.size() + 4) % 4) text.push_back(0);
            w.w16(static_cast<u16>(text.size() + 4));
            w.w16(m.unicode ? 1 : 0);
            w.raw(text);
        }
    }
    return w.v;
}

std::vector<u8> uniform_bytes(u64 n, u32 seed)
{
    std::vector<u8> out(static_cast<size_t>(n));
    // Starts from i mod 256, so for any multiple of 256 each byte value appears equally often; the
    // shuffle below only reorders them.
    for (u64 i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<u8>(i);
    u64 state = seed ? seed : 1;
    for (u64 i = n; i > 1; --i) {
        // A 64-bit linear congruential step drives a Fisher-Yates shuffle from its high bits. Seed
        // 0 acts as 1, and a given seed and n always yield the same bytes.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        u64 j = (state >> 33) % i;
        std::swap(out[static_cast<size_t>(i - 1)], out[static_cast<size_t>(j)]);
    }
    return out;
}

temp_file::temp_file(const std::vector<u8>& content)
{
    // Uses TMPDIR when it is set and non-empty, otherwise /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/binsift_pe_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    // If mkstemp fails, path stays empty, which the destructor and read_back both tolerate.
    if (fd < 0) return;
    path = buf.data();
    // A short or failed write removes the file and clears path; empty content leaves an empty
    // file.
    if (!content.empty() && ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        ::unlink(path.c_str());
        path.clear();
    }
    ::close(fd);
}

temp_file::~temp_file()
{
    // Removes the file only if construction succeeded.
    if (!path.empty()) ::unlink(path.c_str());
}

std::vector<u8> temp_file::read_back() const
{
    // An empty or missing path leaves the stream failed, so the result is empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testpe
