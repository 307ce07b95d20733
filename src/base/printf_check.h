// Lets the compiler check printf-style calls: formats must be literals that match their arguments.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BINSIFT_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define BINSIFT_PRINTF(fmt_index, first_arg)
#endif
