// Every reader of template resources over truncated and corrupted copies of the sample: each must end and stay
// in bounds (run under the sanitizers to check the second part).
#include "support/wevt_builder.h"
#include "wevt/event_data.h"
#include "wevt/wevt_dump.h"
#include "wevt/wevt_stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Runs every reader over exactly `n` bytes copied to a buffer of their own, so a read past them is caught.
void read_all(const u8* bytes, size_t n, wevt_template_adt& adt)
{
    std::unique_ptr<u8[]> copy(new u8[n ? n : 1]);
    std::copy(bytes, bytes + n, copy.get());
    const i32 size = static_cast<i32>(n);
    std::ostringstream readable, raw;
    output_wevt_template(copy.get(), size, readable, 0x400, true);
    output_wevt_template(copy.get(), size, raw, 0x400, false);
    collect_template_stats(adt, copy.get(), size, 0x400);
    std::vector<wevt_event_data> events;
    collect_event_data(events, copy.get(), size);
}

std::vector<std::vector<u8>> fixtures()
{
    testwevt::provider_spec b = testwevt::sample_provider();
    b.guid[0] = 0x42;
    b.order = {5, 7, 4, 9, 0, 6};
    return {testwevt::sample_resource(), testwevt::build_resource({testwevt::sample_provider(), b})};
}

} // namespace

TEST(WevtRobustness, EveryTruncation)
{
    for (const std::vector<u8>& r : fixtures()) {
        wevt_template_adt adt;
        for (size_t n = 0; n <= r.size(); ++n) read_all(r.data(), n, adt);
        // The CRIM size left as the whole resource: every cut is refused up front, so also cut the stated sizes.
        for (size_t n = 36; n <= r.size(); ++n) {
            std::vector<u8> cut(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
            testwevt::set32(cut, 4, static_cast<u32>(n));
            read_all(cut.data(), n, adt);
        }
    }
}

TEST(WevtRobustness, EveryByteCorrupted)
{
    const u8 values[] = {0x00, 0xFF, 0x7F, 0x80};
    for (const std::vector<u8>& r : fixtures()) {
        wevt_template_adt adt;
        std::vector<u8> b = r;
        for (size_t i = 0; i < b.size(); ++i) {
            const u8 keep = b[i];
            for (u8 v : values) {
                b[i] = v;
                read_all(b.data(), b.size(), adt);
            }
            b[i] = static_cast<u8>(keep ^ 0x01);
            read_all(b.data(), b.size(), adt);
            b[i] = keep;
        }
    }
}

TEST(WevtRobustness, SharedBlocksAndTemplatesStayBounded)
{
    // Every provider entry names the first block, and every event of it the same template: without a bound the
    // dump would repeat the events for each provider and the template for each event.
    const u32 providers = 3000;
    testwevt::provider_spec first = testwevt::sample_provider();
    testwevt::event_spec e = first.events[0];
    first.events.assign(providers, e);
    std::vector<testwevt::provider_spec> specs(providers);
    specs[0] = first;
    for (u32 i = 1; i < providers; ++i) specs[i].levels = {{1, "L"}};
    testwevt::resource_layout lay;
    std::vector<u8> r = testwevt::build_resource(specs, &lay);
    for (u32 i = 1; i < providers; ++i) testwevt::set32(r, 16 + 20 * i + 16, lay.providers[0].block);

    std::ostringstream readable;
    ASSERT_NE(0, output_wevt_template(r.data(), static_cast<i32>(r.size()), readable, 0, true));
    const u64 bound = (wevt_budget::base_allowance + wevt_budget::per_resource_byte * r.size()) * 4;
    EXPECT_LT(readable.str().size(), bound);
    EXPECT_GT(readable.str().size(), 20 * r.size()) << "the bound leaves plenty for repeated blocks";

    std::vector<wevt_event_data> events;
    ASSERT_NE(0, collect_event_data(events, r.data(), static_cast<i32>(r.size())));
    EXPECT_EQ(providers, events.size());
    EXPECT_EQ(providers, events[0].events.size());
    EXPECT_FALSE(events[0].events.begin()->second.empty());
    wevt_template_adt adt;
    EXPECT_NE(0, collect_template_stats(adt, r.data(), static_cast<i32>(r.size()), 0));
    EXPECT_EQ(2u, adt.templates.size());
}
