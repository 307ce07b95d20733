// Run-time check for the processor's SHA instructions, shared by the SHA-1 and SHA-256 compressions.
#include "hash/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

bool detect()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return ssse3 && sse41 && ((b >> 29) & 1);
#else
    return false;
#endif
}

bool g_allowed = true;

}  // namespace

bool cpu_sha_usable()
{
    static const bool present = detect();
    return present && g_allowed;
}

void allow_cpu_sha(bool allow) { g_allowed = allow; }
