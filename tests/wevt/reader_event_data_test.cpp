// Event data of template resources: provider names, event slots, and the providers that fail their checks.
#include "support/wevt_builder.h"
#include "wevt/event_data.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testwevt;

namespace {

// Slot keys with their declared value types, in key order.
std::vector<std::pair<std::string, int>> slots(const std::map<std::string, OPTIONAL_SUBSTITUTION_TAG>& m)
{
    std::vector<std::pair<std::string, int>> out;
    for (const auto& e : m) out.emplace_back(e.first, e.second.value_type);
    return out;
}

i32 collect(std::vector<wevt_event_data>& out, const std::vector<u8>& r)
{
    return collect_event_data(out, r.data(), static_cast<i32>(r.size()));
}

} // namespace

TEST(WevtEventData, SampleProvider)
{
    const std::vector<u8> r = sample_resource();
    std::vector<wevt_event_data> out;
    ASSERT_EQ(static_cast<i32>(r.size()), collect(out, r));
    ASSERT_EQ(1u, out.size());
    const wevt_event_data& p = out[0];
    EXPECT_EQ(1, p.valid);
    EXPECT_EQ("Sample-Provider", p.name) << "two channels: the part before the first '/'";
    EXPECT_EQ(36u, p.block_offset);
    EXPECT_EQ(0x01234567u, p.provider.Data1);
    ASSERT_EQ(2u, p.events.size()) << "event 102 has no template";
    using S = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ((S{{"00:Path", 1}, {"01:Count", 8}}), slots(p.events.find(100)->second));
    EXPECT_EQ((S{{"00:Value", 21}}), slots(p.events.find(101)->second));
    const OPTIONAL_SUBSTITUTION_TAG tag = p.events.find(100)->second.at("01:Count");
    EXPECT_EQ(0x0E, tag.token);
    EXPECT_EQ(1, static_cast<int>(tag.index));  // a packed field: compared by value
}

TEST(WevtEventData, NamesDuplicatesAndUndecodableTemplates)
{
    provider_spec p = sample_provider();
    p.channels = {"Sample-Provider/Admin"};
    for (event_spec& e : p.events) e.channel_index = -1;
    p.events[1].id = 100;  // two events with one id, in this order: template 0 then template 1
    resource_layout lay;
    std::vector<u8> r = build_resource({p}, &lay);
    std::vector<wevt_event_data> out;
    ASSERT_NE(0, collect(out, r));
    EXPECT_EQ("Sample-Provider/Admin", out[0].name) << "a single channel gives its whole name";
    ASSERT_EQ(2u, out[0].events.count(100));
    auto it = out[0].events.lower_bound(100);
    EXPECT_EQ(1u, it->second.count("00:Path"));
    EXPECT_EQ(1u, std::next(it)->second.count("00:Value"));

    // The first template's body no longer starts with a fragment header: it does not decode, the event stays.
    r[lay.providers[0].templates[0] + 40] = 0x07;
    ASSERT_NE(0, collect(out, r));
    ASSERT_EQ(2u, out[0].events.count(100));
    EXPECT_TRUE(out[0].events.lower_bound(100)->second.empty());

    // A template offset past the end adds nothing; one whose record runs past the end gives an empty slot map.
    set32(r, lay.providers[0].events[0] + 20, static_cast<u32>(r.size()));
    set32(r, lay.providers[0].events[1] + 20, static_cast<u32>(r.size() - 20));
    ASSERT_NE(0, collect(out, r));
    ASSERT_EQ(1u, out[0].events.count(100));
    EXPECT_TRUE(out[0].events.find(100)->second.empty());
}

TEST(WevtEventData, RefusedProvidersAndResources)
{
    provider_spec a = sample_provider();
    provider_spec b = sample_provider();
    b.guid[0] = 0x42;
    resource_layout lay;
    std::vector<u8> r = build_resource({a, b}, &lay);
    r[lay.providers[1].block] = 'X';
    // A bad channel list of the first provider is passed over; its events are still read.
    r[lay.providers[0].lists[5]] = 'X';
    std::vector<wevt_event_data> out;
    ASSERT_NE(0, collect(out, r));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1, out[0].valid);
    EXPECT_EQ("", out[0].name);
    EXPECT_EQ(2u, out[0].events.size());
    EXPECT_EQ(0, out[1].valid);
    EXPECT_EQ(0x42, reinterpret_cast<const u8*>(&out[1].provider)[0]);
    EXPECT_EQ(lay.providers[1].block, out[1].block_offset);
    EXPECT_TRUE(out[1].name.empty());
    EXPECT_TRUE(out[1].events.empty());

    std::vector<u8> bad = sample_resource();
    set32(bad, 4, static_cast<u32>(bad.size() + 1));
    EXPECT_EQ(0, collect(out, bad));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(0, collect_event_data(out, nullptr, 100));

    GUID guid;
    std::string name = "x";
    wevt_event_map events;
    const std::vector<u8> good = sample_resource();
    EXPECT_EQ(static_cast<i32>(good.size()),
              get_first_provider_events(guid, name, events, good.data(), static_cast<i32>(good.size())));
    EXPECT_EQ("Sample-Provider", name);
    EXPECT_EQ(2u, events.size());
    EXPECT_EQ(0x01234567u, guid.Data1);
    EXPECT_EQ(0, get_first_provider_events(guid, name, events, good.data(), 35));
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0u, guid.Data1);
}
