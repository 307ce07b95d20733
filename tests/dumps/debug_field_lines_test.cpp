// Tests of the debug field lines and the dump-sink wrappers.
#include "dumps/debug_field_lines.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(DebugFieldLines, NumberTextAndTimeLines)
{
    std::ostringstream os;
    // The return value is the field's size in bytes. The name is left-justified to the given
    // width, followed by ": ", and a u32 prints as eight hex digits.
    EXPECT_EQ(4u, debug_output<unsigned int>(os, "e_lfanew", 0x80u, 0x3c, 14, nullptr, 0));
    // With the trailing 2 the value shows four hex digits and the call returns 2. The "c" text is
    // appended in brackets.
    EXPECT_EQ(2u, debug_output<unsigned int>(os, "short", 0x1234u, 0x40, 6, "c", 2));
    EXPECT_EQ(8u, debug_output<unsigned long long>(os, "big", 0x1ull, 0x48, 4, nullptr, 0));
    // A newline inside a string value is shown as the escape \x0a, so each field stays on one
    // line.
    EXPECT_EQ(8u, debug_output<std::string>(os, "text", std::string("a\nb"), 0x50, 5, nullptr, 0));
    EXPECT_EQ(1u, dump_byte_line(os, "flag", 0x0f, 0x58, 5, nullptr));
    // A FILETIME prints as 16 hex digits, with its date and time in brackets down to milliseconds.
    // A zero FILETIME leaves the brackets empty.
    EXPECT_EQ(8u, dump_filetime_line(os, "LastWriteTime", 0x01d9c0e28a3b5c00ull, 0x10, 14));
    EXPECT_EQ(8u, dump_filetime_line(os, "zero", 0, 0x18, 5));
    // 2020-05-17 13:45:30 as FAT words: date low, time high.
    EXPECT_EQ(4u, dump_dos_time_line(os, "dos", 0x6daf50b1u, 0x20, 4));
    // A zero FAT date word leaves the brackets empty even though the time word is set.
    EXPECT_EQ(4u, dump_dos_time_line(os, "nodate", 0x6daf0000u, 0x24, 7));
    EXPECT_EQ("0000003c : e_lfanew      : 00000080\n"
              "00000040 : short : 1234 [c]\n"
              "00000048 : big : 0000000000000001\n"
              "00000050 : text : a\\x0ab\n"
              "00000058 : flag : 0f\n"
              "00000010 : LastWriteTime : 01d9c0e28a3b5c00 [2023-07-27 23:31:59.842]\n"
              "00000018 : zero : 0000000000000000 [ ]\n"
              "00000020 : dos : 6daf50b1 [2020-05-17 13:45:30.000]\n"
              "00000024 : nodate : 6daf0000 [ ]\n",
              os.str());
}

TEST(DebugFieldLines, NullNameAndClosedSinksWriteNothing)
{
    std::ostringstream os;
    // A null name writes nothing and returns 0, for a plain field and for a byte field alike.
    EXPECT_EQ(0u, debug_output<unsigned int>(os, nullptr, 1u, 0, 4, nullptr, 0));
    EXPECT_EQ(0u, dump_byte_line(os, nullptr, 1, 0, 4, nullptr));
    // A default dump_sink is switched off, so none of the calls below touch the stream even though
    // it is set.
    dump_sink off;
    off.stream = &os;  // switched off: the stream is not touched
    EXPECT_EQ(0u, dump_byte_line_to_sink(off, "b", 1, 0, 2, nullptr));
    EXPECT_EQ(0u, dump_filetime_line_to_sink(off, "f", 1, 0, 2));
    EXPECT_EQ(0u, dump_dos_time_line_to_sink(off, "d", 1, 0, 2));
    dump_text_to_sink(off, "x");
    // A sink that is enabled but has no stream also writes nothing and returns 0.
    dump_sink no_stream;
    no_stream.enabled = 1;
    EXPECT_EQ(0u, dump_byte_line_to_sink(no_stream, "b", 1, 0, 2, nullptr));
    EXPECT_EQ("", os.str());

    // A sink that is enabled and has a stream writes the same lines as the plain functions.
    // dump_text_to_sink adds a newline after the text.
    dump_sink on;
    on.enabled = 1;
    on.stream = &os;
    EXPECT_EQ(1u, dump_byte_line_to_sink(on, "b", 0xab, 2, 2, nullptr));
    dump_text_to_sink(on, "done");
    EXPECT_EQ("00000002 : b : ab\ndone\n", os.str());
}

TEST(DebugFieldLines, SmallHelpers)
{
    std::string text;
    // The hex text always carries the 0x prefix and 16 digits, zero included. The result equals
    // the string that was passed in.
    EXPECT_EQ("0x01d02555e2b98000", u64_to_hex_text(text, 130645440000000000ull));
    EXPECT_EQ("0x0000000000000000", u64_to_hex_text(text, 0));
    std::ostringstream os;
    // Every string is written on its own line.
    write_lines(os, {"a", "b"});
    EXPECT_EQ("a\nb\n", os.str());
}

}  // namespace
