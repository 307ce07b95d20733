// Readers of outside text hold little beyond their input and their result, whatever the text's shape.
#include "nv/nv_byte_text.h"
#include "nv/nv_html.h"
#include "nv/nv_json.h"
#include "nv/nv_number.h"
#include "nv/nv_string_case.h"
#include "nv/nv_string_lines.h"
#include "nv/nv_text_args.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

// Every allocation of this test program is counted, so a test can see the most a call held at once.
namespace {

// These are the bytes live through the replaced operator new and the most that were live since
// g_peak was last reset.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
const size_t header = 16;  // keeps the caller's block aligned as malloc's

void* counted_alloc(size_t n)
{
    // The extra header stores the requested size in front of the block, so counted_free knows how
    // much to subtract.
    void* p = std::malloc(n + header);
    if (!p) return nullptr;
    *static_cast<size_t*>(p) = n;
    const size_t live = g_live += n;
    size_t peak = g_peak.load();
    // On failure compare_exchange_weak reloads peak, so the loop ends once the stored peak is at
    // least live or the store succeeds. An allocation on another thread therefore cannot lower a
    // higher peak.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + header;
}

void counted_free(void* p)
{
    if (!p) return;
    // The size recorded by counted_alloc sits just before the caller's pointer.
    char* block = static_cast<char*>(p) - header;
    g_live -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

// Every form of new goes through counted_alloc, so strings and containers in the readers are
// counted too. The throwing form throws std::bad_alloc when malloc fails, and the nothrow forms
// return null.
void* operator new(size_t n)
{
    void* p = counted_alloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The sized forms ignore the size argument and use the size recorded in the header.
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

namespace {

// This owns a call's result of any type, so its bytes stay live and count as held while the
// measure is taken.
typedef std::shared_ptr<void> kept;

template <typename T>
std::shared_ptr<T> result()
{
    // make_shared puts the control block and the object in one allocation, and that allocation is
    // counted as held.
    return std::make_shared<T>();
}

// Bytes held at the call's peak beyond what its result still holds afterwards, per byte of input.
double working_bytes_per_input_byte(const std::string& input, const std::function<kept(const std::string&)>& call)
{
    const size_t before = g_live.load();
    // The peak is lowered to the current level so that only allocations made during the call can
    // raise it.
    g_peak = before;
    const kept out = call(input);
    // out is still alive here, so these are the bytes the result keeps.
    const size_t held = g_live.load() - before;
    // For example, a 4 MiB input whose call peaks at 40 MiB above before, while its result keeps 8
    // MiB, gives (40 - 8) / 4 = 8 bytes per input byte. The input itself was built before the call
    // and is not counted.
    return double(g_peak.load() - before - held) / double(input.size());
}

// Only whole copies of unit are added, so the text never passes size: unit "1." with size 5 gives
// "1.1.". The reserve avoids reallocation while it grows.
std::string repeated(const std::string& unit, size_t size)
{
    std::string text;
    text.reserve(size);
    while (text.size() + unit.size() <= size) text += unit;
    return text;
}

TEST(ParserMemory, WorkingMemoryStaysUnderSixteenBytesPerInputByte)
{
    const size_t mib = size_t(1) << 20;
    // 16 MiB of colons held 62 bytes per input byte in the IPv6 reader, one text piece per colon.
    const std::string colons(16 * mib, ':');
    // Each case gives the name printed on failure, the input text, and a call that returns
    // whatever must stay alive as its result.
    const struct {
        const char* reader;
        std::string text;
        std::function<kept(const std::string&)> call;
    } cases[] = {
        {"parse_ipv6_text", colons,
         [](const std::string& s) {
             // The reader rewrites the caller's text, so the copy is kept with the result.
             auto out = result<std::pair<std::string, std::vector<u8>>>();
             // The copy is made inside the measured call but kept with the result, so it counts as
             // held and not as working memory.
             out->first = s;
             EXPECT_TRUE(parse_ipv6_text(out->first, out->second));
             // The 16 MiB of colons give 2 * size + 2 output bytes.
             EXPECT_EQ(out->second.size(), 2 * s.size() + 2);
             return kept(out);
         }},
        {"parse_ipv4_text", repeated("1.", 4 * mib),
         [](const std::string& s) {
             u32 v = 0;
             // The reader refuses this text and nothing is kept, so all of its peak counts as
             // working memory.
             EXPECT_FALSE(parse_ipv4_text(s.c_str(), &v, false));
             return kept();
         }},
        {"parse_hex_byte_list", repeated("1 ", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<u8>>();
             EXPECT_TRUE(parse_hex_byte_list(s, *out));
             return kept(out);
         }},
        {"parse_hex_dump_text", "0000  " + repeated("aa ", 4 * mib) + "  x",
         [](const std::string& s) {
             auto out = result<std::vector<u8>>();
             EXPECT_TRUE(parse_hex_dump_text(*out, s));
             return kept(out);
         }},
        {"parse_byte_list", repeated("1,", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<u8>>();
             parse_byte_list(*out, s, ',', true);
             return kept(out);
         }},
        {"parse_word_bytes", repeated("1 ", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<u8>>();
             EXPECT_TRUE(parse_word_bytes(s, *out));
             return kept(out);
         }},
        {"parse_int64_words", repeated("1 ", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<i64>>();
             EXPECT_TRUE(parse_int64_words(s, *out));
             return kept(out);
         }},
        {"parse_uint64_ranges", repeated("1,", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<std::pair<u64, u64>>>();
             EXPECT_TRUE(parse_uint64_ranges(*out, s, ',', '-'));
             return kept(out);
         }},
        {"parse_url_query", "?" + repeated("a&", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::pair<std::vector<std::string>, std::vector<std::string>>>();
             EXPECT_TRUE(parse_url_query(out->first, out->second, s));
             return kept(out);
         }},
        {"json_parse_array", "[" + repeated("{},", 4 * mib) + "]",
         [](const std::string& s) {
             auto out = result<std::vector<json_object>>();
             EXPECT_TRUE(json_parse_array(*out, {"a"}, s));
             return kept(out);
         }},
        {"parse_key_value_lines", repeated("a=\n", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::map<std::string, std::string>>();
             // The vector copy is a temporary freed before the call returns, so its one byte per
             // input byte counts against the limit of sixteen.
             EXPECT_TRUE(parse_key_value_lines(*out, std::vector<u8>(s.begin(), s.end())));
             return kept(out);
         }},
        {"split_words", repeated("1 ", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::vector<std::string>>();
             EXPECT_TRUE(split_words(s, *out));
             return kept(out);
         }},
        {"split_to_set", repeated("1,", 4 * mib),
         [](const std::string& s) {
             auto out = result<std::set<std::string>>();
             EXPECT_TRUE(split_to_set(s, ',', *out, false, false));
             return kept(out);
         }},
        {"split_string_quoted", "\"" + std::string(4 * mib, ','),
         [](const std::string& s) {
             // A quote that is never closed: every piece joins one run, and the run is dropped.
             auto out = result<std::vector<std::string>>();
             EXPECT_TRUE(split_string_quoted(s, ',', *out, false, true));
             EXPECT_TRUE(out->empty());
             return kept(out);
         }},
        {"split_on_first_delimiter_w", std::string(4 * mib, ','),
         [](const std::string& s) {
             // The wide text is made here from the narrow one and kept with the result, as the caller's input.
             auto out = result<std::pair<std::wstring, std::vector<std::wstring>>>();
             // The wide copy takes sizeof(wchar_t) bytes per character, but since it is kept it is
             // subtracted as held.
             out->first.assign(s.begin(), s.end());
             EXPECT_EQ(split_on_first_delimiter_w(out->second, out->first, false, true, ","), ',');
             // Each comma ends a piece, so the pieces number one more than the commas.
             EXPECT_EQ(out->second.size(), s.size() + 1);
             return kept(out);
         }},
        {"split_html", colons,
         [](const std::string& s) {
             auto out = result<std::vector<std::string>>();
             // The return value is not checked; only memory is measured.
             split_html(s.data(), static_cast<u32>(s.size()), *out, false);
             return kept(out);
         }},
        {"parse_placeholders", colons,
         [](const std::string& s) {
             // Grouping the three outputs lets a single kept pointer own them all.
             struct parts {
                 std::vector<std::string> pieces;
                 std::multimap<i32, i32> numbered;
                 std::multimap<char, i32> lettered;
             };
             auto out = result<parts>();
             parse_placeholders(out->pieces, out->numbered, out->lettered, s);
             return kept(out);
         }},
    };
    // The case name is printed with any failure, so the reader over the limit can be identified.
    for (const auto& c : cases) EXPECT_LT(working_bytes_per_input_byte(c.text, c.call), 16.0) << c.reader;
}

}  // namespace
