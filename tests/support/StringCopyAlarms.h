#pragma once
// GCC 12 at -O2 inlines the copy of a std::string or std::u16string built
// from a literal or from pieces, and then reports an overrun of the short
// string's buffer on the path only a long string takes (-Warray-bounds,
// -Wstringop-overflow, -Wstringop-overread). The sanitizer trees never see
// it; the optimised tree's build would stay noisy. The two marks silence
// exactly those warnings for the statements between them.
#if defined(__GNUC__) && !defined(__clang__)
#define STRING_COPY_ALARMS_OFF                                                          \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"") \
        _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                       \
            _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")
#define STRING_COPY_ALARMS_ON _Pragma("GCC diagnostic pop")
#else
#define STRING_COPY_ALARMS_OFF
#define STRING_COPY_ALARMS_ON
#endif
