// The -peid option: which signatures it loads with -full and -section, and the warning for a file it cannot load.
#include "driver/user_params.h"
#include "support/console_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

// Each case reuses one fixture. With -peid alone only the entry-point set is filled (2
// signatures). -full or -section also fills the anywhere set (3) and the unmarked set (1) and sets
// its own flag, even when -section comes before -peid.
TEST(SignatureOptions, PeidLoadsTheSetsTheModeNeeds)
{
    const std::string peid = std::string(BINSIFT_SOURCE_DIR) + "/tests/fixtures/signatures_lf.peid";
    struct Case {
        std::vector<std::string> args;
        size_t ep, anywhere, unmarked;
        u8 full, section;
    } cases[] = {
        {{"p", "-peid", peid, "f"}, 2, 0, 0, 0, 0},
        {{"p", "-peid", peid, "-full", "f"}, 2, 3, 1, 1, 0},
        {{"p", "-section", "-peid", peid, "f"}, 2, 3, 1, 0, 1},
    };
    for (Case& c : cases) {
        testsupport::console_capture cap;
        user_params p;
        ASSERT_TRUE(parse_user_params(p, c.args, "v"));
        EXPECT_EQ(cap.err(), "");
        EXPECT_EQ(p.peid, 1);
        EXPECT_EQ(p.peid_path, peid);
        EXPECT_EQ(p.peid_ep_only.size(), c.ep);
        EXPECT_EQ(p.peid_not_ep_only.size(), c.anywhere);
        EXPECT_EQ(p.peid_unmarked.size(), c.unmarked);
        EXPECT_EQ(p.peid_full, c.full);
        EXPECT_EQ(p.peid_section, c.section);
        EXPECT_EQ(p.file_path, "f");
        // The loaded sets come with their indexes ready; resetting the options drops them.
        for (const std::vector<extended_pattern>* set : {&p.peid_ep_only, &p.peid_not_ep_only, &p.peid_unmarked})
            EXPECT_TRUE(signature_index_for(p, *set) && signature_index_for(p, *set)->stands_for(*set));
        reset_user_params(p);
        EXPECT_FALSE(p.peid_not_ep_only_index.stands_for(p.peid_not_ep_only));
    }
}

TEST(SignatureOptions, UnloadableFileWarnsAndTheRunGoesOn)
{
    testsupport::temp_tree tree;
    // Holds only an ep_only = false signature, which plain -peid does not load, so it fails like
    // the missing file: a warning naming the path, peid still 1, and parsing still succeeding.
    const std::string only_false = tree.file("f.peid", "[A]\nsignature = 90\nep_only = false\n");
    for (const std::string& path : {tree.path("missing.peid"), only_false}) {
        testsupport::console_capture cap;
        user_params p;
        std::vector<std::string> args{"p", "-peid", path, "f"};
        ASSERT_TRUE(parse_user_params(p, args, "v"));
        EXPECT_EQ(cap.err(), "prob loading peid file: " + path + "\n");
        EXPECT_EQ(p.peid, 1);
        EXPECT_TRUE(p.peid_ep_only.empty() && p.peid_not_ep_only.empty() && p.peid_unmarked.empty());
    }
}
