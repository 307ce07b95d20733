// Byte runs held or viewed by nv::binary_data, and the hex and character dump writers.
#pragma once
#include "base/types.h"

#include <ostream>
#include <string>
#include <vector>

namespace nv {

class binary_data {
public:
    // Builds an empty object; m_owns starts true and m_view null, so bytes() reads m_copy unless a
    // constructor changes that.
    binary_data();
    binary_data(const u8* data, u32 size, bool copy);
    binary_data(const std::vector<u8>& bytes, bool copy);
    binary_data(u32 size, u8 fill);
    explicit binary_data(u32 size);
    binary_data(const binary_data& rhs);
    binary_data& operator=(const binary_data& rhs);
    virtual ~binary_data();

    u32 size() const { return m_num_data; }
    // format() returns the u32 field, while set_format accepts only a u16, so values above 65535
    // cannot be stored through it.
    u32 format() const { return m_format; }
    void set_format(u16 f) { m_format = f; }

    u8 operator()(u32 index) const;
    u8& operator()(u32 index);

    bool clear();
    bool append(const u8* data, u32 count);
    bool push_back(u8 b);
    bool erase(u32 pos, u32 count);
    bool load_from_file(const char* path, u32 offset, u32 count);
    bool save_to_file(const char* path) const;
    void output_range(std::ostream& os, u32 start, u32 count, u64 base) const;

    // Pointer to the first byte (null when empty).
    const u8* bytes() const { return m_num_data ? (m_owns ? m_copy.data() : m_view) : nullptr; }
    // True means bytes() reads from m_copy; false means it reads from m_view.
    bool owns() const { return m_owns; }

    // m_num_data is the length that size() and bytes() report, and it is public. bytes() returns
    // null whenever it is zero, even if storage still holds data. Code that writes it directly
    // must keep it within the bytes actually held in m_copy, or within the memory m_view points
    // at.
    u32 m_num_data = 0;

private:
    void make_empty();

    // Backing storage that bytes() reads only while m_owns is true.
    std::vector<u8> m_copy;
    // Every object starts with format 2 until set_format changes it.
    u32 m_format = 2;
    bool m_owns = true;
    // Outside memory that bytes() reads only while m_owns is false. It is reached only through
    // this raw pointer.
    const u8* m_view = nullptr;
};

std::ostream& operator<<(std::ostream& os, const binary_data& bd);

}  // namespace nv

// (context, current position, end position); the result is ignored.
typedef i32 (*hex_dump_progress_fn)(void* context, u64 pos, u64 end);

// Anything with an enabled flag and an optional stream can receive a dump.
struct hex_dump_sink {
    u8 enabled = 0;
    // May stay null; the type allows an enabled flag without any stream.
    std::ostream* stream = nullptr;
};

// One line each, without the line end.
void hex_dump_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base,
                   bool with_address);
void hex_dump_text_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base,
                        bool with_address);
void ascii_dump_line(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base,
                     bool grouped);
void hex_dump_line_crlf(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base);

// Whole dumps.
void hex_dump(const std::vector<u8>& bytes, std::ostream& os, u32 start, u64 base);
void hex_dump_to_string(const u8* data, u32 size, std::ostream& os, u32 start, u64 base);
void hex_dump_to_string_progress(const u8* data, u32 size, std::ostream& os, u32 start, u64 base,
                                 hex_dump_progress_fn progress, void* context);
void hex_dump_text(const u8* data, u32 size, std::string& out, u32 start, u64 base);
void hex_dump_text_progress(const u8* data, u32 size, std::string& out, u32 start, u64 base,
                            hex_dump_progress_fn progress, void* context);
void hex_dump_to_sink(const hex_dump_sink& sink, const u8* data, u32 size, u64 base);
void build_hex_dump_text(std::string& out, const nv::binary_data& bd, u32 start, u32 end, u64 base,
                         bool with_address, hex_dump_progress_fn progress, void* context);
void output_hex_dump(std::ostream& os, const nv::binary_data& bd, u32 start, u32 end, u64 base,
                     bool with_address, hex_dump_progress_fn progress, void* context);
void hex_dump_buffer(const u8* data, u32 size, std::ostream& os, u32 start, u64 base,
                     bool with_address);
void hex_dump_compact(const std::vector<u8>& bytes, std::ostream& os, u32 start, u64 base);
void output_hex_dump_crlf(std::ostream& os, const nv::binary_data& bd, u32 start, u32 end, u64 base);
void hex_dump_crlf(const u8* data, u32 size, std::ostream& os, u32 start, u64 base);
void output_ascii_dump(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count, u64 base,
                       bool grouped);
void output_raw_bytes(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count);
void output_hex_bytes(std::ostream& os, const nv::binary_data& bd, u32 start, u32 count);
