// Fuzz target over the message-table decoders: the table dump (both forms), the id map and one text.
#include "image/msg_table.h"

#include <map>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 0x100000) return 0;
    // A private copy, so a read past the input is caught even where libFuzzer's buffer has slack.
    std::vector<u8> bytes(data, data + size);
    const u8* p = bytes.empty() ? nullptr : bytes.data();
    const u32 n = static_cast<u32>(size);

    std::ostringstream out;
    output_message_table(p, static_cast<i32>(n), out, 0x1000, true);
    // Output stays proportional to the input.
    if (out.str().size() > 64 * static_cast<size_t>(n) + 4096) __builtin_trap();
    std::ostringstream plain;
    output_message_table(p, static_cast<i32>(n), plain, 0, false);

    std::map<u32, std::string> messages;
    std::vector<_range> ranges;
    parse_message_table(messages, ranges, p, n);
    std::ostringstream text;
    output_message_text(p, n, text);
    return 0;
}
