// Event-template findings of a built image through the program: the text report and the delimited report.
#include "support/pe_builder.h"
#include "support/run_process.h"
#include "support/wevt_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::process_result;

std::vector<u8> image_with_templates(const std::vector<u8>& resource)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    if (!resource.empty()) b.resources = {{"WEVT_TEMPLATE", 1, 0x409, resource}};
    return b.build();
}

process_result run(const std::vector<std::string>& args)
{
    return testsupport::run_process(BINSIFT_EXE, args, std::string(), {"TZ=UTC0", "LC_ALL=C"});
}

size_t count_of(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Lines of the sample provider's readable dump, as the fixture builder lays them down.
const char* const dump_head =
    "---------------------- \n\nEventlog Templates follows:\nProvider: 01234567-89ab-cdef-0123-456789abcdef\n"
    "Levels\n----------\nwin:Error\nwin:Informational\n";
const char* const first_event =
    "Event id:        100\nTemplate:        aaaaaaaa-0000-0000-0000-000000000001\n<EventData>\n";
const char* const first_channel = "Channel:         Sample-Provider/Operational\n";

TEST(WevtEndToEnd, TextReportShowsTheTemplateLabelAndDump)
{
    testpe::temp_file with(image_with_templates(testwevt::sample_resource()));
    testpe::temp_file without(image_with_templates({}));
    ASSERT_FALSE(with.path.empty());
    ASSERT_FALSE(without.path.empty());

    struct row {
        const char* what;
        std::vector<std::string> options;
        bool templates;
        size_t dumps;  // how many times the dump block is written
    };
    const row rows[] = {
        {"dump", {"-wevt_temp"}, true, 1},
        // The scan fills the dump text only for -wevt_temp, so the statistics block alone writes nothing.
        {"statistics", {"-wevt_stats"}, true, 0},
        // Both blocks show the one dump text.
        {"dump and statistics", {"-wevt_temp", "-wevt_stats"}, true, 2},
        {"no option", {}, true, 0},
        {"no template resource", {"-wevt_temp", "-wevt_stats"}, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> args{r.templates ? with.path : without.path};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const process_result p = run(args);
        EXPECT_EQ(0, p.status);
        EXPECT_EQ(1u, count_of(p.out, r.templates ? "\nEventlog Template:  exists\n" : "\nEventlog Template:  n/a\n"));
        EXPECT_EQ(r.dumps, count_of(p.out, dump_head));
        EXPECT_EQ(r.dumps, count_of(p.out, first_event));
        // Only the first event's own line carries the channel label.
        EXPECT_EQ(r.dumps, count_of(p.out, first_channel));
        if (r.dumps) {
            // The block follows the labelled lines of the record.
            EXPECT_LT(p.out.find("\nSymbol file:        n/a\n"), p.out.find(dump_head));
            EXPECT_NE(std::string::npos, p.out.find("Templates\n----------\naaaaaaaa-0000-0000-0000-000000000001\n"));
        }
    }
}

TEST(WevtEndToEnd, DelimitedReportHasNoTemplateColumnsAndKeepsItsRow)
{
    testpe::temp_file file(image_with_templates(testwevt::sample_resource()));
    ASSERT_FALSE(file.path.empty());
    const std::vector<std::vector<std::string>> option_sets = {
        {"-csv"}, {"-csv", "-wevt_temp"}, {"-csv", "-wevt_stats"}, {"-csv", "-wevt_temp", "-wevt_stats"},
    };
    std::string plain_header;
    for (const auto& options : option_sets) {
        SCOPED_TRACE(options.back());
        std::vector<std::string> args{file.path};
        args.insert(args.end(), options.begin(), options.end());
        const process_result p = run(args);
        EXPECT_EQ(0, p.status);
        const size_t header = p.out.find("\ncompiled,time-UTC,");
        ASSERT_NE(std::string::npos, header);
        const size_t header_end = p.out.find('\n', header + 1);
        const std::string header_line = p.out.substr(header + 1, header_end - header - 1);
        if (plain_header.empty()) plain_header = header_line;
        // The template options add no column, and the dump never enters the delimited output.
        EXPECT_EQ(plain_header, header_line);
        EXPECT_EQ(1u, count_of(p.out, "," + file.path + ",na,"));
        EXPECT_EQ(std::string::npos, p.out.find("Provider:"));
        EXPECT_EQ(std::string::npos, p.out.find("Eventlog"));
    }
}

TEST(WevtEndToEnd, DamagedTemplateResourceStillGetsItsRecord)
{
    std::vector<u8> resource = testwevt::sample_resource();
    struct row {
        const char* what;
        size_t keep;       // bytes of the resource kept
        u32 stored_extra;  // added to the kept length to give the stored CRIM size
    };
    const row rows[] = {
        {"cut to its header, size stored as cut", 36, 0},
        {"cut inside the lists, size stored as cut", 140, 0},
        {"cut inside the templates, size stored as cut", resource.size() - 20, 0},
        {"whole, size larger than the resource", resource.size(), 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<u8> bytes(resource.begin(), resource.begin() + static_cast<std::ptrdiff_t>(r.keep));
        testwevt::set32(bytes, 4, static_cast<u32>(bytes.size() + r.stored_extra));
        testpe::temp_file file(image_with_templates(bytes));
        ASSERT_FALSE(file.path.empty());
        const process_result p = run({file.path, "-wevt_temp", "-wevt_stats"});
        EXPECT_EQ(0, p.status);
        EXPECT_EQ(1u, count_of(p.out, "\nEventlog Template:  exists\n"));
        EXPECT_EQ(1u, count_of(p.out, "\nSymbol file:        n/a\n"));
        // A refused resource writes no block; an accepted one shows what it could read, in both blocks.
        EXPECT_EQ(r.stored_extra ? 0u : 2u, count_of(p.out, "Eventlog Templates follows:\n"));
    }
}

}  // namespace
