// Run-time check for the processor's SHA instructions, shared by the SHA-1 and SHA-256 compressions.
#pragma once

// True when the processor has the SHA, SSSE3 and SSE4.1 instructions and their use is allowed.
bool cpu_sha_usable();
// Lets tests and benchmarks force the portable compressions (false) or restore the automatic choice (true).
void allow_cpu_sha(bool allow);
