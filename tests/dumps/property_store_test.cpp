// Tests of property-store values, key and class names, SFGAO text and the store dump lines.
#include "dumps/property_store.h"
#include "support/property_store_builder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {

// FMTID under which the tests below find names for pids 10, 12, 13 and 14.
constexpr GUID storage_set = {0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}};

// Starts the cursor at start so recorded offsets are absolute. With start 0x100 a vector's count
// sits at 0x100 and its two elements at 0x104 and 0x108.
bool read(property_value& out, const std::vector<u8>& b, u32 vartype, u64 start = 0)
{
    property_read_cursor cursor;
    cursor.position = start;
    return read_property_value(out, cursor, b.data(), static_cast<u32>(b.size()), vartype);
}

// The store walk a caller makes: each value record read into a property keyed by its pid.
std::map<std::string, lnk::shellitem_property> walk_store(const std::vector<u8>& store)
{
    std::map<std::string, lnk::shellitem_property> out;
    GUID fmtid;
    // The store's FMTID is read from bytes 8 to 23; value records begin at byte 24.
    std::memcpy(&fmtid, store.data() + 8, 16);
    // Each record has a 13-byte head: size at +0, pid at +4, vartype at +9, with the byte at +8
    // skipped. The loop needs at least a full head left.
    for (size_t at = 24; at + 13 <= store.size();) {
        u32 size = 0, pid = 0;
        u16 type = 0;
        std::memcpy(&size, &store[at], 4);
        std::memcpy(&pid, &store[at + 4], 4);
        std::memcpy(&type, &store[at + 9], 2);
        // A size below the head's own 13 bytes, or one running past the store, ends the walk;
        // without the first check, at += size could stall or move back.
        if (size < 13 || at + size > store.size()) break;
        lnk::shellitem_property p;
        p.fmtid = fmtid;
        p.pid = pid;
        p.offset = at;
        p.size = size;
        p.vartype = type;
        property_value v;
        property_read_cursor cursor;
        // The data pointer and size - 13 keep the read inside this record, while the cursor
        // position keeps recorded offsets store-relative.
        cursor.position = at + 13;
        if (read_property_value(v, cursor, store.data() + at + 13, size - 13, type)) {
            if (!v.strings.empty()) p.value_text = v.strings[0];
            if (!v.values64.empty()) p.value = v.values64[0];
            // Checked after the 64-bit vector, so a 32-bit value wins if both are filled. Text
            // falls back to the decimal number, e.g. 1234 for the Size value.
            if (!v.values32.empty()) p.value = v.values32[0];
            if (p.value_text.empty()) p.value_text = std::to_string(p.value);
        }
        resolve_property_key(p);
        // Keys are "pid" plus 100 + pid, so pids 10, 12 and 14 become pid110, pid112 and pid114
        // and the map runs in pid order. The dump below still prints in offset order (14, 10, 12).
        out.emplace("pid" + std::to_string(100 + pid), p);
        at += size;
    }
    return out;
}

}  // namespace

TEST(PropertyValue, FixedAndVectorValues)
{
    property_value v;
    std::vector<u8> b;
    put32(b, 2);
    put32(b, 7);
    put32(b, 0xFFFFFFFF);
    // Vartype 0x1003 is a vector of 4-byte elements. The 4-byte count plus two elements gives
    // bytes_used 12, and the element offsets follow from start 0x100.
    ASSERT_TRUE(read(v, b, 0x1003, 0x100));
    EXPECT_EQ(v.kind, 3);
    EXPECT_EQ(v.count, 2u);
    EXPECT_EQ(v.values32, (std::vector<u32>{7, 0xFFFFFFFF}));
    EXPECT_EQ(v.offsets, (std::vector<u64>{0x104, 0x108}));
    EXPECT_EQ(v.bytes_used, 12u);
    // A count larger than the bytes left refuses the value; only the vector header was consumed.
    std::vector<u8> big;
    // 0x40000000 elements of 4 bytes would need far more than the 4 bytes that follow.
    put32(big, 0x40000000);
    put32(big, 1);
    EXPECT_FALSE(read(v, big, 0x1003));
    EXPECT_EQ(v.bytes_used, 4u);
    EXPECT_TRUE(v.values32.empty());

    struct fixed_case {
        u32 vartype;
        u16 kind;
        size_t width;
    };
    // Each case gives a vartype, the kind it should read as, and its fixed width in bytes. The
    // inner loop shows every shorter buffer is refused, with kind reset to 1.
    for (const fixed_case& c : {fixed_case{3, 3, 4}, fixed_case{21, 4, 8}, fixed_case{7, 6, 8}, fixed_case{64, 5, 8},
                                fixed_case{72, 10, 16}}) {
        const std::vector<u8> bytes(c.width, 0x11);
        EXPECT_TRUE(read(v, bytes, c.vartype)) << c.vartype;
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.bytes_used, c.width);
        // Every shorter cut is refused with the value cleared.
        for (size_t cut = 1; cut < c.width; ++cut) {
            const std::vector<u8> part(bytes.begin(), bytes.begin() + cut);
            EXPECT_FALSE(read(v, part, c.vartype));
            EXPECT_EQ(v.kind, 1);
        }
    }
    // Vartype 1 reads nothing and reports kind 2; 0x49 and an empty buffer are refused outright.
    EXPECT_FALSE(read(v, b, 1));
    EXPECT_EQ(v.kind, 2);
    EXPECT_FALSE(read(v, b, 0x49));
    EXPECT_FALSE(read(v, {}, 3));
}

TEST(PropertyValue, BoolWidths)
{
    property_value v;
    // The bool width depends on the data. With bytes 2 and 3 zero, four bytes are used (FF FF 00
    // 00). Otherwise only two are (FF FF 01 02). Both give 0xFFFF.
    ASSERT_TRUE(read(v, {0xFF, 0xFF, 0, 0}, 11));
    EXPECT_EQ(v.bytes_used, 4u);
    EXPECT_EQ(v.values32[0], 0xFFFFu);
    ASSERT_TRUE(read(v, {0xFF, 0xFF, 1, 2}, 11));
    EXPECT_EQ(v.bytes_used, 2u);
    EXPECT_EQ(v.values32[0], 0xFFFFu);
    // Two elements where the first takes four bytes leave no room for the second.
    EXPECT_FALSE(read(v, {2, 0, 0, 0, 0, 0, 0, 0, 0}, 0x100B));
}

// lpwstr("ab") takes ten bytes, so after the 4-byte count the strings start at 4 and 14.
TEST(PropertyValue, StringsBlobsAndStreams)
{
    property_value v;
    std::vector<u8> two;
    put32(two, 2);
    const std::vector<u8> a = lpwstr("ab"), c = lpwstr("cde");
    two.insert(two.end(), a.begin(), a.end());
    two.insert(two.end(), c.begin(), c.end());
    ASSERT_TRUE(read(v, two, 0x101F));
    EXPECT_EQ(v.kind, 9);
    EXPECT_EQ(v.strings, (std::vector<std::string>{"ab", "cde"}));
    EXPECT_EQ(v.offsets, (std::vector<u64>{4, 14}));
    EXPECT_EQ(v.count, 2u);
    // A list cut inside its second string ends early with the strings read so far.
    for (size_t cut = 14; cut < two.size(); ++cut) {
        const std::vector<u8> part(two.begin(), two.begin() + cut);
        ASSERT_TRUE(read(v, part, 0x101F));
        EXPECT_LE(v.strings.size(), 2u);
        EXPECT_LE(v.bytes_used, cut);
    }

    // The length 6 covers the text and the two padding bytes, so bytes_used matches the whole
    // buffer.
    std::vector<u8> bstr;
    put32(bstr, 6);
    put_text(bstr, "hi");
    bstr.push_back(0);
    bstr.push_back(0);  // padding
    ASSERT_TRUE(read(v, bstr, 8));
    EXPECT_EQ(v.strings, (std::vector<std::string>{"hi"}));
    EXPECT_EQ(v.bytes_used, bstr.size());
    std::vector<u8> long_bstr;
    // A length far past the data still returns true, but with no string and count 0.
    put32(long_bstr, 0x7FFFFFF0);
    put_text(long_bstr, "x");
    ASSERT_TRUE(read(v, long_bstr, 8));
    EXPECT_TRUE(v.strings.empty());
    EXPECT_EQ(v.count, 0u);

    std::vector<u8> blob;
    put32(blob, 3);
    blob.insert(blob.end(), {1, 2, 3});
    ASSERT_TRUE(read(v, blob, 65));
    EXPECT_EQ(v.blocks, (std::vector<std::vector<u8>>{{1, 2, 3}}));
    // With size 4 only three bytes follow, so the blob is refused.
    blob[0] = 4;
    EXPECT_FALSE(read(v, blob, 65));

    // Length 6 covers the name and two zero bytes; the bytes after that, 9 and 8, become the
    // stream's block. A length of 200 cannot be satisfied, so the name is dropped but the read
    // still succeeds.
    std::vector<u8> stream;
    put32(stream, 6);
    put_text(stream, "st", true);
    stream.insert(stream.end(), {0, 0, 9, 8});
    ASSERT_TRUE(read(v, stream, 66));
    EXPECT_EQ(v.kind, 11);
    EXPECT_EQ(v.strings, (std::vector<std::string>{"st"}));
    EXPECT_EQ(v.blocks, (std::vector<std::vector<u8>>{{9, 8}}));
    EXPECT_EQ(v.bytes_used, stream.size());
    stream[0] = 200;
    ASSERT_TRUE(read(v, stream, 66));
    EXPECT_TRUE(v.strings.empty());
}

TEST(PropertyNames, ClassesKeysAndAttributes)
{
    std::string name;
    const GUID computer = {0x20d04fe0, 0x3aea, 0x1069, {0xa2, 0xd8, 0x08, 0x00, 0x2b, 0x30, 0x30, 0x9d}};
    EXPECT_TRUE(clsid_name(name, &computer));
    EXPECT_EQ(name, "{CLSID_MyComputer}");
    // Data1 to Data3 here are arbitrary, so this name comes from the Data4 bytes alone.
    const GUID office = {0x12345678, 0x1111, 0x2222, {0x33, 0x00, 0x00, 0x00, 0x00, 0x0F, 0xF1, 0xCE}};
    EXPECT_EQ(clsid_name_text(&office), "{CLSID_Microsoft Office}");
    const GUID visio = {0x00000001, 0x6d54, 0x11d4, {0xbe, 0xe3, 0x00, 0xc0, 0x4f, 0x99, 0x03, 0x54}};
    EXPECT_EQ(clsid_name_text(&visio), "{CLSID_Visio}");
    const GUID other = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    // An unknown class returns false but still fills name with the GUID in lowercase dashed form.
    EXPECT_FALSE(clsid_name(name, &other));
    EXPECT_EQ(name, "01020304-0506-0708-090a-0b0c0d0e0f10");
    EXPECT_EQ(clsid_name_text(nullptr), "");

    lnk::shellitem_property p;
    // Both an unknown FMTID and an unknown pid under a known FMTID fail, leaving key_found 0.
    EXPECT_FALSE(lookup_property_key(p, &other, 2));
    EXPECT_FALSE(lookup_property_key(p, &storage_set, 99));
    EXPECT_EQ(p.key_found, 0);
    ASSERT_TRUE(lookup_property_key(p, &storage_set, 14));
    EXPECT_EQ(p.name2, "System_DateModified");
    EXPECT_EQ(p.is_filetime, 1);
    EXPECT_EQ(p.pid_found, 1);
    const GUID user = {0xd5cdd505, 0x2e9c, 0x101b, {0x93, 0x97, 0x08, 0x00, 0x2b, 0x2c, 0xf9, 0xae}};
    lnk::shellitem_property u;
    u.name2 = "x";
    // Under this FMTID any pid, even 1234, is accepted. It sets storage_set and clears a name2
    // that was set before.
    ASSERT_TRUE(lookup_property_key(u, &user, 1234));
    EXPECT_EQ(u.storage_set, 1);
    EXPECT_EQ(u.name2, "");

    // Each named bit adds its name, separated by "; "; 0x8 has no name here, so its text is empty.
    EXPECT_EQ(sfgao_text(0x20000001), "can_copy; folder");
    EXPECT_EQ(sfgao_text(0x8), "");
    EXPECT_EQ(sfgao_text(0x80000000), "has_subdirs");
    // The 0x1000 vector flag with a known base is accepted; 74 and the 0x8000 flag are not.
    EXPECT_TRUE(is_known_vartype(0x1003));
    EXPECT_FALSE(is_known_vartype(74));
    EXPECT_FALSE(is_known_vartype(0x8003));
}

// A store of three storage-set values, built from the documented layout; lines checked by hand
// (130645440000000000 is 2015-01-01 00:00:00 UTC as a FILETIME).
TEST(PropertyStoreDump, LinesInOffsetOrder)
{
    // Three records: pid 14 as a 64-bit FILETIME, pid 10 as a wide string holding a newline, pid
    // 12 as vartype 21. Record sizes 13 + 8 and 13 + 28 put them at 0x18, 0x2d and 0x56.
    const std::vector<u8> store = build_property_store(
        storage_set, {{14, 64, le64(130645440000000000ull)}, {10, 31, lpwstr("report\n.txt")}, {12, 21, le64(1234)}});
    const auto props = walk_store(store);
    ASSERT_EQ(props.size(), 3u);
    std::ostringstream out;
    dump_sink sink;
    sink.stream = &out;
    // A default dump_sink is disabled, so nothing is written until enabled is set.
    dump_property_store(sink, props, true);
    EXPECT_EQ(out.str(), "");  // a disabled sink writes nothing
    sink.enabled = 1;
    // Hex base and '*' fill are preset. The lines still match, and the fill is checked afterward
    // to show the dump puts the stream's state back.
    out << std::hex << std::setfill('*');
    dump_property_store(sink, props, true);
    // Names drop their "System_" prefix and are padded to the longest, ItemNameDisplay. The
    // newline in the value is escaped as \x0a.
    EXPECT_EQ(out.str(),
              "0x000018 : b725f130-47ef-101a-a5f1-02608c9eebac : 0x0e : DateModified    : 2015-01-01 00:00:00.000\n"
              "0x00002d : b725f130-47ef-101a-a5f1-02608c9eebac : 0x0a : ItemNameDisplay : report\\x0a.txt\n"
              "0x000056 : b725f130-47ef-101a-a5f1-02608c9eebac : 0x0c : Size            : 1234\n");
    EXPECT_EQ(out.fill(), '*');

    // Unknown key: no FMTID text, no name; a flagged value gets its labels.
    lnk::shellitem_property unknown;
    unknown.pid = 3;
    unknown.value_text = "v";
    std::ostringstream line;
    // A property with no key found prints "unknown property" padded to GUID width and "-" for the
    // name.
    write_property_line(unknown, line, "|", false, false);
    EXPECT_EQ(line.str(), "0x000000|unknown property                    |0x03|-|v");
    lnk::shellitem_property attrs;
    attrs.fmtid = storage_set;
    attrs.pid = 13;
    ASSERT_TRUE(lookup_property_key(attrs, &storage_set, 13));
    attrs.value_text = "32";
    line.str("");
    // With the fourth argument true, a flag label is appended after the value; here it is "
    // [list]" for FileAttributes.
    write_property_line(attrs, line, "|", true, false);
    EXPECT_EQ(line.str(), "0x000000|b725f130-47ef-101a-a5f1-02608c9eebac|0x0d|FileAttributes|32 [list]\n");
}
