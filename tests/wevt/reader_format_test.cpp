// Acceptance of template resources, provider blocks and lists, and the channel-name reader.
#include "support/wevt_builder.h"
#include "wevt/wevt_format.h"

#include <gtest/gtest.h>

using namespace testwevt;

namespace {

// Wraps wevt_accept_resource with a throwaway header, so the cases below check only the yes/no
// answer.
bool accepted(const std::vector<u8>& b)
{
    CRIM_HDR crim;
    return wevt_accept_resource(bin::le_reader(b), crim);
}

} // namespace

TEST(WevtAcceptance, ResourceTable)
{
    const std::vector<u8> good = sample_resource();
    ASSERT_TRUE(accepted(good));
    CRIM_HDR unused;
    // A null reader that claims 100 bytes must be refused rather than read.
    EXPECT_FALSE(wevt_accept_resource(bin::le_reader(nullptr, 100), unused));

    // Each case overwrites one little-endian u32 at byte `at` of a fresh copy of the good
    // resource, and every case must be refused. The fields hit are the signature (0), the CRIM
    // size (4), the provider count (12) and the first provider's block offset (32).
    struct patch {
        const char* what;
        size_t at;
        u32 value;
    } cases[] = {
        {"no providers", 12, 0},
        {"CRIM size below 36", 4, 35},
        {"CRIM size above the buffer", 4, static_cast<u32>(good.size() + 1)},
        {"CRIM size negative as i32", 4, 0xFFFFFFF0u},
        {"first provider inside the table", 32, 35},
        {"first provider past the CRIM size", 32, static_cast<u32>(good.size() + 4)},
        {"provider table larger than the resource", 12, 0x10000000u},
        {"provider count overflowing 32-bit table arithmetic", 12, 0xCCCCCCCDu},
        {"bad signature", 0, 0x4d495258u /* "XRIM" */},
    };
    // The copy is taken anew for each case, so only one field is ever wrong at a time.
    for (const patch& c : cases) {
        std::vector<u8> b = good;
        set32(b, c.at, c.value);
        EXPECT_FALSE(accepted(b)) << c.what;
    }

    // A 35-byte buffer is refused even with a header that would be valid at that size.
    std::vector<u8> small(good.begin(), good.begin() + 35);
    // The header is made self-consistent at 35 bytes, so the refusal comes from the buffer length
    // alone.
    set32(small, 4, 35);
    EXPECT_FALSE(accepted(small));
    // The smallest acceptable: 36 bytes, one provider whose block starts at 36.
    std::vector<u8> tiny(good.begin(), good.begin() + 36);
    // 36 bytes is the 16-byte header plus one 20-byte provider entry, so a block starting at 36
    // sits just past the table.
    set32(tiny, 4, 36);
    EXPECT_TRUE(accepted(tiny));
}

TEST(WevtAcceptance, ProviderBlocks)
{
    provider_spec a = sample_provider();
    provider_spec b = sample_provider();
    b.guid[0] = 0x99;
    resource_layout lay;
    std::vector<u8> r = build_resource({a, b}, &lay);
    const bin::le_reader res(r);
    CRIM_PROVIDER_ENTRY e;
    // Index 1 must land on the second 20-byte entry; the 0x99 first GUID byte tells it apart from
    // entry 0.
    ASSERT_TRUE(wevt_provider_entry(res, 1, e));
    EXPECT_EQ(lay.providers[1].block, e.offset);
    EXPECT_EQ(0x99, reinterpret_cast<const u8*>(&e.provider)[0]);

    WEVT_HDR h;
    EXPECT_TRUE(wevt_accept_block(res, lay.providers[0].block, h));
    // Only 8 bytes remain after this offset, fewer than a block header needs.
    EXPECT_FALSE(wevt_accept_block(res, static_cast<u32>(r.size() - 8), h)) << "header past the end";
    // An offset near 2^32, where offset plus header length would wrap if added in 32 bits.
    EXPECT_FALSE(wevt_accept_block(res, 0xFFFFFFF0u, h));

    std::vector<u8> c = r;
    // The block's size field sits 4 bytes into its header.
    set32(c, lay.providers[0].block + 4, static_cast<u32>(r.size() + 1));
    EXPECT_FALSE(wevt_accept_block(bin::le_reader(c), lay.providers[0].block, h)) << "size above the resource";
    set32(c, lay.providers[0].block + 4, 0xFFFFFFFFu);
    EXPECT_FALSE(wevt_accept_block(bin::le_reader(c), lay.providers[0].block, h)) << "size -1 as i32";
    c = r;
    // Only the first block's signature is spoiled, so acceptance is judged per block.
    c[lay.providers[0].block] = 'X';
    EXPECT_FALSE(wevt_accept_block(bin::le_reader(c), lay.providers[0].block, h));
    EXPECT_TRUE(wevt_accept_block(bin::le_reader(c), lay.providers[1].block, h)) << "the other provider still reads";

    // A descriptor count larger than the bytes present is bounded by them.
    set32(c, lay.providers[1].block + 12, 0x40000000u);
    // The descriptor count at block+12 is clamped: each descriptor is 8 bytes after the 16-byte
    // block header, so the count becomes the bytes left divided by 8.
    ASSERT_TRUE(wevt_accept_block(bin::le_reader(c), lay.providers[1].block, h));
    EXPECT_EQ((r.size() - lay.providers[1].block - 16) / 8,
              wevt_descriptor_count(bin::le_reader(c), lay.providers[1].block, h));
}

TEST(WevtAcceptance, ListWalk)
{
    provider_spec p = sample_provider();
    // All eight lists are laid out in type order, so descriptor j names list type j.
    p.order = {0, 1, 2, 3, 4, 5, 6, 7};
    resource_layout lay;
    const std::vector<u8> r = build_resource({p}, &lay);
    const u32 block = lay.providers[0].block;
    const size_t desc = block + 16;  // descriptor j at desc + 8j: type, offset

    WEVT_TYPE_HDR d;
    WEVT_LIST_HDR l;
    for (u32 j = 0; j < 8; ++j)
        EXPECT_EQ(WEVT_LIST_OK, wevt_check_list(bin::le_reader(r), block, j, d, l)) << j;
    // A descriptor index past the last one is skipped, not refused.
    EXPECT_EQ(WEVT_LIST_SKIP, wevt_check_list(bin::le_reader(r), block, 8, d, l)) << "no ninth descriptor";

    struct patch {
        const char* what;
        size_t at;
        u32 value;
        wevt_list_check want;
    } cases[] = {
        {"type 2 over a LEVL list", desc + 0, 2, WEVT_LIST_OK},
        {"type 0 over an OPCO list", desc + 16, 0, WEVT_LIST_OK},
        {"type 9", desc + 0, 9, WEVT_LIST_SKIP},
        {"offset 0", desc + 4, 0, WEVT_LIST_SKIP},
        {"offset past the resource", desc + 4, static_cast<u32>(r.size() + 1), WEVT_LIST_SKIP},
        {"header cut by the end", desc + 4, static_cast<u32>(r.size() - 6), WEVT_LIST_SKIP},
        {"TASK list under type 3", desc + 8, 3, WEVT_LIST_REFUSED},
        {"list size past the resource", lay.providers[0].lists[1] + 4, 0x7FFFFFFF, WEVT_LIST_REFUSED},
        {"list size negative as i32", lay.providers[0].lists[1] + 4, 0xFFFFFF00u, WEVT_LIST_REFUSED},
    };
    for (const patch& c : cases) {
        std::vector<u8> b = r;
        set32(b, c.at, c.value);
        // A patch inside the 64-byte descriptor area targets descriptor (at - desc) / 8; for
        // example, desc + 16 gives j = 2. Patches to list 1's own size field are checked through
        // descriptor 1.
        const u32 j = c.at >= desc && c.at < desc + 64 ? static_cast<u32>((c.at - desc) / 8) : 1;
        EXPECT_EQ(c.want, wevt_check_list(bin::le_reader(b), block, j, d, l)) << c.what;
    }
}

TEST(WevtFormat, TypeNamesAndChannelNames)
{
    // Types 0 to 7 have four-letter names; anything else reads as "unk".
    EXPECT_EQ("LEVL", WEVT_TYPE_HDR::type_to_string(0));
    EXPECT_EQ("TTBL", WEVT_TYPE_HDR::type_to_string(7));
    EXPECT_EQ("unk", WEVT_TYPE_HDR::type_to_string(8));

    provider_spec p;
    p.channels = {"Application", "System"};
    resource_layout lay;
    std::vector<u8> r = build_resource({p}, &lay);
    const u32 at = lay.providers[0].lists[5];
    CHAN_HDR chan;
    ASSERT_TRUE(bin::le_reader(r).object_at(at, chan));
    // Starting from "stale" shows that get_names replaces the vector rather than appending to it.
    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(chan.get_names(bin::le_reader(r), names, at));
    EXPECT_EQ((std::vector<std::string>{"Application", "System"}), names);

    // A string offset pointing past the end, and a count larger than the list, read nothing outside.
    set32(r, at + 12 + 4, static_cast<u32>(r.size() - 2));
    set32(r, at + 8, 1000);
    EXPECT_TRUE(chan.get_names(bin::le_reader(r), names, at));
    chan.num_names = 1000;
    // Even with the parsed count forced to 1000, reading stays inside the list: the bad first name
    // is dropped and only "System" remains.
    EXPECT_TRUE(chan.get_names(bin::le_reader(r), names, at));
    EXPECT_EQ(std::vector<std::string>{"System"}, names);

    p.channels.clear();
    p.empty_lists = true;
    r = build_resource({p}, &lay);
    ASSERT_TRUE(bin::le_reader(r).object_at(lay.providers[0].lists[5], chan));
    // An empty channel list yields false and still clears the names.
    EXPECT_FALSE(chan.get_names(bin::le_reader(r), names, lay.providers[0].lists[5]));
    EXPECT_TRUE(names.empty());
}

TEST(WevtFormat, TemplateChainStopsAtFirstMisfit)
{
    resource_layout lay;
    std::vector<u8> r = sample_resource(&lay);
    const u32 table = lay.providers[0].lists[7];
    WEVT_LIST_HDR t;
    ASSERT_TRUE(bin::le_reader(r).object_at(table, t));
    // The table header is re-read from each patched buffer, and the callback always continues, so
    // the result counts the templates the walk accepted.
    auto count = [&](const std::vector<u8>& b) {
        WEVT_LIST_HDR h;
        bin::le_reader(b).object_at(table, h);
        return wevt_for_each_template(bin::le_reader(b), table, h, [](u32, const TEMP_HDR&) { return true; });
    };
    EXPECT_EQ(2u, count(r));
    std::vector<u8> b = r;
    // The stored template count at table+8 is bounded by the templates actually present.
    set32(b, table + 8, 0xFFFFFFFFu);
    EXPECT_EQ(2u, count(b)) << "a count above the templates present";
    b = r;
    // Each template's size is at +4; 39 is below its 40-byte header, so the walk stops before the
    // first template.
    set32(b, lay.providers[0].templates[0] + 4, 39);
    EXPECT_EQ(0u, count(b)) << "size below the header";
    b = r;
    // With the second template's size set to the whole table's size, it overruns the table and
    // only the first template counts.
    set32(b, lay.providers[0].templates[1] + 4, t.size);
    EXPECT_EQ(1u, count(b)) << "size past the table";
    b = r;
    set32(b, lay.providers[0].templates[0] + 4, 0);
    EXPECT_EQ(0u, count(b)) << "size 0 would never advance";
}
