// Buffered output streams: full buffers and the final remainder go to a file handle or to a byte sum.
#include "uni/output_stream.h"

#include "uni/fileio.h"

namespace uni {

// A zero size or a failed allocation leaves valid false and no put area; overflow then returns eof
// and flush returns 0.
streambuf_generic_output::streambuf_generic_output(u64 size) : buffer_size(0), valid(false)
{
    if (size == 0) return;
    try {
        buffer.resize(static_cast<size_t>(size));
    } catch (...) {
        return;
    }
    buffer_size = size;
    valid = true;
    // The last byte is kept free for the character that arrives with overflow.
    setp(buffer.data(), buffer.data() + (size - 1));
}

streambuf_generic_output::~streambuf_generic_output() = default;

// The pending bytes, c included, are written from pbase in a loop because generic_write may take
// fewer than asked. For example, 8 pending bytes are emptied by writes of 5 and then 3, and the
// put area starts over.
int streambuf_generic_output::overflow(int c)
{
    if (!valid) return traits_type::eof();
    const bool has_char = !traits_type::eq_int_type(c, traits_type::eof());
    if (has_char) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    char* const start = pbase();
    const u64 pending = static_cast<u64>(pptr() - start);
    u64 done = 0;
    while (done < pending) {
        const u32 n = generic_write(start + done, static_cast<u32>(pending - done));
        if (n == 0xFFFFFFFFu || n == 0 || n > pending - done) {
            // Keep only what is still unwritten, less the refused character, so a later attempt neither
            // loses nor repeats bytes and the put area never runs past the buffer.
            const u64 keep = pending - done - (has_char ? 1 : 0);
            // Example: 8 bytes are pending with c, 5 are written, then a write fails. keep is 2,
            // so bytes 5 and 6 move to the front and c is dropped.
            if (done && keep) traits_type::move(start, start + done, static_cast<size_t>(keep));
            setp(buffer.data(), buffer.data() + (buffer_size - 1));
            pbump(static_cast<int>(keep));
            return traits_type::eof();
        }
        done += n;
    }
    setp(buffer.data(), buffer.data() + (buffer_size - 1));
    // This returns 0 rather than eof when no character came, so flush's eof argument is not taken
    // for a failure.
    return has_char ? c : 0;
}

int streambuf_generic_output::flush()
{
    if (!valid) return 0;
    return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
}

int streambuf_generic_output::sync() { return flush(); }

bool output_target_ready(const fileio* target) { return target && target->is_open(); }

bool output_target_take(fileio* target, const char* data, u32 length) { return target->append(data, length); }

bool output_target_ready(const fileio_stats* target) { return target != nullptr; }

bool output_target_take(fileio_stats* target, const char* data, u32 length)
{
    return target->add_bytes(data, length);
}

fileio_stats::fileio_stats() : sum(0), reserved1(0), reserved2(0), output(nullptr) {}

fileio_stats::~fileio_stats() { close(); }

// There is at most one output per object, and a second call returns the first. A failed allocation
// returns null, and a later call tries again.
fileio_stats_output* fileio_stats::create_output()
{
    if (output) return output;
    try {
        output = new fileio_stats_output(this, 0x40000);
    } catch (...) {
        output = nullptr;
    }
    return output;
}

void fileio_stats::flush()
{
    if (output) output->flush();
}

// The output is flushed before it is deleted so its pending bytes reach the sum.
void fileio_stats::close()
{
    if (!output) return;
    output->flush();
    delete output;
    output = nullptr;
}

bool fileio_stats::add_bytes(const void* data, u64 length)
{
    if (!data || length == 0) return false;
    const u8* p = static_cast<const u8*>(data);
    for (u64 i = 0; i < length; ++i) sum += p[i];
    return true;
}

void fileio_stats::reset()
{
    sum = 0;
    reserved1 = 0;
    reserved2 = 0;
    output = nullptr;
}

// The held text is emptied after the write, so a second commit writes nothing.
void report_buf::commit()
{
    if (!held_.empty()) target_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    held_.clear();
}

void report_buf::reset()
{
    held_.clear();
    passing_ = false;
    // A long report's storage is given back.
    if (held_.capacity() > limit_ * 2) std::string().swap(held_);
}

// No put area is ever set, so each character arrives here or in xsputn. Eof gets a non-eof answer
// so a flush does not fail.
int report_buf::overflow(int c)
{
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize report_buf::xsputn(const char* s, std::streamsize n)
{
    if (n <= 0) return 0;
    if (passing_) {
        target_.write(s, n);
        return n;
    }
    held_.append(s, static_cast<size_t>(n));
    // Example: with limit 100, 90 bytes held and 20 more written give 110, which go out whole.
    // Later writes pass straight to the target until reset.
    if (held_.size() > limit_) {
        commit();
        passing_ = true;
    }
    return n;
}

}  // namespace uni
