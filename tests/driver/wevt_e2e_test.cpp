// Event-template findings of a built image through the program: the text report and the delimited report.
#include "support/pe_builder.h"
#include "support/run_process.h"
#include "support/wevt_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::process_result;

// `resource_at` receives the file offset of the resource's bytes.
std::vector<u8> image_with_templates(const std::vector<u8>& resource, u64* resource_at = nullptr)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    if (!resource.empty()) b.resources = {{"WEVT_TEMPLATE", 1, 0x409, resource}};
    testpe::pe_layout lay;
    std::vector<u8> image = b.build(&lay);
    if (resource_at) *resource_at = lay.resource_data.empty() ? 0 : lay.resource_data[0];
    return image;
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
        size_t stats;  // how many times the new-templates block is written
    };
    const row rows[] = {
        {"dump", {"-wevt_temp"}, true, 1, 0},
        // The statistics block lists the templates instead of the dump.
        {"statistics", {"-wevt_stats"}, true, 0, 1},
        // With the dump asked for no statistics are collected, and both blocks show the one dump text.
        {"dump and statistics", {"-wevt_temp", "-wevt_stats"}, true, 2, 0},
        {"no option", {}, true, 0, 0},
        {"no template resource", {"-wevt_temp", "-wevt_stats"}, false, 0, 0},
        {"no template resource, statistics", {"-wevt_stats"}, false, 0, 0},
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
        EXPECT_EQ(r.stats, count_of(p.out, "New Eventlog Templates follow:\n"));
        if (r.dumps) {
            // The block follows the labelled lines of the record.
            EXPECT_LT(p.out.find("\nSymbol file:        n/a\n"), p.out.find(dump_head));
            EXPECT_NE(std::string::npos, p.out.find("Templates\n----------\naaaaaaaa-0000-0000-0000-000000000001\n"));
        }
    }
}

std::string hex(u64 v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// The record of `path` in a list run's output: from its path to the next record's path.
std::string record_of(const std::string& out, const std::string& path, const std::string& next)
{
    const size_t from = out.find(path + "\n");
    if (from == std::string::npos) return std::string();
    const size_t to = next.empty() ? std::string::npos : out.find(next + "\n", from + path.size());
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(WevtEndToEnd, StatisticsBlockListsTheTemplatesEachFileAddsToTheRun)
{
    const std::string stats_head = "---------------------- \n\nNew Eventlog Templates follow:\n";
    testwevt::resource_layout first_lay;
    u64 first_at = 0;
    const std::vector<u8> first_image = image_with_templates(testwevt::sample_resource(&first_lay), &first_at);
    const testwevt::provider_layout& fp = first_lay.providers.at(0);
    const std::string sample_provider = "Provider:        01234567-89ab-cdef-0123-456789abcdef\n";
    const std::string first_block = stats_head +
        "Template:        aaaaaaaa-0000-0000-0000-000000000001\n" + sample_provider +
        "Position:        " + hex(fp.templates.at(0) + fp.block + first_at) + "\n"
        "Slots:           2\n  00:Path - EvtVarTypeUTF16\n  01:Count - EvtVarTypeUInt32\n\n"
        "Template:        bbbbbbbb-0000-0000-0000-000000000002\n" + sample_provider +
        "Position:        " + hex(fp.templates.at(1) + fp.block + first_at) + "\n"
        "Slots:           1\n  00:Value - EvtVarTypeHexInt64\n\n";

    // Another provider with the first sample template again and a new one whose substitutions skip index 1
    // and declare a type code that names no type.
    testwevt::provider_spec other = testwevt::sample_provider();
    other.guid[0] = 0x55;
    testwevt::template_spec gapped;
    for (int i = 0; i < 4; ++i) gapped.guid[i] = 0xcc;
    gapped.guid[15] = 0x03;
    gapped.binxml = testwevt::eventdata_template({{"Name", 1}, {"Flags", 0x25}});
    const std::vector<u8> second_subst = {0x0E, 0x01, 0x00, 0x25};
    auto at = std::search(gapped.binxml.begin(), gapped.binxml.end(), second_subst.begin(), second_subst.end());
    ASSERT_NE(gapped.binxml.end(), at);
    at[1] = 0x02;
    other.templates = {other.templates.at(0), gapped};
    testwevt::resource_layout second_lay;
    u64 second_at = 0;
    const std::vector<u8> second_image =
        image_with_templates(testwevt::build_resource({other}, &second_lay), &second_at);
    const testwevt::provider_layout& sp = second_lay.providers.at(0);
    const std::string second_block = stats_head +
        "Template:        cccccccc-0000-0000-0000-000000000003\n"
        "Provider:        01234555-89ab-cdef-0123-456789abcdef\n"
        "Position:        " + hex(sp.templates.at(1) + sp.block + second_at) + "\n"
        "Slots:           3\n  00:Name - EvtVarTypeUTF16\n  01: (not used)\n  02:Flags - unknown type 0x25\n\n";

    testpe::temp_file first(first_image), copy(first_image), second(second_image);
    ASSERT_FALSE(first.path.empty() || copy.path.empty() || second.path.empty());

    // Alone, a file lists every template it holds.
    process_result p = run({first.path, "-wevt_stats"});
    EXPECT_EQ(0, p.status);
    EXPECT_EQ(1u, count_of(p.out, first_block)) << p.out;

    // A too-short second resource is refused and adds nothing: the first one's templates are listed once.
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    const std::vector<u8> sample = testwevt::sample_resource();
    b.resources = {{"WEVT_TEMPLATE", 1, 0x409, sample},
                   {"WEVT_TEMPLATE", 2, 0x409, std::vector<u8>(sample.begin(), sample.begin() + 30)}};
    testpe::temp_file two(b.build());
    ASSERT_FALSE(two.path.empty());
    p = run({two.path, "-wevt_stats"});
    EXPECT_EQ(1u, count_of(p.out, "New Eventlog Templates follow:\n"));
    EXPECT_EQ(1u, count_of(p.out, "Template:        aaaaaaaa-0000-0000-0000-000000000001\n")) << p.out;

    // In one run a template is listed by the first file that holds it only; each record shows its own file's.
    p = testsupport::run_process(BINSIFT_EXE, {"-pipe", "-wevt_stats"},
                                 first.path + "\n" + copy.path + "\n" + second.path + "\n", {"TZ=UTC0", "LC_ALL=C"});
    EXPECT_EQ(0, p.status);
    const std::string r1 = record_of(p.out, first.path, copy.path);
    const std::string r2 = record_of(p.out, copy.path, second.path);
    const std::string r3 = record_of(p.out, second.path, "");
    EXPECT_EQ(1u, count_of(r1, first_block)) << p.out;
    EXPECT_EQ(1u, count_of(r2, "\nEventlog Template:  exists\n"));
    EXPECT_EQ(0u, count_of(r2, "New Eventlog Templates follow:")) << r2;
    EXPECT_EQ(1u, count_of(r3, second_block)) << r3;
    EXPECT_EQ(1u, count_of(p.out, "aaaaaaaa-0000-0000-0000-000000000001"));
}

TEST(WevtEndToEnd, ExportReachesBothLineFormsThroughTheProgram)
{
    testpe::temp_file file(image_with_templates(testwevt::sample_resource()));
    ASSERT_FALSE(file.path.empty());
    const std::string guid = "01234567-89ab-cdef-0123-456789abcdef";
    const std::string quoted = guid + " | 101 | bxml{\"Value\":\"0x15\"}\n";
    const std::string plain = guid + " ! $101, LValue, 0x15\n";
    struct row {
        std::vector<std::string> args;
        bool plain;
    };
    const row rows[] = {
        {{"-wevtdefs", file.path}, false},
        {{"-wevtdefs", "-wevtraw", file.path}, true},
        // The second option is looked up anywhere in the list, in any case, once the first is present.
        {{"-wevtraw", file.path, "-WEVTDEFS"}, true},
        {{file.path, "-WevtDefs", "-WEVTRAW"}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        const process_result p = run(r.args);
        EXPECT_EQ(0, p.status);
        EXPECT_EQ(r.plain ? 0u : 1u, count_of(p.out, quoted)) << p.out;
        EXPECT_EQ(r.plain ? 1u : 0u, count_of(p.out, plain)) << p.out;
        EXPECT_EQ(1u, count_of(p.out, "\n// Sample-Provider\n// " + file.path + "\n"));
        EXPECT_EQ(std::string::npos, p.out.find("File selected")) << "the export replaces the report";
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
