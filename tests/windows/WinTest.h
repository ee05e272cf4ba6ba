// The smallest test harness for the programs that run under Wine: checks that count failures.
#pragma once

#include <cstdio>
#include <string>

namespace wintest {

// Counts failed checks in one variable shared across the program. The macros pass a condition or a
// pair of values to the check functions, which print and carry on, and finish turns the count into
// the exit code that main should return.
inline int failures = 0;

// Encodes each wchar_t separately; U+6D4B becomes the bytes E6 B5 8B.
inline std::string utf8(const std::wstring &text)
{
    std::string out;
    for (wchar_t c : text) {
        const unsigned u = unsigned(c);
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

inline void check(bool ok, const char *what, int line)
{
    if (!ok) {
        ++failures;
        std::printf("FAILED (line %d): %s\n", line, what);
    }
}

// Needs only operator==, since the values themselves are not printed.
template <typename A, typename B>
inline void checkEqual(const A &actual, const B &expected, const char *what, int line)
{
    if (!(actual == expected)) {
        ++failures;
        std::printf("FAILED (line %d): %s\n", line, what);
    }
}

inline int finish(const char *name)
{
    std::printf("%s: %s (%d failure%s)\n", name, failures ? "FAILED" : "passed", failures,
                failures == 1 ? "" : "s");
    std::fflush(stdout);
    return failures ? 1 : 0;
}

} // namespace wintest

#define WIN_CHECK(condition) wintest::check((condition), #condition, __LINE__)
// An expected value with commas inside braces needs its own parentheses, or the preprocessor
// splits it into several arguments.
#define WIN_CHECK_EQ(actual, expected)                                                                       \
    wintest::checkEqual((actual), (expected), #actual " == " #expected, __LINE__)
