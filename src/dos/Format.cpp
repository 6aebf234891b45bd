/*
 * Walks the format once, handing plain characters straight to put and turning each directive into
 * a run of characters (text and length) plus a sign, which one shared tail pads and writes. No
 * line is gathered here; the only storage is the digits of one number. Arguments come off args in
 * the order of the directives, so each directive must match the type that was passed.
 */
#include "Format.h"

namespace dos {
namespace {

// Digits of value, most significant first, into the end of digits; returns
// where they start.
char* toDigits(unsigned long value, unsigned base, bool upper, char* end) {
    const char* names = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* at = end;
    // Runs at least once, so 0 gives the digit "0" and not an empty run.
    do {
        *--at = names[value % base];
        value /= base;
    } while (value != 0);
    return at;
}

void repeat(PutChar put, char c, unsigned count) {
    while (count-- > 0) put(c);
}

}  // namespace

int formatText(PutChar put, const char* format, va_list args) {
    int written = 0;
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            put(*p);
            written++;
            continue;
        }
        const char* directive = p++;
        bool left = false, zeros = false;
        // Flags come in any order and may repeat; a 0 met here is a flag, so "%-08lx" gives left,
        // zeros, width 8 and long.
        for (;; p++) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zeros = true;
            else
                break;
        }
        unsigned width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<unsigned>(*p++ - '0');
        const bool isLong = (*p == 'l');
        if (isLong) p++;

        // Filled from the end without a terminator, so the length is end - text; even a 64-bit
        // value needs just 20 decimal digits.
        char digits[24];
        char* const end = digits + sizeof digits;
        const char* text = end;
        unsigned length = 0;
        bool negative = false;
        switch (*p) {
            case 'd':
            case 'i': {
                const long value = isLong ? va_arg(args, long) : va_arg(args, int);
                negative = value < 0;
                // The magnitude in unsigned arithmetic, so the most negative value has one too.
                const unsigned long magnitude =
                    negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
                text = toDigits(magnitude, 10, false, end);
                length = static_cast<unsigned>(end - text);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const unsigned long value = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                text = toDigits(value, *p == 'u' ? 10 : 16, *p == 'X', end);
                length = static_cast<unsigned>(end - text);
                break;
            }
            // The length is fixed at 1, so a zero character is put too.
            case 'c':
                digits[0] = static_cast<char>(va_arg(args, int));
                text = digits;
                length = 1;
                zeros = false;
                break;
            case 's':
                text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                while (text[length] != '\0') length++;
                zeros = false;
                break;
            case '%':
                put('%');
                written++;
                continue;
            default:
                // Echoed from its '%' on, taking no argument. At the end of the format it must
                // return here, or the loop's p++ would step past the terminator.
                for (const char* q = directive; q <= p && *q != '\0'; q++, written++) put(*q);
                if (*p == '\0') return written;
                continue;
        }
        const unsigned shown = length + (negative ? 1 : 0);
        // The comparison keeps the unsigned difference from wrapping when the text is wider than
        // the width, which never cuts it.
        const unsigned padding = width > shown ? width - shown : 0;
        // Blanks go before the sign and zeros after it: -42 under "%05d" has shown 3 and padding
        // 2, giving "-0042". With both flags, '-' wins.
        if (!left && !zeros) repeat(put, ' ', padding);
        if (negative) put('-');
        if (!left && zeros) repeat(put, '0', padding);
        for (unsigned i = 0; i < length; i++) put(text[i]);
        if (left) repeat(put, ' ', padding);
        written += static_cast<int>(shown + padding);
    }
    return written;
}

}  // namespace dos
