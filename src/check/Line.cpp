/*
 * Appends text and numbers to a fixed buffer: everything ends in character(), which alone stores
 * and drops what exceeds kCapacity; numbers pass through digits() first.
 */
#include "Line.h"

namespace check {

Line& Line::text(std::string_view t) {
    for (char c : t) character(c);
    return *this;
}

Line& Line::character(char c) {
    if (size_ < kCapacity) text_[size_++] = c;
    return *this;
}

Line& Line::signedDecimal(int32_t value) {
    if (value >= 0) return digits(static_cast<uint32_t>(value), 10, 1);
    character('-');
    // Unsigned negation also holds for -2147483648, whose signed negation would overflow.
    return digits(0u - static_cast<uint32_t>(value), 10, 1);
}

Line& Line::unsignedDecimal(uint32_t value) { return digits(value, 10, 1); }

Line& Line::decimalRight(uint32_t value, unsigned width) {
    // Counts the digits first: 42 in width 5 gets three blanks, and a number longer than width
    // gets none.
    unsigned length = 1;
    for (uint32_t rest = value / 10; rest != 0; rest /= 10) length++;
    for (; length < width; length++) character(' ');
    return digits(value, 10, 1);
}

Line& Line::hex(uint32_t value, unsigned width) {
    text("0x");
    return digits(value, 16, width);
}

Line& Line::bareHex(uint32_t value, unsigned width) { return digits(value, 16, width); }

// Without the capacity test, a width above kCapacity would loop forever, as character() stops
// growing size_.
Line& Line::padTo(std::size_t width) {
    while (size_ < width && size_ < kCapacity) character(' ');
    return *this;
}

Line& Line::blanks(std::size_t count) {
    for (std::size_t i = 0; i < count; i++) character(' ');
    return *this;
}

Line& Line::digits(uint32_t value, uint32_t base, unsigned width) {
    char reversed[32];
    unsigned n = 0;
    // Lowest digit first, zero still giving one: 0x2a at width 4 is stored a, 2, 0, 0, then sent
    // backwards.
    do {
        reversed[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (n < width && n < sizeof reversed) reversed[n++] = '0';
    while (n > 0) character(reversed[--n]);
    return *this;
}

}  // namespace check
