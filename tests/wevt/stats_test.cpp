// Template statistics over resources: registration by digest across calls, and refused providers.
#include "support/wevt_builder.h"
#include "wevt/wevt_stats.h"

#include <gtest/gtest.h>

using namespace testwevt;

namespace {

i32 collect(wevt_template_adt& adt, const std::vector<u8>& r, u32 base)
{
    return collect_template_stats(adt, r.data(), static_cast<i32>(r.size()), base);
}

} // namespace

TEST(WevtStats, RegistersEachTemplateOncePerRun)
{
    resource_layout lay;
    const std::vector<u8> r = sample_resource(&lay);
    wevt_template_adt adt;
    ASSERT_EQ(static_cast<i32>(r.size()), collect(adt, r, 0x400));
    ASSERT_EQ(2u, adt.templates.size());
    const wevt_template_data& t = adt.templates[0];
    // Position: the template's resource offset plus the block's file position (which holds its offset again).
    EXPECT_EQ(lay.providers[0].templates[0] + lay.providers[0].block + 0x400ull, t.offset);
    EXPECT_EQ(0x01234567u, t.provider.Data1);
    EXPECT_EQ(0xaaaaaaaau, t.template_guid.Data1);
    EXPECT_EQ((std::vector<u8>{1, 8}), t.types);
    EXPECT_EQ((std::vector<std::string>{"00:Path", "01:Count"}), t.names);
    EXPECT_EQ((std::vector<u8>{21}), adt.templates[1].types);
    EXPECT_EQ(2u, adt.digests.size());

    // The same resource again: accepted, nothing new.
    EXPECT_EQ(static_cast<i32>(r.size()), collect(adt, r, 0x400));
    EXPECT_TRUE(adt.templates.empty());
    EXPECT_EQ(2u, adt.digests.size());

    // A resource too small to be one leaves the previous call's templates alone.
    wevt_template_adt fresh;
    collect(fresh, r, 0);
    const std::vector<u8> tiny(r.begin(), r.begin() + 30);
    EXPECT_EQ(0, collect(fresh, tiny, 0));
    EXPECT_EQ(2u, fresh.templates.size());

    fresh.clear_all();
    EXPECT_TRUE(fresh.templates.empty());
    EXPECT_TRUE(fresh.digests.empty());
}

TEST(WevtStats, DuplicateShapesAndRefusedProviders)
{
    provider_spec p = sample_provider();
    template_spec twin = p.templates[0];
    twin.binxml = eventdata_template({{"Other", 1}, {"Names", 8}});  // same GUID and types, other names
    p.templates.push_back(twin);
    wevt_template_adt adt;
    std::vector<u8> r = build_resource({p});
    ASSERT_NE(0, collect(adt, r, 0));
    EXPECT_EQ(2u, adt.templates.size()) << "same GUID and slot types register once";

    // Two providers; the first one's channel list is refused, so none of its templates register.
    provider_spec q = sample_provider();
    for (template_spec& t : q.templates) t.guid[5] = 0x77;
    resource_layout lay;
    r = build_resource({sample_provider(), q}, &lay);
    r[lay.providers[0].lists[5]] = 'X';
    wevt_template_adt two;
    ASSERT_NE(0, collect(two, r, 0));
    ASSERT_EQ(2u, two.templates.size());
    for (const wevt_template_data& t : two.templates) EXPECT_EQ(0x77, reinterpret_cast<const u8*>(&t.template_guid)[5]);
}
