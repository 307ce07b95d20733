// Runs the binary XML decoder over a test buffer and keeps everything it produced.
#pragma once
#include "wevt/binxml.h"

#include <sstream>
#include <string>
#include <vector>

// Collects everything one binxml_parse run leaves behind (its parameters, the fragments keyed by
// string, the text written and the return value) so a test can check any of them after the call.
struct decode_run {
    binxml_parse_record_params p;
    std::map<std::string, _binxml_frag_data> results;
    std::string text;
    i32 result = 0;
};

inline void run_decode(decode_run& d, const std::vector<u8>& bytes, bool readable, bool inline_names, i32 offset = 0,
                       u64 end_limit = binxml_budget_whole, std::vector<TEMPLATE_SLOT_TYPE>* values = nullptr,
                       bool skip_values = false, u64 base = 0)
{
    d.p.clear_all();
    // data points into the caller's vector, so bytes must outlive any later use of d.p.
    d.p.data = bytes.data();
    d.p.size = static_cast<i64>(bytes.size());
    d.p.offset = offset;
    d.p.readable = readable ? 1 : 0;
    d.p.wevt_names = inline_names ? 1 : 0;
    d.p.slot_values = values;
    d.p.skip_values = skip_values ? 1 : 0;
    std::ostringstream out;
    // base and end_limit are passed straight through; fragments land in results while the text is
    // taken from the stream afterwards.
    d.result = binxml_parse(out, d.results, d.p, base, end_limit);
    d.text = out.str();
}
