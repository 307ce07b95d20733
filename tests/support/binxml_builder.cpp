// Binary XML token stream writer for tests and fuzz seeds.
#include "support/binxml_builder.h"

namespace testbinxml {

namespace {

// Writes the low byte first, so values land little-endian; put32 and set32 use the same byte
// order.
void put16(std::vector<u8>& b, u16 v)
{
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}

void put32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

// Overwrites four bytes already in the buffer. end() and close_empty() use it to patch an element
// size that was reserved as zero.
void set32(std::vector<u8>& b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

// Each byte is zero-extended into one unit, so bytes above 0x7F become units 0x0080 to 0x00FF and
// are not decoded as UTF-8. No terminator is added.
std::vector<u8> utf16(const std::string& text)
{
    std::vector<u8> b;
    for (unsigned char c : text) put16(b, c);
    return b;
}

// The u32 product wraps, but only the low 16 bits are kept. Because 65599 is 63 modulo 65536,
// folding by 63 gives the same result: for "AB", 65*63+66 = 4161 = 0x1041.
u16 name_hash(const std::string& text)
{
    u32 h = 0;
    for (unsigned char c : text) h = h * 65599u + c;
    return static_cast<u16>(h);
}

stream& stream::u8v(u8 v)
{
    bytes.push_back(v);
    return *this;
}

stream& stream::u16v(u16 v)
{
    put16(bytes, v);
    return *this;
}

stream& stream::u32v(u32 v)
{
    put32(bytes, v);
    return *this;
}

stream& stream::raw(const std::vector<u8>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

stream& stream::fragment_header()
{
    return u8v(0x0F).u8v(0x01).u8v(0x01).u8v(0x00);
}

stream& stream::eof()
{
    return u8v(0x00);
}

// The count is in characters, not bytes. The trailing zero unit is written but not counted.
stream& stream::inline_name(const std::string& name)
{
    u16v(name_hash(name)).u16v(static_cast<u16>(name.size()));
    raw(utf16(name));
    return u16v(0);
}

stream& stream::name_record(const std::string& name)
{
    // The leading zero u32 fills the record's link field, the "prev" of the header comment.
    u32v(0).u16v(name_hash(name)).u16v(static_cast<u16>(name.size()));
    raw(utf16(name));
    return u16v(0);
}

void stream::open_common(const std::string& name, bool attributes, bool with_id)
{
    u8v(attributes ? 0x41 : 0x01);
    if (with_id) u16v(0xFFFF);
    // Remembers where the size field starts so the matching close_empty() or end() can patch it.
    // Opens nest, so the latest open is patched first.
    open_sizes_.push_back(bytes.size());
    u32v(0);
    if (inline_names_) {
        inline_name(name);
    } else {
        // here() is read before the u32 is appended, so here()+4 is the position just past the
        // reference, where name_record starts. With start 0x200 and 0x10 bytes already written,
        // the reference holds 0x214.
        u32v(here() + 4);
        name_record(name);
    }
    // The attribute-list size stays zero; nothing later patches it.
    if (attributes) u32v(0);
}

stream& stream::open(const std::string& name, bool attributes)
{
    open_common(name, attributes, true);
    return *this;
}

stream& stream::open_no_id(const std::string& name, bool attributes)
{
    open_common(name, attributes, false);
    return *this;
}

stream& stream::close_start()
{
    return u8v(0x02);
}

stream& stream::close_empty()
{
    u8v(0x03);
    if (!open_sizes_.empty()) {
        // Counts from after the size field through this end token: a size field at 5 with 30 bytes
        // written gives 30-5-4 = 21. With no open element, only the token is written.
        set32(bytes, open_sizes_.back(), static_cast<u32>(bytes.size() - open_sizes_.back() - 4));
        open_sizes_.pop_back();
    }
    return *this;
}

stream& stream::end()
{
    u8v(0x04);
    if (!open_sizes_.empty()) {
        set32(bytes, open_sizes_.back(), static_cast<u32>(bytes.size() - open_sizes_.back() - 4));
        open_sizes_.pop_back();
    }
    return *this;
}

// Uses the same name layout as open_common, but without a dependency id or size field.
stream& stream::attr(const std::string& name)
{
    u8v(0x06);
    if (inline_names_) return inline_name(name);
    u32v(here() + 4);
    return name_record(name);
}

stream& stream::attr_ref(u32 ref)
{
    return u8v(0x06).u32v(ref);
}

stream& stream::value(const std::string& text)
{
    // The count is in characters; the text follows as UTF-16 with no terminator.
    u8v(0x05).u8v(0x01).u16v(static_cast<u16>(text.size()));
    return raw(utf16(text));
}

stream& stream::subst(u16 index, u8 type, bool optional)
{
    return u8v(optional ? 0x0E : 0x0D).u16v(index).u8v(type);
}

stream& stream::char_ref(u16 code, bool flag)
{
    return u8v(flag ? 0x48 : 0x08).u16v(code);
}

stream& stream::entity(const std::string& name, bool flag)
{
    u8v(flag ? 0x49 : 0x09);
    if (inline_names_) return inline_name(name);
    u32v(here() + 4);
    return name_record(name);
}

std::vector<u8> substitution_array(const std::vector<value_spec>& values)
{
    std::vector<u8> b;
    // The layout is the count, then a four-byte size/type pair per value, then all value bytes
    // back to back. Two values of 4 and 2 bytes give 4 + 8 + 6 = 18 bytes.
    put32(b, static_cast<u32>(values.size()));
    for (const value_spec& v : values) {
        // A declared size other than 0xFFFF is written as is, even when it disagrees with the
        // bytes.
        put16(b, v.declared == 0xFFFF ? static_cast<u16>(v.bytes.size()) : v.declared);
        put16(b, v.type);
    }
    for (const value_spec& v : values) b.insert(b.end(), v.bytes.begin(), v.bytes.end());
    return b;
}

std::vector<u8> instance(u32 id, u32 definition_offset, bool with_header)
{
    std::vector<u8> b;
    // Laid out little-endian, this dword yields the same four bytes as stream::fragment_header().
    if (with_header) put32(b, 0x0001010F);
    b.push_back(0x0C);
    b.push_back(0x01);
    put32(b, id);
    put32(b, definition_offset);
    return b;
}

std::vector<u8> definition_header(u32 first, const u8 (&guid)[16], u32 data_size)
{
    std::vector<u8> b;
    put32(b, first);
    b.insert(b.end(), guid, guid + 16);
    put32(b, data_size);
    return b;
}

std::vector<u8> record_in_place(u32 record_offset, u32 id, const u8 (&guid)[16], const std::vector<u8>& body,
                                const std::vector<value_spec>& values)
{
    // The header dword plus the 10-byte instance come to 14 bytes, so the definition begins at
    // record_offset + 14, the offset the instance points at.
    std::vector<u8> b = instance(id, record_offset + 14, true);
    // The data size counts only the body, not the substitution array appended after it.
    std::vector<u8> h = definition_header(0, guid, static_cast<u32>(body.size()));
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), body.begin(), body.end());
    std::vector<u8> a = substitution_array(values);
    b.insert(b.end(), a.begin(), a.end());
    return b;
}

}  // namespace testbinxml
