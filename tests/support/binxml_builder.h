// Writes binary XML token streams (inline-name and chunk forms), template instances and substitution arrays for tests.
#pragma once
#include "base/types.h"

#include <string>
#include <utility>
#include <vector>

namespace testbinxml {

// UTF-16LE bytes of an ASCII text.
std::vector<u8> utf16(const std::string& text);
// The display hash of a name (units folded by 65599, low 16 bits).
u16 name_hash(const std::string& text);

// A token stream. Element sizes are filled in when the element ends, so they count the bytes after
// the size field up to and including the end token.
class stream {
public:
    explicit stream(bool inline_names = true, size_t start = 0) : inline_names_(inline_names), start_(start) {}

    std::vector<u8> bytes;

    // Position of the next byte in the buffer the stream will be placed at (its start offset added).
    u32 here() const { return static_cast<u32>(start_ + bytes.size()); }

    stream& fragment_header();
    stream& eof();
    // Open start element; `attributes` sets the 0x40 flag and writes an attribute-list size.
    // Inline form: u16 dependency id, u32 size, inline name. Chunk form: u16 dependency id, u32 size,
    // name ref and the name record in place.
    stream& open(const std::string& name, bool attributes = false);
    // Chunk form without dependency id, name record in place.
    stream& open_no_id(const std::string& name, bool attributes = false);
    stream& close_start();
    stream& close_empty();
    stream& end();
    stream& attr(const std::string& name);
    // Chunk-form attribute whose name record lies at `ref` (written elsewhere by the caller).
    stream& attr_ref(u32 ref);
    stream& value(const std::string& text);
    stream& subst(u16 index, u8 type, bool optional = false);
    stream& char_ref(u16 code, bool flag = false);
    stream& entity(const std::string& name, bool flag = false);
    stream& raw(const std::vector<u8>& more);
    stream& u8v(u8 v);
    stream& u16v(u16 v);
    stream& u32v(u32 v);

    // Inline name (hash, count, text, NUL unit) and chunk name record (prev, hash, count, text, NUL unit).
    stream& inline_name(const std::string& name);
    stream& name_record(const std::string& name);

private:
    void open_common(const std::string& name, bool attributes, bool with_id);
    bool inline_names_;
    size_t start_;
    std::vector<size_t> open_sizes_;
};

// One substitution value: type and bytes.
struct value_spec {
    u16 type = 0;
    std::vector<u8> bytes;
    u16 declared = 0xFFFF;  // the descriptor's size; 0xFFFF: the size of `bytes`
};
std::vector<u8> substitution_array(const std::vector<value_spec>& values);

// Template instance: [fragment header] token 0x0C, 0x01, u32 id, u32 definition offset.
std::vector<u8> instance(u32 id, u32 definition_offset, bool with_header);
// Definition header: u32 first (the id), 16-byte GUID, u32 data size.
std::vector<u8> definition_header(u32 first, const u8 (&guid)[16], u32 data_size);

// An event record in the chunk form with its template defined in place: fragment header and instance at
// `record_offset` of the chunk, the definition (header and `body`), then the substitution array.
std::vector<u8> record_in_place(u32 record_offset, u32 id, const u8 (&guid)[16], const std::vector<u8>& body,
                                const std::vector<value_spec>& values);

}  // namespace testbinxml
