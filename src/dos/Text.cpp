// The C library's text and memory functions that the program and the
// compiler's own code call, and the compiler's own helpers it needs.
#include <cstddef>
#include <cstdint>

extern "C" {

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') length++;
    return length;
}

char* strcpy(char* target, const char* source) {
    char* at = target;
    while ((*at++ = *source++) != '\0') {
    }
    return target;
}

char* strcat(char* target, const char* source) {
    strcpy(target + strlen(target), source);
    return target;
}

char* strchr(const char* text, int c) {
    for (;; text++) {
        if (*text == static_cast<char>(c)) return const_cast<char*>(text);
        if (*text == '\0') return nullptr;
    }
}

void* memcpy(void* target, const void* source, size_t count) {
    auto* to = static_cast<uint8_t*>(target);
    const auto* from = static_cast<const uint8_t*>(source);
    while (count-- > 0) *to++ = *from++;
    return target;
}

void* memset(void* target, int value, size_t count) {
    auto* to = static_cast<uint8_t*>(target);
    while (count-- > 0) *to++ = static_cast<uint8_t>(value);
    return target;
}

// The C locale's blanks.
int isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bits set, which the compiler calls for std::popcount and
// std::bitset::count on a 386: it has no instruction of its own for them.
int __popcountsi2(unsigned int value) {
    int count = 0;
    for (; value != 0; value &= value - 1) count++;
    return count;
}

int __popcountdi2(unsigned long long value) {
    return __popcountsi2(static_cast<unsigned int>(value)) + __popcountsi2(static_cast<unsigned int>(value >> 32));
}

}  // extern "C"
