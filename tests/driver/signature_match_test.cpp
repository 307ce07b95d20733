// Signature matching: single patterns, signature sets by kind, all occurrences, entry points, builders, type lines.
#include "driver/signature_match.h"
#include "driver/signatures.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

typedef std::vector<u8> bytes_t;

// A pattern from signature-file notation, e.g. "60 E8 ?? 5D".
extended_pattern sig(const std::string& value, u32 kind = extended_pattern::kind_anywhere)
{
    std::vector<extended_pattern> out;
    const std::string text = "[" + value + "]\nsignature = " + value + "\nep_only = x\n";
    EXPECT_EQ(parse_peid_text(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size()), true, out), 1)
        << value;
    extended_pattern p = out.empty() ? extended_pattern() : out[0];
    p.kind = kind;
    return p;
}

// The search exactly as described for one pattern: every start from 0, pieces laid at fixed places.
bool reference_match(const bytes_t& buf, const extended_pattern& p, u32& offset)
{
    offset = 0;
    const u64 length = buf.size();
    if (p.chunks.empty() || p.get_size() > length) return false;
    u64 s = 0;
    while (s < length) {
        u64 pos = s, next = s + 1;
        bool laid = true;
        for (size_t i = 0; i < p.chunks.size() && laid; ++i) {
            if (pos >= length) {
                next = pos + 1;
                laid = false;
            } else if (!p.has_bytes[i]) {
                pos += p.skips[i];
            } else if (pos + p.chunks[i].size() > length) {
                next = pos + 1;
                laid = false;
            } else if (std::memcmp(&buf[pos], p.chunks[i].data(), p.chunks[i].size()) == 0) {
                pos += p.chunks[i].size() + p.skips[i];
            } else {
                laid = false;
            }
        }
        if (laid) {
            offset = static_cast<u32>(s);
            return true;
        }
        s = next;
    }
    return false;
}

bytes_t hex(const std::string& text)
{
    bytes_t out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(static_cast<u8>(std::stoul(word, nullptr, 16)));
    return out;
}

}  // namespace

TEST(SignatureMatch, SinglePattern)
{
    struct Case {
        const char* pattern;
        const char* buffer;
        bool found;
        u32 offset;
    } cases[] = {
        {"60 E8 ?? ?? ?? ?? 5D", "60 E8 00 00 00 00 5D", true, 0},
        {"60 E8 ?? ?? ?? ?? 5D", "90 60 E8 00 00 00 00 5D", true, 1},
        {"60 E8 ?? ?? ?? ?? 5D", "60 E8 11 22 33 44 5D 60 E8 00 00 00 00 5D", true, 0},  // first occurrence wins
        {"60 E8 ?? ?? ?? ?? 5D", "60 E8 00 00 00 00", false, 0},  // span longer than the buffer
        {"60 E8 ?? ?? ?? ?? 5D", "60 E8 00 00 00 00 5C 90", false, 0},
        {"8B ?? ??", "00 00 8B", true, 2},                       // the trailing skip need not fit
        {"8B ?? ??", "00 8B", false, 0},                         // but the span must
        {"?? ?? 8B 45", "8B 45 8B 45", true, 0},
        {"?? ?? 8B 45", "00 8B 45 00 8B 45", true, 2},
        {"?? ?? 8B 45", "8B 45 00 00", false, 0},
        {"6A 00 ?? 68", "6A 00 6A 00 6A 68", true, 2},
    };
    for (const Case& c : cases) {
        const extended_pattern p = sig(c.pattern);
        const bytes_t b = hex(c.buffer);
        u32 offset = 99;
        EXPECT_EQ(match_pattern(b.data(), static_cast<u32>(b.size()), p, offset), c.found) << c.pattern << " in " << c.buffer;
        EXPECT_EQ(offset, c.offset) << c.pattern << " in " << c.buffer;
    }
    u32 offset = 7;
    const bytes_t b = hex("90 90");
    EXPECT_FALSE(match_pattern(nullptr, 2, sig("90"), offset));
    EXPECT_FALSE(match_pattern(b.data(), 2, extended_pattern(), offset));
    EXPECT_EQ(offset, 0u);
}

TEST(SignatureMatch, LooseSkipFindsTheNextPieceFurtherOn)
{
    // A literal piece with skip 0xFFFF: the pieces after it may start any number of bytes later.
    extended_pattern p;
    p.append_chunk({0xAA}, 0xFFFF);
    p.append_chunk({0xBB}, 0);
    p.append_chunk({0xCC}, 0);
    struct Case {
        const char* buffer;
        bool found;
        u32 offset;
    } cases[] = {
        {"AA BB CC", true, 0},
        {"00 AA 00 00 BB CC", true, 1},
        {"AA 00 BB 00 BB CC", true, 0},
        {"AA 00 CC", false, 0},  // no piece is left out
        {"AA 00 00 BB", false, 0},
    };
    for (const Case& c : cases) {
        // The 0xFFFF skip counts in the span, which the buffer must hold.
        bytes_t b = hex(c.buffer);
        b.resize(0x10010, 0);
        u32 offset = 99;
        EXPECT_EQ(match_pattern(b.data(), static_cast<u32>(b.size()), p, offset), c.found) << c.buffer;
        EXPECT_EQ(offset, c.offset) << c.buffer;
        std::vector<u32> offsets, indices;
        EXPECT_EQ(match_patterns(b.data(), static_cast<u32>(b.size()), 0, 0, {p}, offsets, indices), c.found);
    }
}

// The set search indexes its patterns; it must give each pattern exactly the plain search's answer,
// whether it prepares the set itself or is given the index its owner keeps. The set lives on from
// round to round with some patterns replaced, as an owner would change it between searches.
TEST(SignatureMatch, SetSearchAgreesWithThePlainSearch)
{
    std::mt19937 rng(12345);
    auto pick = [&rng](u32 n) { return static_cast<u32>(rng() % n); };
    std::vector<extended_pattern> set;
    signature_index index;
    for (int round = 0; round < 300; ++round) {
        // Few byte values, so that patterns match often and in several places.
        const u32 alphabet = 2 + pick(4);
        bytes_t buf(1 + pick(round < 250 ? 64 : 5000));
        for (u8& b : buf) b = static_cast<u8>(pick(alphabet) * 0x11);
        // Mostly a few patterns replaced in place; now and then a set of another size.
        if (round % 7 == 0) set.clear();
        else set.resize(std::min<size_t>(set.size(), 40 - pick(3)));
        for (int k = 0; set.size() < 40 && k < 80; ++k) {
            std::string text;
            const u32 tokens = 1 + pick(7);
            for (u32 t = 0; t < tokens; ++t) {
                char word[4];
                std::snprintf(word, sizeof(word), "%02X", pick(alphabet) * 0x11);
                text += pick(3) == 0 ? std::string("??") : std::string(word);
                text += ' ';
            }
            extended_pattern p;
            if (!pattern_from_hex_text(text, true, p)) continue;
            p.kind = extended_pattern::kind_anywhere;
            if (k % 5 == 0 && p.chunks.size() > 1) {  // an empty literal piece put together by hand
                p.chunks[1].clear();
                p.has_bytes[1] = 1;
            }
            set.push_back(p);
        }
        for (u32 changed = pick(4); changed != 0 && set.size() > 1; --changed)
            std::swap(set[pick(static_cast<u32>(set.size()))], set[pick(static_cast<u32>(set.size()))]);
        ASSERT_TRUE(index.prepare(set));
        std::vector<u32> offsets, indices;
        const bool any = match_patterns(buf.data(), static_cast<u32>(buf.size()), 1000, 0, set, offsets, indices);
        std::vector<u32> indexed_offsets, indexed_indices;
        const bool indexed_any = match_patterns(buf.data(), static_cast<u32>(buf.size()), 1000, 0, set, &index,
                                                indexed_offsets, indexed_indices);
        std::vector<u32> want_offsets, want_indices;
        for (size_t i = 0; i < set.size(); ++i) {
            u32 o = 0;
            const bool want = reference_match(buf, set[i], o);
            u32 got = 0;
            ASSERT_EQ(match_pattern(buf.data(), static_cast<u32>(buf.size()), set[i], got), want) << "round " << round;
            ASSERT_EQ(got, o) << "round " << round;
            if (want) {
                want_offsets.push_back(o);
                want_indices.push_back(static_cast<u32>(i));
            }
        }
        ASSERT_EQ(indices, want_indices) << "round " << round;
        ASSERT_EQ(offsets, want_offsets) << "round " << round;
        ASSERT_EQ(any, !want_offsets.empty());
        ASSERT_EQ(indexed_indices, want_indices) << "round " << round;
        ASSERT_EQ(indexed_offsets, want_offsets) << "round " << round;
        ASSERT_EQ(indexed_any, any);
        // Keys whose patterns were all found are dropped for one search only.
        std::vector<u32> again_offsets, again_indices;
        match_patterns(buf.data(), static_cast<u32>(buf.size()), 1000, 0, set, &index, again_offsets, again_indices);
        ASSERT_EQ(again_indices, want_indices) << "round " << round;
        ASSERT_EQ(again_offsets, want_offsets) << "round " << round;
    }
}

// The set search keeps what it made of a set for the next buffers; a changed set must not be
// searched with what was made of the old one.
TEST(SignatureMatch, SetChangedBetweenSearches)
{
    const bytes_t buf = hex("00 11 22 33 DD EE FF 44 AA BB CC 55 DD 00 FF");
    std::vector<extended_pattern> set{sig("AA BB CC"), sig("44 ?? BB")};
    std::vector<u32> offsets, indices;
    auto search = [&]() {
        match_patterns(buf.data(), static_cast<u32>(buf.size()), 0, 0, set, offsets, indices);
        return offsets;
    };
    EXPECT_EQ(search(), (std::vector<u32>{8, 7}));
    set[0].chunks[0] = "\xDD\xEE\xFF";  // same shape, other bytes
    EXPECT_EQ(search(), (std::vector<u32>{4, 7}));
    set[0].chunks[0] = "\xDD";  // other shape
    set[0].skips[0] = 1;
    set[0].append_chunk({0xFF}, 0);
    EXPECT_EQ(search(), (std::vector<u32>{4, 7}));
    set[1].kind = extended_pattern::kind_buffer_start;  // now tried at the start only
    EXPECT_EQ(search(), (std::vector<u32>{4}));
    set.push_back(sig("55 DD"));
    EXPECT_EQ(search(), (std::vector<u32>{4, 11}));
    EXPECT_EQ(indices, (std::vector<u32>{0, 2}));

    // An index is trusted only for the set object it was made from, while that keeps its size
    // and storage; otherwise the search prepares the set as it is.
    signature_index index;
    ASSERT_TRUE(index.prepare(set));
    const std::vector<extended_pattern> copy{sig("44 ?? BB")};
    EXPECT_TRUE(index.stands_for(set));
    EXPECT_FALSE(index.stands_for(copy));
    match_patterns(buf.data(), static_cast<u32>(buf.size()), 0, 0, copy, &index, offsets, indices);
    EXPECT_EQ(offsets, (std::vector<u32>{7}));
    set.push_back(sig("00 11"));
    EXPECT_FALSE(index.stands_for(set));
    match_patterns(buf.data(), static_cast<u32>(buf.size()), 0, 0, set, &index, offsets, indices);
    EXPECT_EQ(offsets, (std::vector<u32>{4, 11, 0}));
    ASSERT_TRUE(index.prepare(set));
    set[3] = sig("FF 44");  // changed in place: the owner prepares the index again
    ASSERT_TRUE(index.prepare(set));
    match_patterns(buf.data(), static_cast<u32>(buf.size()), 0, 0, set, &index, offsets, indices);
    EXPECT_EQ(offsets, (std::vector<u32>{4, 11, 6}));
    index.clear();
    EXPECT_FALSE(index.stands_for(set));
}

TEST(SignatureMatch, SetsByKind)
{
    // File bytes 0x1000..0x100F; the entry point at 0x1008.
    const bytes_t buf = hex("4D 5A 90 00 60 E8 00 00 00 00 5D 90 8B 45 FC 90");
    const extended_pattern at_entry = sig("00 00 5D 90", extended_pattern::kind_entry_point);
    const extended_pattern start = sig("4D 5A ?? ??", extended_pattern::kind_buffer_start);
    const extended_pattern start_late = sig("90 00", extended_pattern::kind_buffer_start);
    const extended_pattern anywhere = sig("8B 45", extended_pattern::kind_anywhere);
    const extended_pattern unknown_kind = sig("60 E8", extended_pattern::kind_unknown);  // searched everywhere
    const std::vector<extended_pattern> set{at_entry, start, start_late, anywhere, unknown_kind};
    struct Case {
        u64 base;
        u64 entry;
        std::vector<u32> offsets;
        std::vector<u32> indices;
    } cases[] = {
        {0x1000, 0x1008, {8, 0, 12, 4}, {0, 1, 3, 4}},
        {0x1000, 0, {0, 12, 4}, {1, 3, 4}},           // no entry point given
        {0x1009, 0x1008, {0, 12, 4}, {1, 3, 4}},      // entry point before the buffer
        {0x1000, 0x100D, {0, 12, 4}, {1, 3, 4}},      // the pattern would run past the end
        {0x1000, 0x1007, {0, 12, 4}, {1, 3, 4}},      // no match at the entry point itself
    };
    signature_index index;
    ASSERT_TRUE(index.prepare(set));
    const signature_index* none = nullptr;
    const signature_index* prepared = &index;
    for (const Case& c : cases) {
        for (const signature_index* with : {none, prepared}) {
            std::vector<u32> offsets{9}, indices{9};
            EXPECT_TRUE(
                match_patterns(buf.data(), static_cast<u32>(buf.size()), c.base, c.entry, set, with, offsets, indices));
            EXPECT_EQ(offsets, c.offsets) << c.base << " " << c.entry;
            EXPECT_EQ(indices, c.indices) << c.base << " " << c.entry;
        }
    }
    std::vector<u32> offsets{9}, indices{9};
    // Only one-byte literal pieces to file the patterns under.
    EXPECT_TRUE(match_patterns(buf.data(), static_cast<u32>(buf.size()), 0, 0, {sig("5D ?? 8B"), sig("90")}, offsets,
                               indices));
    EXPECT_EQ(offsets, (std::vector<u32>{10, 2}));
    EXPECT_FALSE(match_patterns(buf.data(), 0, 0, 0, set, offsets, indices));
    EXPECT_TRUE(offsets.empty() && indices.empty());
    EXPECT_FALSE(match_patterns(nullptr, 16, 0, 0, set, offsets, indices));
    EXPECT_FALSE(match_patterns(buf.data(), 16, 0, 0, {}, offsets, indices));
    EXPECT_EQ(longest_pattern_size(set), 4u);
    EXPECT_EQ(longest_pattern_size({}), 0u);
}

TEST(SignatureMatch, AllOffsets)
{
    std::vector<u64> offsets{1};
    const bytes_t four = hex("AA AA AA AA");
    EXPECT_TRUE(match_all_offsets(four.data(), 4, sig("AA AA"), offsets, 0x100));
    EXPECT_EQ(offsets, (std::vector<u64>{0x100, 0x102}));

    const bytes_t mixed = hex("00 AA 00 00 AA 00 AA 00 00");
    EXPECT_TRUE(match_all_offsets(mixed.data(), 9, sig("AA 00"), offsets, 0));
    EXPECT_EQ(offsets, (std::vector<u64>{1, 4, 6}));

    // A last match whose trailing skip runs past the end ends the search.
    const bytes_t tail = hex("00 00 00 AA");
    EXPECT_TRUE(match_all_offsets(tail.data(), 4, sig("AA ?? ??"), offsets, 0));
    EXPECT_EQ(offsets, (std::vector<u64>{3}));

    offsets = {7};
    EXPECT_FALSE(match_all_offsets(four.data(), 1, sig("AA AA"), offsets, 0));
    EXPECT_EQ(offsets, (std::vector<u64>{7}));  // refused before the search: left alone
    EXPECT_FALSE(match_all_offsets(mixed.data(), 9, sig("BB"), offsets, 0));
    EXPECT_TRUE(offsets.empty());
}

namespace {

// A PE32 or PE32+ header at 0x80 with the given sections (name, VirtualAddress, VirtualSize, PointerToRawData).
struct section_spec {
    const char* name;
    u32 va, vsize, raw;
};

bytes_t pe_head(u32 entry_rva, const std::vector<section_spec>& sections, bool pe64 = false, u32 extra = 0x2000)
{
    const u32 lfanew = 0x80, opt = lfanew + 24, opt_size = pe64 ? 240 : 224;
    bytes_t b(opt + opt_size + 40 * sections.size() + extra, 0);
    auto put16 = [&b](u32 at, u16 v) { std::memcpy(&b[at], &v, 2); };
    auto put32 = [&b](u32 at, u32 v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'M';
    b[1] = 'Z';
    put32(0x3C, lfanew);
    b[lfanew] = 'P';
    b[lfanew + 1] = 'E';
    put16(lfanew + 6, static_cast<u16>(sections.size()));
    put16(opt, pe64 ? 0x20B : 0x10B);
    put32(opt + 16, entry_rva);
    for (size_t i = 0; i < sections.size(); ++i) {
        const u32 at = opt + opt_size + static_cast<u32>(i) * 40;
        std::memcpy(&b[at], sections[i].name, std::strlen(sections[i].name));
        put32(at + 8, sections[i].vsize);
        put32(at + 12, sections[i].va);
        put32(at + 20, sections[i].raw);
    }
    return b;
}

}  // namespace

TEST(SignatureMatch, EntryPointFromHeaders)
{
    struct Case {
        const char* what;
        bytes_t buf;
        bool ok;
        u32 entry;
    } cases[] = {
        {"entry in the second section", pe_head(0x2010, {{".code", 0x1000, 0x100, 0x200}, {"CODE2", 0x2000, 0x100, 0x300}}), true, 0x310},
        {"entry at the section's end", pe_head(0x2100, {{"a", 0x2000, 0x100, 0x200}}), true, 0x300},
        {".text is taken first", pe_head(0x2010, {{".text", 0x1000, 0x100, 0x200}, {"b", 0x2000, 0x100, 0x300}}), true, 0x1210},
        {"PE32+", pe_head(0x1004, {{"x", 0x1000, 0x100, 0x180}}, true), true, 0x184},
        {"no section holds it", pe_head(0x5000, {{"x", 0x1000, 0x100, 0x200}}), false, 0},
        {"offset past the buffer", pe_head(0x1004, {{"x", 0x1000, 0x100, 0x80000}}), false, 0},
        {"RVA below a .text section", pe_head(0x10, {{".text", 0x1000, 0x100, 0x200}}), false, 0},
        {"section table cut short", pe_head(0x1004, {{"x", 0x1000, 0x100, 0x180}}, false, 0), false, 0},
    };
    for (const Case& c : cases) {
        u32 entry = 0;
        EXPECT_EQ(pe::get_pe_entrypoint(c.buf.data(), static_cast<u32>(c.buf.size()), entry), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(entry, c.entry) << c.what;
        }
    }
    // Buffers too short for the header offset or the headers it names; an offset near 4 GiB.
    bytes_t b = pe_head(0x1004, {{"x", 0x1000, 0x100, 0x180}});
    u32 entry = 0;
    EXPECT_FALSE(pe::get_pe_entrypoint(b.data(), 0x3F, entry));
    EXPECT_FALSE(pe::get_pe_entrypoint(b.data(), 0x80 + 24 + 223, entry));
    const u32 far = 0xFFFFFFF0u;
    std::memcpy(&b[0x3C], &far, 4);
    EXPECT_FALSE(pe::get_pe_entrypoint(b.data(), static_cast<u32>(b.size()), entry));
    EXPECT_FALSE(pe::get_pe_entrypoint(nullptr, 1000, entry));
}

TEST(SignatureMatch, FirstPatternOfASet)
{
    bytes_t b = pe_head(0x1004, {{"x", 0x1000, 0x100, 0x400}});
    const u8 code[] = {0x60, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x5D};
    std::memcpy(&b[0x404], code, sizeof(code));
    const std::vector<extended_pattern> set{sig("11 22 33"), sig("60 E8 ?? ?? ?? ?? 5D", extended_pattern::kind_entry_point),
                                            sig("4D 5A")};
    u32 offset = 0, index = 0;
    ASSERT_TRUE(match_first_pattern(b.data(), static_cast<u32>(b.size()), set, offset, index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(offset, 0x404u);

    // Without an entry point in the headers the entry-point pattern is skipped.
    b[0x3C] = 0xF0;
    ASSERT_TRUE(match_first_pattern(b.data(), static_cast<u32>(b.size()), set, offset, index));
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(offset, 0u);

    offset = index = 5;
    EXPECT_FALSE(match_first_pattern(b.data(), static_cast<u32>(b.size()), {sig("11 22 33")}, offset, index));
    EXPECT_FALSE(match_first_pattern(b.data(), 0, set, offset, index));
    EXPECT_EQ(offset + index, 10u);
}

TEST(SignatureMatch, PatternBuilders)
{
    extended_pattern p;
    ASSERT_TRUE(pattern_from_wstring(L"A?B", p));
    EXPECT_EQ(p.chunks, (std::vector<std::string>{std::string("A\0", 2), std::string("B\0", 2)}));
    EXPECT_EQ(p.skips, (std::vector<u16>{2, 0}));
    EXPECT_EQ(p.get_size(), 6u);
    EXPECT_EQ(p.valid, 1);

    ASSERT_TRUE(pattern_from_string("?MZ??", p));
    EXPECT_EQ(p.chunks, (std::vector<std::string>{"-", "MZ"}));
    EXPECT_EQ(p.skips, (std::vector<u16>{1, 2}));
    EXPECT_FALSE(pattern_from_string("??", p));
    EXPECT_EQ(p.valid, 0);

    ASSERT_TRUE(pattern_from_hex_text("4d ?? 0x5a", true, p));
    EXPECT_EQ(p.chunks, (std::vector<std::string>{"M", "Z"}));
    EXPECT_EQ(p.skips, (std::vector<u16>{1, 0}));
    ASSERT_TRUE(pattern_from_hex_text("77 0x5a 'Q' 300", false, p));
    EXPECT_EQ(p.chunks, (std::vector<std::string>{std::string("MZQ,")}));
    EXPECT_FALSE(pattern_from_hex_text("   ", true, p));
}

TEST(SignatureMatch, FileTypeLines)
{
    testsupport::temp_tree tree;
    bytes_t file = pe_head(0x1004, {{"x", 0x1000, 0x100, 0x400}});
    const u8 code[] = {0x60, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x5D};
    std::memcpy(&file[0x404], code, sizeof(code));
    const std::string exe = tree.file("prog.exe", std::string(file.begin(), file.end()));
    const std::string txt = tree.file("notes.verylongextension", "hello");
    const std::string bare = tree.file("bare", "hello");
    std::vector<extended_pattern> types{sig("4D 5A")};
    types[0].name = "PE,exe";
    std::vector<extended_pattern> packers{sig("60 E8 ?? ?? ?? ?? 5D", extended_pattern::kind_entry_point)};
    packers[0].name = "Packer A";
    u8 head[64];

    std::ostringstream out;
    ASSERT_TRUE(write_file_type_line(exe, head, sizeof(head), types, packers, out, "|"));
    EXPECT_EQ(out.str(), "PE;exe         |exe       |Packer A                      |" + exe + "\n");
    EXPECT_FALSE(write_file_type_line(txt, head, sizeof(head), types, packers, out, "|"));
    EXPECT_FALSE(write_file_type_line(tree.path("missing"), head, sizeof(head), types, packers, out, "|"));

    out.str("");
    ASSERT_TRUE(write_file_type_line_basic(txt, head, sizeof(head), types, packers, out, "|"));
    EXPECT_EQ(out.str(), std::string("unk") + std::string(27, ' ') + "|verylongextension|" + txt +
                             std::string(txt.size() < 45 ? 45 - txt.size() : 0, ' ') + "|\n");
    out.str("");
    ASSERT_TRUE(write_file_type_line_basic(bare, head, 0, types, packers, out, ";"));
    EXPECT_EQ(out.str().substr(0, 11), std::string(10, ' ') + ";");
}

// A signature of thousands of pieces that match almost everywhere costs a bounded amount of work per
// buffer; it keeps its result where it does match, and the other signatures of the set keep theirs.
TEST(SignatureMatch, CraftedSignatureStaysWithinItsWork)
{
    std::string crafted_text;
    for (int i = 0; i < 2000; ++i) crafted_text += "00 00 ?? ";
    crafted_text += "01";
    extended_pattern crafted;
    ASSERT_TRUE(pattern_from_hex_text(crafted_text, true, crafted));
    crafted.kind = extended_pattern::kind_anywhere;
    ASSERT_EQ(crafted.get_size(), 6001u);
    const extended_pattern real = sig("55 8B EC 83 EC ?? 53 56 57");
    const extended_pattern spaced = sig("55 8B EC ?? ?? ?? 53");

    bytes_t zeros(4u << 20, 0);
    const bytes_t code = hex("55 8B EC 83 EC 10 53 56 57");
    std::copy(code.begin(), code.end(), zeros.begin() + 0x300000);
    bytes_t matching(7000, 0);
    matching[6000] = 0x01;
    // Runs of 5,998 zeros and 6,002 ones: from every start in a zero run the least common byte (01)
    // is in place and the pieces match up to the run's end, yet the signature matches nowhere.
    bytes_t periodic(1u << 20);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = i % 12000 < 5998 ? 0x00 : 0x01;
    std::copy(code.begin(), code.end(), periodic.begin() + 12000 * 40 + 6000);
    struct Case {
        const char* what;
        const bytes_t* buffer;
        std::vector<u32> indices, offsets;
    };
    const Case cases[] = {
        {"zeros: no match, the others found", &zeros, {1, 2}, {0x300000, 0x300000}},
        {"it matches at the start", &matching, {0}, {0}},
        {"periodic: no match, the others found", &periodic, {1, 2}, {12000 * 40 + 6000, 12000 * 40 + 6000}},
    };
    const std::vector<extended_pattern> set = {crafted, real, spaced};
    signature_index index;
    ASSERT_TRUE(index.prepare(set));
    for (const Case& c : cases) {
        std::vector<u32> offsets, indices;
        match_patterns(c.buffer->data(), static_cast<u32>(c.buffer->size()), 0, 0, set, &index, offsets, indices);
        EXPECT_EQ(indices, c.indices) << c.what;
        EXPECT_EQ(offsets, c.offsets) << c.what;
    }
}
