// Fuzz target over the file handle's text jobs in memory mode (line readers, the text-line scan with its
// byte-order handling, the hex dump) and the element list with hostile texts.
#include "driver/metadata.h"
#include "driver/report_brief.h"
#include "uni/fileio.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

void count_lines(uni::fileio*, void* context, const std::vector<std::string>& lines, u64 count, u64)
{
    if (count > lines.size()) __builtin_trap();
    *static_cast<u64*>(context) += count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 0x40000) return 0;
    const u8 flags = data[0];
    std::vector<u8> bytes(data + 1, data + size);

    uni::fileio text(bytes, false, true);
    std::vector<std::string> lines;
    text.read_lines(lines);
    size_t chars = 0;
    for (const std::string& l : lines) chars += l.size();
    if (chars > bytes.size()) __builtin_trap();

    u64 taken = 0;
    const i64 limit = (flags & 8) ? static_cast<i64>(flags >> 4) : -1;
    text.scan_text_lines(count_lines, &taken, flags & 1, flags & 2, nullptr, limit, flags & 4);
    if (limit >= 0 && taken > static_cast<u64>(limit)) __builtin_trap();

    uni::fileio dump(std::vector<u8>(), true, flags & 1);
    dump.append_hex_dump(bytes, 0);

    // The element list: however hostile the texts, each element opens and closes once, and no raw
    // control character reaches the output.
    metadata record;
    record.valid = true;
    record.path.assign(bytes.begin(), bytes.end());
    record.symbol_file = record.path;
    const u8 rsds[] = {'R', 'S', 'D', 'S'};
    std::copy(rsds, rsds + 4, record.codeview);
    std::ostringstream out;
    output_xml_report(record, out, 0x1 | 0x4 | 0x100000);
    const std::string xml = out.str();
    if (std::count(xml.begin(), xml.end(), '<') != 8) __builtin_trap();
    for (char c : xml)
        if (static_cast<u8>(c) < 0x20) __builtin_trap();
    return 0;
}
