// PE image reader: construction, header parse, region map with tested gaps, and the resource walk.
#include "image/pe_file_util.h"
#include "nv/nv_utf16.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>

namespace {

// Resources larger than this but not above large_region are tested only while
// resource_bytes_tested_ plus their size stays within PE_MAX_RESOURCE_BYTES_TESTED.
constexpr u64 small_region = FILE_STATS::gap_untested_max;  // resources up to this size are not tested
// A resource above this size is never tested; collect_resources appends " [too large for
// analysis]" to its name instead.
constexpr u64 large_region = FILE_STATS::gap_tested_max;    // above this they are too large to test
// fetch aligns windows with offset & ~(read_window - 1), which is an alignment only while this
// stays a power of two. Example: offset 70000 gets a window starting at 65536.
constexpr u32 read_window = 65536;             // size of the read-through window

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------

PE_FILE_UTIL::PE_FILE_UTIL(const std::string& p) : FILE_STATS(p, false)
{
    // init_fields puts every field, valid included, into its unparsed state; the result of parse
    // then becomes valid.
    init_fields();
    valid = parse();
}

PE_FILE_UTIL::PE_FILE_UTIL(const std::string& p, bool whole_file_stats) : FILE_STATS(p, false, whole_file_stats)
{
    init_fields();
    valid = parse();
}

// A null pointer becomes an empty path, because std::string cannot be built from null.
PE_FILE_UTIL::PE_FILE_UTIL(const char* p) : PE_FILE_UTIL(std::string(p ? p : "")) {}

PE_FILE_UTIL::PE_FILE_UTIL(const std::vector<u8>& image) : FILE_STATS(image)
{
    init_fields();
    // An empty image skips parse, so valid keeps the false that init_fields set through clear.
    if (!image.empty()) valid = parse();
}

PE_FILE_UTIL::PE_FILE_UTIL(const u8* data, u32 n) : FILE_STATS(data, n)
{
    init_fields();
    // A null pointer or a zero length likewise leaves the object unparsed, with valid false.
    if (data && n) valid = parse();
}

PE_FILE_UTIL::~PE_FILE_UTIL()
{
    regions.clear();
    dos_stub.clear();
    resources.clear();
    resource_pairs.clear();
    sections.clear();
}

// parse calls this too. A second parse therefore drops the cached window along with everything
// clear() resets, and resource_bytes_tested_ starts again at zero.
void PE_FILE_UTIL::init_fields()
{
    window_.clear();
    window_offset_ = 0;
    resource_bytes_tested_ = 0;
    clear();
}

// optional_header_size defaults to the PE32 size, which is what parse picks for any Magic other
// than the PE32+ one.
void PE_FILE_UTIL::clear()
{
    valid = false;
    std::memset(&dos_header, 0, sizeof dos_header);
    std::memset(&file_header, 0, sizeof file_header);
    std::memset(&optional_header32, 0, sizeof optional_header32);
    std::memset(&optional_header64, 0, sizeof optional_header64);
    sections.clear();
    resource_pairs.clear();
    resources.clear();
    dos_stub.clear();
    regions.clear();
    whole_file = whole_file_facts();
    is64 = false;
    optional_header_size = IMAGE_SIZEOF_NT_OPTIONAL32_HEADER;
    entry_rva = 0;
    entry_file_offset = 0;
    image_base = 0;
}

// ---------------------------------------------------------------------------------------
// Checked reads
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::fetch(u64 offset, u32 n, void* out)
{
    // Each read is checked against the file size first. A zero length, a closed file or a span
    // running past the end fails without touching the window.
    if (n == 0 || !opened || !bin::range_ok(size, offset, n)) return false;
    // Memory-backed data and reads over half a window (32768 bytes) go straight to read_at. Only
    // smaller file reads use the window, and this bound is what lets such a read always fit in one
    // window below.
    if (in_memory || n > read_window / 2) return read_at(out, n, offset, true);
    // A hit needs the whole request inside the cached bytes. offset >= window_offset_ is tested
    // first, so the subtraction cannot wrap.
    if (!window_.empty() && offset >= window_offset_ && bin::range_ok(window_.size(), offset - window_offset_, n)) {
        std::memcpy(out, window_.data() + (offset - window_offset_), n);
        return true;
    }
    // The window normally starts at the read_window boundary at or below offset.
    u64 start = offset & ~static_cast<u64>(read_window - 1);
    // If the request would run past that aligned block, the window starts at offset instead; n is
    // at most 32768 here, so it then fits. Example: offset 65530 with n 100 aligns to 0, but 65530
    // + 100 exceeds 65536, so start becomes 65530.
    if (offset + n - start > read_window) start = offset;
    // Near the end of the file the window is shortened to the bytes that remain. Because the range
    // check passed, it still covers offset + n.
    u32 length = static_cast<u32>(std::min<u64>(read_window, size - start));
    // If the window cannot be allocated, the read still succeeds directly, just without caching.
    try {
        window_.resize(length);
    } catch (...) {
        window_.clear();
        return read_at(out, n, offset, true);
    }
    // On a failed fill the window is emptied, so partial bytes are never served as a later hit.
    if (!read_at(window_.data(), length, start, true)) {
        window_.clear();
        return false;
    }
    // window_offset_ changes only after a successful fill, which keeps it paired with window_'s
    // contents.
    window_offset_ = start;
    std::memcpy(out, window_.data() + (offset - start), n);
    return true;
}

bool PE_FILE_UTIL::read_bytes(u64 offset, u32 n, std::vector<u8>& out)
{
    // Checked before sizing so a length taken from the file cannot force an allocation.
    if (n == 0 || !opened || !bin::range_ok(size, offset, n)) return false;
    // resize can throw for a large n that still fits in the file; that is reported as a failed
    // read.
    try {
        out.resize(n);
    } catch (...) {
        return false;
    }
    return fetch(offset, n, out.data());
}

bool PE_FILE_UTIL::read_cstring(u64 offset, u32 max, std::string& out)
{
    // out is cleared first, so every failure path returns an empty string.
    out.clear();
    if (!opened || offset >= size || max == 0) return false;
    // The read is clipped to the bytes left in the file: with size 1000, offset 990 and max 64,
    // only 10 bytes are read.
    u32 n = static_cast<u32>(std::min<u64>(max, size - offset));
    std::vector<u8> buf;
    if (!read_bytes(offset, n, buf)) return false;
    out = bin::le_reader(buf).cstring_at(0, n);
    return true;
}

// ---------------------------------------------------------------------------------------
// Parse
// ---------------------------------------------------------------------------------------

bool PE_FILE_UTIL::parse()
{
    // Parsing again rebuilds the record rather than adding to the lists of the first parse;
    // `valid` stays for the caller to set from the result, as the constructors do.
    const bool was_valid = valid;
    init_fields();
    valid = was_valid;
    // gathered collects named file spans (DOS part, PE headers, two directories, sections) that
    // build_region_map later turns into the region map.
    std::set<string_offset_size> gathered;

    // Anything without the DOS signature in its first 64 bytes is rejected before any other read.
    if (!read_object(0, dos_header) || dos_header.e_magic != IMAGE_DOS_SIGNATURE) return false;

    const i64 lfanew = dos_header.e_lfanew;
    // e_lfanew is signed, so a negative value fails here. So does any value that would put the NT
    // headers inside the 64-byte DOS header or past the end of the file.
    if (lfanew < 64 || static_cast<u64>(lfanew) > size) return false;
    const u64 nt = static_cast<u64>(lfanew);
    // The DOS header and stub together form one span, from 0 up to the NT headers.
    gathered.insert(string_offset_size("dos_headers", 0, nt));

    // When nt is exactly 64 there is no stub, and dos_stub stays empty.
    if (nt > 64) {
        // read_bytes takes a u32 length, so a stub longer than 0xFFFFFFFF bytes is refused rather
        // than truncated.
        if (nt - 64 > 0xFFFFFFFFull || !read_bytes(64, static_cast<u32>(nt - 64), dos_stub)) return false;
    }

    u32 signature = 0;
    // The 4-byte signature is followed by the 20-byte file header, so the optional header begins
    // at nt + 24.
    if (!read_object(nt, signature) || signature != IMAGE_NT_SIGNATURE) return false;
    if (!read_object(nt + 4, file_header)) return false;
    // Magic lies at byte 0 in both optional-header layouts, so reading the PE32 form first is
    // enough to choose the layout.
    if (!read_object(nt + 24, optional_header32)) return false;
    is64 = optional_header32.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    // Only the PE32+ Magic selects 240 bytes. Any other value, the ROM magic included, is read as
    // 224 bytes.
    optional_header_size = is64 ? IMAGE_SIZEOF_NT_OPTIONAL64_HEADER : IMAGE_SIZEOF_NT_OPTIONAL32_HEADER;
    {
        std::vector<u8> raw;
        // The chosen number of bytes is read again and copied into optional_header64. A file too
        // short for the full header fails here.
        if (!read_bytes(nt + 24, optional_header_size, raw)) return false;
        bin::le_reader(raw).bytes_at(0, &optional_header64, optional_header_size);
    }

    if (is64) {
        image_base = optional_header64.ImageBase;
        entry_rva = optional_header64.AddressOfEntryPoint;
    } else {
        image_base = optional_header32.ImageBase;
        entry_rva = optional_header32.AddressOfEntryPoint;
    }

    IMAGE_DATA_DIRECTORY dir{};
    // The certificate table's address is recorded as a file span with no RVA conversion, and the
    // bound-import span below is recorded the same way. A zero address or size means the directory
    // is absent.
    if (data_directory(IMAGE_DIRECTORY_ENTRY_SECURITY, dir) && dir.VirtualAddress && dir.Size)
        gathered.insert(string_offset_size("digital_cert", dir.VirtualAddress, dir.Size));
    if (data_directory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT, dir) && dir.VirtualAddress && dir.Size)
        gathered.insert(string_offset_size("bound_import", dir.VirtualAddress, dir.Size));

    const u32 count = file_header.NumberOfSections;
    const u64 table = section_table_offset();
    // The header span runs from the signature to the end of the section table. Example: nt 128, a
    // table at 376 and 3 sections give 376 - 128 + 120 = 368 bytes.
    gathered.insert(string_offset_size("pe_headers", nt, table - nt + 40ull * count));
    // The whole table must be present before anything is reserved for it.
    if (!bin::count_fits(size >= table ? size - table : 0, count, IMAGE_SIZEOF_SECTION_HEADER)) return false;
    sections.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER header{};
        if (!read_object(table + 40ull * i, header)) return false;
        // The eight name bytes need not end in a NUL, so the text is bounded at eight.
        std::string name = bin::le_reader(header.Name, IMAGE_SIZEOF_SHORT_NAME).cstring_at(0, IMAGE_SIZEOF_SHORT_NAME);
        // A section with no raw data gets no span and cannot supply the entry point's file offset,
        // but it is still listed.
        if (header.SizeOfRawData != 0) {
            gathered.insert(string_offset_size(name, header.PointerToRawData, header.SizeOfRawData));
            // The first section whose virtual range holds entry_rva maps it to a file offset. The
            // end of the range is summed in 64 bits so it cannot wrap. Example: VirtualAddress
            // 0x1000, PointerToRawData 0x400 and entry 0x1234 give 0x634.
            if (entry_file_offset == 0 && header.VirtualAddress <= entry_rva &&
                static_cast<u64>(entry_rva) < static_cast<u64>(header.VirtualAddress) + header.VirtualSize)
                entry_file_offset = entry_rva - header.VirtualAddress + header.PointerToRawData;
        }
        sections.emplace_back(std::move(name), header);
    }

    // The region map needs every span gathered first. Resources are collected after it and sorted
    // at the end.
    build_region_map(gathered);
    collect_resources();
    std::sort(resources.begin(), resources.end());
    return true;
}

void PE_FILE_UTIL::build_region_map(const std::set<string_offset_size>& gathered)
{
    // cursor marks the end of the last span kept. Spans are taken in the set's order. An empty
    // span, or one starting before cursor, is dropped, and the space before each kept span becomes
    // a named gap. Example: spans (0,128) and (1024,512) yield the gap (128,896).
    u64 cursor = 0;
    for (const string_offset_size& r : gathered) {
        if (r.size == 0 || r.offset < cursor) continue;
        if (r.offset > cursor) regions.insert(string_offset_size(gap_name(cursor, r.offset - cursor), cursor, r.offset - cursor));
        regions.insert(r);
        cursor = r.offset + r.size;
    }
    // Bytes after the last span, up to the file size, become a final gap. If a span already runs
    // past the end, cursor is beyond size and no gap is added.
    if (cursor < size) regions.insert(string_offset_size(gap_name(cursor, size - cursor), cursor, size - cursor));
}

bool PE_FILE_UTIL::region_is_random(u64 offset, u64 n)
{
    // compute_stats takes a u32 length, so a longer span is reported as not random rather than
    // tested in part.
    if (n > 0xFFFFFFFFull) return false;
    STATS st;
    // A failed statistics pass also counts as not random.
    return compute_stats(offset, static_cast<u32>(n), st) && st.is_random();
}

std::string PE_FILE_UTIL::gap_name(u64 offset, u64 n)
{
    return classify_gap(offset, n);
}

// ---------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------

void PE_FILE_UTIL::collect_resources()
{
    IMAGE_DATA_DIRECTORY dir{};
    IMAGE_SECTION_HEADER holder{};
    // If there is no resource directory, or it sits at address 0, both resource lists stay empty.
    if (!data_directory(IMAGE_DIRECTORY_ENTRY_RESOURCE, dir) || dir.VirtualAddress == 0) return;
    if (!GetSectionHeaderByRva(dir.VirtualAddress, &holder)) return;
    // The directory RVA becomes a file offset through the section holding it: RVA 0x5200 in a
    // section at 0x5000 with raw data at 0x3000 gives 0x3200. The arithmetic is signed so that a
    // negative result can be caught.
    const i64 root = static_cast<i64>(dir.VirtualAddress) - holder.VirtualAddress + holder.PointerToRawData;
    if (root < 0 || root > 0xFFFFFFFFll) return;

    std::vector<std::string> names;
    std::vector<u32> rvas, sizes;
    try {
        enum_resources(static_cast<u32>(root), names, rvas, sizes);
    } catch (...) {
        // Whatever the walk listed before running out of memory is kept.
    }

    // The walk appends to three lists one after another. Taking the shortest length keeps only
    // entries that are complete in all three.
    const size_t n = std::min(names.size(), std::min(rvas.size(), sizes.size()));
    resources.reserve(n);
    resource_pairs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Each data RVA is mapped through the same section as the directory, using the same
        // formula as root.
        const i64 f = static_cast<i64>(rvas[i]) - holder.VirtualAddress + holder.PointerToRawData;
        // The first entry that maps below 0 or past the file ends the listing, so the entries
        // after it are dropped too.
        if (f < 0 || static_cast<u64>(f) > size || f > 0xFFFFFFFFll) break;
        const u32 s = sizes[i];
        std::string name = names[i];
        if (s > large_region) {
            name += " [too large for analysis]";
        } else if (s > small_region && resource_bytes_tested_ + s <= PE_MAX_RESOURCE_BYTES_TESTED) {
            resource_bytes_tested_ += s;
            if (region_is_random(static_cast<u64>(f), s)) name += " [entropy high]";
        }
        // Each listed resource gets one named record and one offset/size pair. f was checked above
        // to fit in 32 bits.
        resources.emplace_back(std::move(name), static_cast<u64>(f), s);
        UINT32_PAIR pair;
        pair.offset = static_cast<u32>(f);
        pair.size = s;
        resource_pairs.push_back(pair);
    }
}

void resource_type_name(i32 id, std::string& out)
{
    // The table is indexed by resource type ID: entry n names the RT_ constant whose value is n.
    // IDs with no RT_ constant (0, 13, 15, 18) read "<unk>".
    static const char* const names[] = {
        "<unk>",   "CURSOR",       "BITMAP",      "ICON",     "MENU",       "DIALOG",   "STRING",
        "FONTDIR", "FONT",         "ACCELERATOR", "RCDATA",   "MESSAGETABLE", "GROUPCURSOR", "<unk>",
        "GROUPICON", "<unk>",      "VERSION",     "DLGINCLUDE", "<unk>",    "PLUGPLAY", "VXD",
        "ANICURSOR", "ANIICON",    "HTML",        "MANIFEST"};
    // Negative IDs, and IDs of 25 or more (past the last entry), fall back to "<unk>".
    if (id >= 0 && static_cast<size_t>(id) < sizeof(names) / sizeof(names[0]))
        out = names[id];
    else
        out = "<unk>";
}

namespace {

// Reads `n` bytes at an offset relative to the root of the tree.
typedef std::function<bool(u64 rel, u32 n, void* out)> tree_reader;

// The file walk sets both rules; the buffer and stream walks set neither.
struct walk_rules {
    bool name_limits;        // 512 characters for type and name texts, 79 for languages
    bool top_level_leaves;   // type- and name-level entries that are not directories are leaves
};

// skip drops one entry and the walk goes on; fail ends the whole walk.
enum class text_result { ok, skip, fail };

// Always four lowercase digits after "0x", taken from the low 16 bits: 0x409 gives "0x0409".
std::string hex4(u32 v)
{
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

// Text of one entry's Name field at a level (0 type, 1 name, 2 language).
text_result entry_text(const tree_reader& rd, const walk_rules& rules, u32 name_field, int level, std::string& out)
{
    out.clear();
    // For names given by ID, the type level uses type names and the lower levels use four-digit
    // hex.
    if (!(name_field & IMAGE_RESOURCE_NAME_IS_STRING)) {
        if (level == 0)
            resource_type_name(static_cast<i32>(name_field & 0xFFFF), out);
        else
            out = hex4(name_field & 0xFFFF);
        return text_result::ok;
    }
    // Clearing the top bit leaves the offset of a counted string, relative to the tree root.
    const u64 at = name_field & 0x7FFFFFFFu;
    u16 chars = 0;
    if (!rd(at, 2, &chars)) return text_result::fail;
    // With name_limits on, an overlong name drops only its own entry, while a failed read ends the
    // walk.
    if (rules.name_limits && chars > (level == 2 ? 79u : 512u)) return text_result::skip;
    // The count is in UTF-16 units, so a count of 5 reads 10 bytes after the 2-byte count.
    std::vector<u8> units(static_cast<size_t>(chars) * 2);
    // A zero-length name counts as a failure, not a skip, so it ends the walk.
    if (units.empty() || !rd(at + 2, static_cast<u32>(units.size()), units.data())) return text_result::fail;
    utf16_to_utf8(units.data(), out, static_cast<i32>(units.size()), false);
    return text_result::ok;
}

// Walks a resource tree one level at a time, through a reader that takes offsets relative to the
// root. For each leaf it appends the name, RVA and size to three caller-owned lists together.
// Limits and visited sets belong to one walk object.
class resource_walk {
public:
    resource_walk(tree_reader rd, walk_rules rules, std::vector<std::string>& names, std::vector<u32>& rvas,
                  std::vector<u32>& sizes)
        : rd_(std::move(rd)), rules_(rules), names_(names), rvas_(rvas), sizes_(sizes) {}

    // All type directories are read before any name directory, and all name directories before any
    // language directory. A false at any point stops the deeper levels but keeps the leaves
    // already listed.
    void run()
    {
        std::vector<std::pair<std::string, u32>> types, named;
        if (!walk_directory(0, "", 0, types)) return;
        for (const auto& t : types)
            if (!walk_directory(t.second, t.first, 1, named)) return;
        // Level 2 never schedules subdirectories, so none only fills the parameter.
        std::vector<std::pair<std::string, u32>> none;
        for (const auto& n : named)
            if (!walk_directory(n.second, n.first, 2, none)) return;
    }

private:
    // Walks one directory, listing leaves and remembering subdirectories for the next
    // level. False ends the whole walk.
    bool walk_directory(u32 rel, const std::string& prefix, int level, std::vector<std::pair<std::string, u32>>& next)
    {
        // A directory reached twice (a loop, or two parents sharing it) is walked once.
        if (!visited_.insert(rel).second) return true;
        IMAGE_RESOURCE_DIRECTORY dir{};
        if (!read(rel, dir)) return false;
        // Two u16 counts summed in u32 give at most 131070 entries, and PE_MAX_RESOURCE_ENTRIES
        // caps that further.
        const u32 count = static_cast<u32>(dir.NumberOfNamedEntries) + dir.NumberOfIdEntries;
        for (u32 i = 0; i < count; ++i) {
            // entries_ counts entries across all directories of this walk, so one huge directory
            // and many small ones reach the same limit.
            if (++entries_ > PE_MAX_RESOURCE_ENTRIES || names_.size() >= PE_MAX_RESOURCES) return false;
            IMAGE_RESOURCE_DIRECTORY_ENTRY e{};
            // Entries follow the 16-byte directory header at 8 bytes each, so entry 2 sits at rel
            // + 32.
            if (!read(static_cast<u64>(rel) + 16 + 8ull * i, e)) return false;
            // At the language level every entry is handed to leaf, whatever the rules say.
            if (level == 2) {
                if (!leaf(prefix, e)) return false;
                continue;
            }
            const bool is_dir = (e.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) != 0;
            const u32 sub = e.OffsetToData & 0x7FFFFFFFu;
            // A directory already visited or already waiting is walked once only, and
            // its text is not even made.
            if (is_dir && (visited_.count(sub) || scheduled_.count(sub))) continue;
            // A data entry at the type or name level is dropped unless top_level_leaves is set.
            if (!is_dir && !rules_.top_level_leaves) continue;
            std::string own;
            text_result tr = entry_text(rd_, rules_, e.Name, level, own);
            if (tr == text_result::fail) return false;
            if (tr == text_result::skip) continue;
            // Texts build up level by level. Type ID 3 and name ID 1 give "ICON : 0x0001", and
            // language 0x409 under it is listed as "ICON : 0x0001 : 0x0409".
            std::string text = level == 0 ? own : prefix + " : " + own;
            if (is_dir) {
                // The queued text is charged to the budget before the subdirectory is scheduled.
                if (!charge(text.size())) return false;
                scheduled_.insert(sub);
                next.emplace_back(std::move(text), sub);
            } else if (!leaf(text, e)) {
                return false;
            }
        }
        return true;
    }

public:
    // Lists one leaf; false once the per-file limits are reached, which ends the walk.
    bool leaf(const std::string& prefix, const IMAGE_RESOURCE_DIRECTORY_ENTRY& e)
    {
        // A directory where data belongs, or a data entry that cannot be read, lists
        // nothing, so names, RVAs and sizes stay in step.
        if (e.OffsetToData & IMAGE_RESOURCE_DATA_IS_DIRECTORY) return true;
        // The text is made with level-2 rules at every level. A type-level data entry with ID 3 is
        // therefore listed as "ICON : 0x0003".
        std::string own;
        if (entry_text(rd_, rules_, e.Name, 2, own) != text_result::ok) return true;
        IMAGE_RESOURCE_DATA_ENTRY data{};
        // OffsetToData has its top bit clear here, so it is used as it stands, as an offset from
        // the root.
        if (!read(e.OffsetToData, data)) return true;
        // The charge counts the name as stored: the prefix, the three characters of " : ", and the
        // language text.
        if (names_.size() >= PE_MAX_RESOURCES || !charge(prefix.size() + 3 + own.size())) return false;
        names_.push_back(prefix + " : " + own);
        // The RVA is stored unconverted; collect_resources maps it to a file offset.
        rvas_.push_back(data.OffsetToData);
        sizes_.push_back(data.Size);
        return true;
    }

private:
    // Counts the text the walk keeps; false once the per-file budget is spent.
    bool charge(size_t bytes)
    {
        // text_bytes_ only grows, so once it passes PE_MAX_RESOURCE_TEXT every later charge fails
        // too.
        text_bytes_ += bytes;
        return text_bytes_ <= PE_MAX_RESOURCE_TEXT;
    }

    template <typename T>
    bool read(u64 rel, T& out)
    {
        // Exactly sizeof(T) bytes come through the reader, and bin::le_reader::object_at then
        // fills out, just as the header structures are read.
        u8 buf[sizeof(T)];
        return rd_(rel, sizeof(T), buf) && bin::le_reader(buf, sizeof(T)).object_at(0, out);
    }

    tree_reader rd_;
    walk_rules rules_;
    std::vector<std::string>& names_;
    std::vector<u32>& rvas_;
    std::vector<u32>& sizes_;
    // Root-relative offsets of directories already walked.
    std::set<u32> visited_;
    // Offsets queued for the next level. A walked directory can appear in both sets.
    std::set<u32> scheduled_;
    // Both counters start at zero for each walk object, so each enum_* call gets its own limits.
    u32 entries_ = 0;
    u64 text_bytes_ = 0;
};

}  // namespace

void PE_FILE_UTIL::enum_resources(u32 rsrc_offset, std::vector<std::string>& names, std::vector<u32>& rvas,
                                  std::vector<u32>& sizes)
{
    const u64 base = rsrc_offset;
    // The reader adds the root's file offset and goes through fetch, so tree reads share the read
    // window and its range checks. The lambda holds this, and the walk ends within this call.
    resource_walk walk([this, base](u64 rel, u32 n, void* out) { return fetch(base + rel, n, out); },
                       walk_rules{true, true}, names, rvas, sizes);
    walk.run();
}

void PE_FILE_UTIL::enum_resource_leaf(const std::string& prefix, const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry,
                                      u32 rsrc_offset, std::vector<std::string>& names, std::vector<u32>& rvas,
                                      std::vector<u32>& sizes)
{
    const u64 base = rsrc_offset;
    // A walk is built only to list this one entry, with fresh limits; no tree is walked.
    resource_walk walk([this, base](u64 rel, u32 n, void* out) { return fetch(base + rel, n, out); },
                       walk_rules{true, true}, names, rvas, sizes);
    walk.leaf(prefix, entry);
}

void PE_FILE_UTIL::enum_resources_buffer(const u8* data, i32 n, i32 dir_offset, std::vector<std::string>& names,
                                         std::vector<u32>& rvas, std::vector<u32>& sizes)
{
    // A null buffer, a length of zero or less, or a negative directory offset lists nothing.
    if (!data || n <= 0 || dir_offset < 0) return;
    const bin::le_reader src(data, static_cast<u64>(n));
    const u64 base = static_cast<u64>(dir_offset);
    // src is captured by reference and lives until run() returns. Neither name limits nor
    // top-level leaves apply here.
    resource_walk walk([&src, base](u64 rel, u32 k, void* out) { return src.bytes_at(base + rel, out, k); },
                       walk_rules{false, false}, names, rvas, sizes);
    walk.run();
}

void PE_FILE_UTIL::enum_resources_stream(std::istream& in, i32 dir_offset, std::vector<std::string>& names,
                                         std::vector<u32>& rvas, std::vector<u32>& sizes)
{
    if (dir_offset < 0) return;
    const u64 base = static_cast<u64>(dir_offset);
    resource_walk walk(
        [&in, base](u64 rel, u32 k, void* out) {
            const u64 at = base + rel;
            // A zero-length read, or an offset that does not fit in std::streamoff, fails before
            // seeking.
            if (k == 0 || at > static_cast<u64>(std::numeric_limits<std::streamoff>::max())) return false;
            // Clears the eof or fail flags left by an earlier short read, so the seek can succeed.
            in.clear();
            if (!in.seekg(static_cast<std::streamoff>(at))) return false;
            in.read(static_cast<char*>(out), static_cast<std::streamsize>(k));
            // A short read counts as a failure and ends the walk.
            return static_cast<u64>(in.gcount()) == k;
        },
        walk_rules{false, false}, names, rvas, sizes);
    walk.run();
}
