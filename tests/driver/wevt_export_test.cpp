// The event-template definition export over built images holding WEVT_TEMPLATE resources.
#include "driver/user_params.h"
#include "driver/wevt_export.h"
#include "support/pe_builder.h"
#include "support/run_process.h"
#include "support/wevt_builder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A PE32 image with the given template resources (names 1, 2, ...), OS version 10.0, image version 3.7,
// subsystem version 6.1. pefile's generate_checksum gives 0x00004ec9 for the image of the sample resource
// alone, whatever is stored.
std::vector<u8> image_with(const std::vector<std::vector<u8>>& templates, u32 checksum)
{
    testpe::pe_builder b;
    b.os_major = 10;
    b.subsystem_minor = 1;
    // Tests store 0 to get the "stored [Computed: ...]" checksum form, or 0x4ec9 to get the stored
    // value alone.
    b.checksum = checksum;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    for (size_t i = 0; i < templates.size(); ++i)
        b.resources.push_back({"WEVT_TEMPLATE", static_cast<int>(i + 1), 0x409, templates[i]});
    testpe::pe_layout lay;
    std::vector<u8> image = b.build(&lay);
    // Patched after building: offsets 44 and 46 of the PE32 optional header are MajorImageVersion
    // and MinorImageVersion, giving the 3.7 that `header` expects.
    testpe::put16(image, lay.optional_header + 44, 3);
    testpe::put16(image, lay.optional_header + 46, 7);
    return image;
}

// The search resumes one byte past each hit, so overlapping hits count: "aa" in "aaa" gives 2.
size_t count_of(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

struct export_run {
    bool written = false;
    std::string text;
};

// The temporary file lives until this returns, so its path stays valid through both parsing and
// the export. The argument list is program name, options, then path. The `true` passed to the
// export selects definition lines rather than the readable dump.
export_run run_export(const std::vector<u8>& image, std::vector<std::string> options)
{
    testpe::temp_file file(image);
    user_params params;
    std::vector<std::string> args{"binsift"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file.path);
    EXPECT_TRUE(parse_user_params(params, args, "ver"));
    std::ostringstream out;
    export_run r;
    r.written = write_event_template_export(file.path, out, true, params);
    r.text = out.str();
    // The path is the temporary file's; tests compare with a fixed placeholder.
    for (size_t at; (at = r.text.find(file.path)) != std::string::npos;) r.text.replace(at, file.path.size(), "PATH");
    return r;
}

// The sample provider's two templates sit at indexes 0 and 1, so template_index 2 points event 7
// at the appended template with an empty EventData.
testwevt::provider_spec provider_with_slotless_event()
{
    testwevt::provider_spec p = testwevt::sample_provider();
    testwevt::template_spec empty;
    empty.guid[0] = 0xcc;
    empty.binxml = testwevt::eventdata_template({});
    p.templates.push_back(empty);
    testwevt::event_spec e;
    e.id = 7;
    e.template_index = 2;
    p.events.push_back(e);
    return p;
}

// Shared prefix of every expected block; each test appends its own checksum field, which closes
// the object.
const char* const header =
    "// ----------------------------------------------\n"
    "// Sample-Provider\n"
    "// PATH\n"
    "// {\"MajorOSVer\":\"10\";\"MinorOSVer\":\"0\";\"MajorImageVer\":\"3\";\"MinorImageVer\":\"7\";"
    "\"MajorSubsysVer\":\"6\";\"MinorSubsysVer\":\"1\";";

} // namespace

TEST(WevtExport, DefinitionLinesInBothForms)
{
    const std::vector<u8> image = image_with({testwevt::sample_resource()}, 0);
    const std::string guid = "01234567-89ab-cdef-0123-456789abcdef";
    // With only the export option the lines take the " | id | bxml{...}" form. Count 8 shows as
    // "8" here and as "0x08" in the plain form, while Value 0x15 reads the same in both.
    export_run r = run_export(image, {user_params::export_option_name});
    EXPECT_TRUE(r.written);
    // A blank line follows the header, then the provider GUID alone, then one line per event.
    EXPECT_EQ(std::string(header) + "\"Checksum\":\"0x00000000 [Computed: 0x00004ec9]\"}\n\n" + guid + "\n" + guid +
                  " | 100 | bxml{\"Path\":\"1\";\"Count\":\"8\"}\n" + guid + " | 101 | bxml{\"Value\":\"0x15\"}\n",
              r.text);

    // The stored checksum equals the computed one, so only the stored value is printed.
    r = run_export(image_with({testwevt::sample_resource()}, 0x4ec9),
                   {user_params::export_option_name, user_params::export_plain_option_name});
    EXPECT_TRUE(r.written);
    EXPECT_EQ(std::string(header) + "\"Checksum\":\"0x00004ec9\"}\n\n" + guid + "\n" + guid +
                  " ! $100, LPath, 0x01, LCount, 0x08\n" + guid + " ! $101, LValue, 0x15\n",
              r.text);
}

TEST(WevtExport, WhichResourcesAndProvidersAreWritten)
{
    // An event whose template has no slots ends its line after the id; events are in ascending id order.
    testwevt::provider_spec p = provider_with_slotless_event();
    // Event 7 is appended after the sample's events, so finding it before 100 shows the output is
    // sorted rather than kept in resource order.
    export_run r = run_export(image_with({testwevt::build_resource({p})}, 0), {user_params::export_option_name});
    EXPECT_NE(std::string::npos, r.text.find("cdef\n01234567-89ab-cdef-0123-456789abcdef | 7\n"
                                             "01234567-89ab-cdef-0123-456789abcdef | 100 | "));

    // Of two template resources with events only the first is written; a provider without events gets no block.
    testwevt::provider_spec quiet = testwevt::sample_provider();
    quiet.events.clear();
    // Gives this provider the GUID text 01234555-..., which the last check of this block looks
    // for.
    quiet.guid[0] = 0x55;
    const std::vector<u8> first = testwevt::build_resource({quiet, testwevt::sample_provider()});
    testwevt::provider_spec other = testwevt::sample_provider();
    other.channels = {"Other-Provider/Admin"};
    r = run_export(image_with({first, testwevt::build_resource({other})}, 0), {user_params::export_option_name});
    EXPECT_TRUE(r.written);
    // One separator line means one provider block: the sample provider of the first resource.
    EXPECT_EQ(1u, count_of(r.text, "// ------")) << r.text;
    // The sample provider's events 100 and 101; none come from the second resource.
    EXPECT_EQ(2u, count_of(r.text, "bxml{"));
    EXPECT_NE(std::string::npos, r.text.find("// Sample-Provider\n"));
    EXPECT_EQ(std::string::npos, r.text.find("Other-Provider"));
    EXPECT_EQ(std::string::npos, r.text.find("01234555"));

    // A refused first resource is passed over for the next one.
    std::vector<u8> refused = testwevt::sample_resource();
    // Zeroing the 32-bit field at offset 12 is enough for the resource to be refused.
    testwevt::set32(refused, 12, 0);
    r = run_export(image_with({refused, testwevt::build_resource({other})}, 0), {user_params::export_option_name});
    EXPECT_TRUE(r.written);
    EXPECT_NE(std::string::npos, r.text.find("// Other-Provider/Admin\n"));
}

TEST(WevtExport, NothingForFilesWithoutTemplates)
{
    testpe::pe_builder b;
    b.add_section(".text", testpe::scn_text, std::vector<u8>(16, 0xC3));
    export_run r = run_export(b.build(), {user_params::export_option_name});
    EXPECT_FALSE(r.written);
    EXPECT_EQ("", r.text);

    // Not a PE image, so the export writes nothing and reports false.
    std::vector<u8> not_pe(256, 'A');
    r = run_export(not_pe, {user_params::export_option_name});
    EXPECT_FALSE(r.written);
    EXPECT_EQ("", r.text);

    user_params params;
    std::ostringstream out;
    // Both calls share one stream, so the check below covers an empty path and a missing file
    // together.
    EXPECT_FALSE(write_event_template_export("", out, true, params));
    EXPECT_FALSE(write_event_template_export("/nonexistent/file.exe", out, true, params));
    EXPECT_EQ("", out.str());
}

TEST(WevtExport, ReadableDumpOfTheFirstResource)
{
    testpe::temp_file file(image_with({testwevt::sample_resource()}, 0));
    user_params params;
    std::ostringstream out;
    // `false` selects the readable dump, which must start at offset 0 with the selected-file line
    // followed by the provider line.
    EXPECT_TRUE(write_event_template_export(file.path, out, false, params));
    EXPECT_EQ(0u, out.str().find("File selected:  " + file.path + "\nProvider: 01234567-89ab-cdef-0123-456789abcdef\n"));
}

TEST(WevtExport, ProgramRunsTheExportInPlaceOfTheReport)
{
    testpe::temp_file file(image_with({testwevt::sample_resource()}, 0x4ec9));
    const testsupport::process_result r =
        testsupport::run_process(BINSIFT_EXE, {"-wevtdefs", file.path}, "", {"TZ=UTC0", "LC_ALL=C"});
    EXPECT_EQ(0, r.status);
    const std::string guid = "01234567-89ab-cdef-0123-456789abcdef";
    EXPECT_NE(std::string::npos, r.out.find("\n// Sample-Provider\n// " + file.path + "\n"));
    EXPECT_NE(std::string::npos, r.out.find("\n" + guid + " | 101 | bxml{\"Value\":\"0x15\"}\n"));
    EXPECT_EQ(std::string::npos, r.out.find("File selected:")) << "no report";
}
