// Helpers shared by the binary XML decoder's source files: token tests, trace lines, name reads, nesting limits.
#pragma once
#include "base/le_reader.h"
#include "base/types.h"
#include "wevt/binxml.h"

#include <iosfwd>
#include <string>

namespace binxml_detail {

// The byte is token `kind` itself or `kind` with the 0x40 flag.
inline bool token_is(u8 token, u8 kind)
{
    return (token & 0x1F) == kind && ((token & 0xE0) == 0 || (token & 0xE0) == 0x40);
}

// Buffers are addressed with 32-bit positions; anything larger is seen as its first 2 GiB.
inline u32 clamp_size(i64 size)
{
    if (size <= 0) return 0;
    return size > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<u32>(size);
}

// "<position> : <label><value>" with the value in zero-filled hex of `width` digits, and an end of line.
void trace_line(std::ostream& out, u64 position, const char* label, u64 value, int width);
// The position and label only; the caller writes the rest of the line.
void trace_head(std::ostream& out, u64 position, const char* label);
void put_hex(std::ostream& out, u64 value, int width);

// `count` UTF-16 units at `at` as a wide text (up to a NUL unit); false when they are not all present.
bool units_text(const bin::le_reader& r, u64 at, u64 count, std::wstring& out);
std::string to_utf8(const std::wstring& text);

// The templates of the fragment-header-plus-instance form: header, valid instance token, non-zero id.
bool fragment_instance_at(const bin::le_reader& r, u64 at);
// A bare instance token with a non-zero id.
bool bare_instance_at(const bin::le_reader& r, u64 at);

// Nesting guard: every decode entry point holds one; the outermost resets the shared work count. Handlers that
// can be called on their own hold one that does not count as a level of nesting.
class nesting_guard {
public:
    explicit nesting_guard(bool counts_level = true);
    ~nesting_guard();
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
    bool counts_;
};

// A value record whose bytes are copied from the buffer: `size` bytes at `at`, as many as are present.
TEMPLATE_SLOT_TYPE make_slot(const bin::le_reader& r, u64 at, u16 size, u16 type, const std::string& text, u32 offset,
                             u16 index);

// The value of `size` bytes at `at` (size 0: offset 0), cut to the bytes present and flagged when it runs past
// them, with its text when `with_text` is set. Returns the bytes the value takes.
u16 buffer_value(const bin::le_reader& r, u64 at, u16 size, u16 type, u16 index, bool with_text,
                 TEMPLATE_SLOT_TYPE& out);

// Decodes the binary XML at `offset` of the buffer with a fresh record (chunk form), the buffer size as budget.
i32 nested_decode(const u8* data, u32 size, u32 offset, u64 base, bool readable, std::ostream& out,
                  std::vector<TEMPLATE_SLOT_TYPE>* values, bool skip_values);

// Takes `units` from the work budget of the current top-level decode; false once it is spent.
bool charge_work(u64 units);

}  // namespace binxml_detail
