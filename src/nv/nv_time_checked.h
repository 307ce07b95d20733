// Overflow-checked integer steps and double-to-integer conversions for timestamp arithmetic.
#pragma once
#include "base/types.h"

#include <cmath>

namespace nv {
namespace checked {

// Timestamps come from hostile files: every product and sum on them goes through these,
// and a result that does not fit is refused rather than wrapped.
inline bool mul(i64 a, i64 b, i64& out) { return !__builtin_mul_overflow(a, b, &out); }
inline bool add(i64 a, i64 b, i64& out) { return !__builtin_add_overflow(a, b, &out); }
inline bool sub(i64 a, i64 b, i64& out) { return !__builtin_sub_overflow(a, b, &out); }
inline bool mul(u64 a, u64 b, u64& out) { return !__builtin_mul_overflow(a, b, &out); }
inline bool add(u64 a, u64 b, u64& out) { return !__builtin_add_overflow(a, b, &out); }

// base + count * unit, all signed.
inline bool mul_add(i64 base, i64 count, i64 unit, i64& out)
{
    i64 p;
    return mul(count, unit, p) && add(base, p, out);
}

// trunc(v) as i64 when v is finite and inside the i64 range.
inline bool trunc_i64(double v, i64& out)
{
    if (!std::isfinite(v)) return false;
    double t = std::trunc(v);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return false;
    out = static_cast<i64>(t);
    return true;
}

// trunc(v) as u64 over the whole unsigned range.
inline bool trunc_u64(double v, u64& out)
{
    if (!std::isfinite(v)) return false;
    double t = std::trunc(v);
    if (t < 0.0 || t >= 18446744073709551616.0) return false;
    out = static_cast<u64>(t);
    return true;
}

// Arithmetic right shift without relying on the implementation's handling of negative values.
inline i64 shift_right(i64 v, unsigned n)
{
    return v >= 0 ? static_cast<i64>(static_cast<u64>(v) >> n)
                  : -static_cast<i64>(((static_cast<u64>(-(v + 1))) >> n)) - 1;
}

}  // namespace checked
}  // namespace nv
