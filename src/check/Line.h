// Text built in place: a line of a report, a finding's seen text, the
// progress line. A fixed capacity on the stack instead of a string on the
// heap; what does not fit is cut off at the end.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace check {

// Whether two texts are the same, compared here rather than by the C
// library.
constexpr bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) return false;
    return true;
}

template <std::size_t Capacity>
class BasicLine {
public:
    BasicLine& text(std::string_view t) {
        for (char c : t) put(c);
        return *this;
    }
    BasicLine& character(char c) {
        put(c);
        return *this;
    }
    // In decimal, with a sign when negative. 32-bit figures only: a 64-bit
    // division calls a helper that the DOS image does not have.
    template <std::integral T>
    BasicLine& decimal(T value) {
        static_assert(sizeof(T) <= 4, "a 32-bit figure");
        if constexpr (std::is_signed_v<T>) {
            if (value < 0) {
                put('-');
                return digits(0u - static_cast<uint32_t>(value), 10, 1);
            }
        }
        return digits(static_cast<uint32_t>(value), 10, 1);
    }
    // "0x" and the value in lower-case hexadecimal, at least width digits.
    BasicLine& hex(uint32_t value, unsigned width) {
        text("0x");
        return digits(value, 16, width);
    }
    // The value in lower-case hexadecimal, at least width digits, no "0x".
    BasicLine& bareHex(uint32_t value, unsigned width) { return digits(value, 16, width); }
    // Decimal, right-aligned in width (blanks before it).
    template <std::integral T>
    BasicLine& decimalRight(T value, unsigned width) {
        BasicLine<16> figure;
        figure.decimal(value);
        for (std::size_t n = figure.size(); n < width; n++) put(' ');
        return text(figure.view());
    }
    // Blanks up to width characters in all.
    BasicLine& padTo(std::size_t width) {
        while (size_ < width && size_ < Capacity) put(' ');
        return *this;
    }
    BasicLine& blanks(std::size_t count) {
        for (std::size_t i = 0; i < count; i++) put(' ');
        return *this;
    }

    std::string_view view() const { return {text_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    void put(char c) {
        if (size_ < Capacity) text_[size_++] = c;
    }
    BasicLine& digits(uint32_t value, uint32_t base, unsigned width) {
        char reversed[32];
        unsigned n = 0;
        do {
            reversed[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (n < width && n < sizeof reversed) reversed[n++] = '0';
        while (n > 0) put(reversed[--n]);
        return *this;
    }

    char text_[Capacity];
    std::size_t size_ = 0;
};

using Line = BasicLine<256>;

}  // namespace check
