// The DOS printf's formatting against the host C library's, over every
// conversion, flag and width it knows and a table of values around the
// edges of each type (longs kept to 32 bits, as DOS has them).
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Format.h"

namespace {

// The sink passed to dos::formatText is a plain function taking one character and no context, so
// the output gathers in this one shared string. It holds a single call's text at a time.
std::string formatted;

void collect(char c) { formatted += c; }

// Clears the shared string, lets the formatter fill it through collect, and returns a copy, so a
// later call can't change an earlier result. Each call also checks that the returned count equals
// the characters sent; a mismatch is reported with the format, and the text is still returned.
std::string dosFormat(const char* format, ...) {
    formatted.clear();
    va_list args;
    va_start(args, format);
    const int written = dos::formatText(collect, format, args);
    va_end(args);
    EXPECT_EQ(written, static_cast<int>(formatted.size())) << format;
    return formatted;
}

std::string hostFormat(const char* format, ...) {
    // vsnprintf cuts at 255 characters, so a longer expected text would arrive shortened; the
    // longest here is about 100.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Both orders of the two flags are tried because "-" must win over "0" either way: the padding is
// then blanks on the right.
const std::vector<std::string> Flags = {"", "-", "0", "-0", "0-"};
// After an empty flag, the width "0" reads as the zero flag with no width. 11 and 12 lie on either
// side of INT_MIN, which takes 11 characters.
const std::vector<std::string> Widths = {"", "0", "1", "2", "3", "4", "5", "8", "11", "12", "24"};

// Gives 55 directives, 5 flags by 11 widths, such as "[%-05ld]". The brackets make blanks at
// either end visible in a failure message.
std::vector<std::string> directives(const std::string& length, const std::string& conversion) {
    std::vector<std::string> all;
    for (const auto& flags : Flags)
        for (const auto& width : Widths) all.push_back("[%" + flags + width + length + conversion + "]");
    return all;
}

// INT_MIN has no positive counterpart in an int, so a formatter that merely negates would fail on
// it.
const std::vector<int> Ints = {0,    1,     -1,     7,     9,     10,     -10,    42,      255,    256,
                               4096, 32767, -32768, 65535, 65536, 100000, -99999, INT_MAX, INT_MIN};
// Pairs such as 9 and 10, 15 and 16, 0xfff and 0x1000 sit where the number gains a digit.
const std::vector<unsigned> Unsigneds = {0,       1,        9,          10,          15,      16,     0xff,
                                         0x100,   0xfff,    0x1000,     0x7fff,      0x8000,  0xffff, 0x10000,
                                         0xfffff, 0x100000, 0x7fffffff, 0x80000000u, UINT_MAX};
const std::vector<long> Longs = {0, 1, -1, 4096, 262143, 1048576, -1048576, INT32_MAX, INT32_MIN};
const std::vector<unsigned long> UnsignedLongs = {0, 1, 0x1000, 0x3ffff, 0xc0000, 0xfffff, 0x100000, 0xffffffffUL};

TEST(DosPrintf, SignedLikeTheHost) {
    for (const char* conversion : {"d", "i"}) {
        for (const auto& directive : directives("", conversion))
            for (int value : Ints)
                EXPECT_EQ(dosFormat(directive.c_str(), value), hostFormat(directive.c_str(), value))
                    << directive << " " << value;
        // The values are long here because a variadic argument must have the type its directive
        // names.
        for (const auto& directive : directives("l", conversion))
            for (long value : Longs)
                EXPECT_EQ(dosFormat(directive.c_str(), value), hostFormat(directive.c_str(), value))
                    << directive << " " << value;
    }
}

TEST(DosPrintf, UnsignedAndHexadecimalLikeTheHost) {
    for (const char* conversion : {"u", "x", "X"}) {
        for (const auto& directive : directives("", conversion))
            for (unsigned value : Unsigneds)
                EXPECT_EQ(dosFormat(directive.c_str(), value), hostFormat(directive.c_str(), value))
                    << directive << " " << value;
        for (const auto& directive : directives("l", conversion))
            for (unsigned long value : UnsignedLongs)
                EXPECT_EQ(dosFormat(directive.c_str(), value), hostFormat(directive.c_str(), value))
                    << directive << " " << value;
    }
}

TEST(DosPrintf, TextAndCharactersLikeTheHost) {
    const std::vector<const char*> texts = {
        "", "a", "GUS status", "GUS IRQ/DMA control", "piano", "a name of thirty characters..."};
    std::vector<std::string> formats;
    // No "0" flag here: C leaves it undefined for %s, so the host would be no reference.
    for (const char* flags : {"", "-"})
        for (const char* width : {"", "1", "5", "24", "79"})
            formats.push_back(std::string("[%") + flags + width + "s]");
    for (const auto& format : formats)
        for (const char* text : texts)
            EXPECT_EQ(dosFormat(format.c_str(), text), hostFormat(format.c_str(), text)) << format;
    // The argument '%' must come out as a character, not start another directive.
    for (const char* format : {"[%c]", "[%3c]", "[%-3c]"})
        for (int c : {'a', ' ', '%'}) EXPECT_EQ(dosFormat(format, c), hostFormat(format, c)) << format;
    EXPECT_EQ(dosFormat("100%% %s%%", "sure"), hostFormat("100%% %s%%", "sure"));
    // The empty text becomes 79 blanks between two carriage returns, which wipes a line before
    // "Done" is written over it.
    EXPECT_EQ(dosFormat("\r%79s\rDone (%ld total).\n", "", 40000L),
              hostFormat("\r%79s\rDone (%ld total).\n", "", 40000L));
}

// The monitor's line: several conversions in a row, and a letter right after one.
TEST(DosPrintf, WholeLinesLikeTheHost) {
    // In "%5ud" the conversion ends at "u", so 21973 prints as "21973d".
    const char* status = "pos 0x%05lx lst 0x%05lx end 0x%05lx frq %5ud vl 0x%04x vlc 0x%02x md 0x%02x\r";
    EXPECT_EQ(dosFormat(status, 0x1234UL, 0UL, 0x9c3fUL, 21973u, 0xf800u, 0x0bu, 0x08u),
              hostFormat(status, 0x1234UL, 0UL, 0x9c3fUL, 21973u, 0xf800u, 0x0bu, 0x08u));
    // The width is only a minimum: 0x360 under %02x keeps its three digits.
    const char* row = "%-24s (0x%02x): %d\n";
    EXPECT_EQ(dosFormat(row, "GUS MIDI control", 0x360u, 2), hostFormat(row, "GUS MIDI control", 0x360u, 2));
    const char* dump = "%5lx: %2x %2x\n";
    EXPECT_EQ(dosFormat(dump, 0x3fff0UL, 0x0u, 0xf0u), hostFormat(dump, 0x3fff0UL, 0x0u, 0xf0u));
}

// What the C library leaves undefined is printed as written, never read past.
TEST(DosPrintf, UnknownDirectivesAsWritten) {
    // The expected texts are literals, as the host's answer to these can't be relied on.
    EXPECT_EQ(dosFormat("a %q b"), "a %q b");
    // The format ends inside the directive, so the formatter must stop at the terminator.
    EXPECT_EQ(dosFormat("%5"), "%5");
    EXPECT_EQ(dosFormat("end %"), "end %");
}

}  // namespace
