// Text built in place: a line of a report, a finding's seen text, the
// progress line. A fixed capacity on the stack instead of a string on the
// heap; what does not fit is cut off at the end. Its functions are out of
// line (Line.cpp): called from everywhere, they would swell the DOS image
// if each call were a copy.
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

class Line {
public:
    static constexpr std::size_t kCapacity = 256;

    Line& text(std::string_view t);
    Line& character(char c);
    // In decimal, with a sign when negative. 32-bit figures only: a 64-bit
    // division calls a helper that the DOS image does not have.
    template <std::integral T>
    Line& decimal(T value) {
        static_assert(sizeof(T) <= 4, "a 32-bit figure");
        if constexpr (std::is_signed_v<T>)
            return signedDecimal(value);
        else
            return unsignedDecimal(value);
    }
    // Decimal, right-aligned in width (blanks before it).
    Line& decimalRight(uint32_t value, unsigned width);
    // "0x" and the value in lower-case hexadecimal, at least width digits.
    Line& hex(uint32_t value, unsigned width);
    // The value in lower-case hexadecimal, at least width digits, no "0x".
    Line& bareHex(uint32_t value, unsigned width);
    // Blanks up to width characters in all.
    Line& padTo(std::size_t width);
    Line& blanks(std::size_t count);

    std::string_view view() const { return {text_, size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

private:
    Line& signedDecimal(int32_t value);
    Line& unsignedDecimal(uint32_t value);
    Line& digits(uint32_t value, uint32_t base, unsigned width);

    char text_[kCapacity];
    std::size_t size_ = 0;
};

}  // namespace check
