// Hand-made NE and DOS files for the reader tests: every table placed where the test says.
#pragma once
#include "base/types.h"
#include "support/pe_builder.h"

#include <vector>

namespace ne_test {

// A 1 KiB NE file: DOS header (e_lfarlc 0x40, e_lfanew 0x80), NE header at 0x80, two segments
// (0x100, 0x80 bytes and 0x200, 0x100 bytes; sector shift 4) and the tables packed from 0xC0.
inline std::vector<u8> ne_file(u64 size = 1024)
{
    std::vector<u8> f(static_cast<size_t>(size), 0);
    testpe::put16(f, 0, 0x5A4D);
    testpe::put16(f, 24, 0x40);
    testpe::put32(f, 60, 0x80);
    const u64 h = 0x80;
    testpe::put16(f, h + 0, 0x454E);
    testpe::put16(f, h + 4, 0x60);   // entry table -> 0xE0
    testpe::put16(f, h + 12, 0x0002);
    testpe::put16(f, h + 28, 2);     // segment table count
    testpe::put16(f, h + 32, 0x10);  // non-resident name table size
    testpe::put16(f, h + 34, 0x40);  // segment table -> 0xC0
    testpe::put16(f, h + 36, 0x50);  // resource table -> 0xD0
    testpe::put16(f, h + 38, 0x54);  // resident names -> 0xD4
    testpe::put16(f, h + 40, 0x58);  // module references -> 0xD8
    testpe::put16(f, h + 42, 0x5C);  // imported names -> 0xDC
    testpe::put32(f, h + 44, 0xF0);  // non-resident names (file offset)
    testpe::put16(f, h + 50, 4);     // sector shift
    testpe::put16(f, 0xC0, 0x10), testpe::put16(f, 0xC2, 0x80);
    testpe::put16(f, 0xC8, 0x20), testpe::put16(f, 0xCA, 0x100);
    return f;
}

}  // namespace ne_test
