// The formatting half of printf, apart from where its characters go, so that
// the host can hold it against its own C library.
//
// Conversions: d, i, u, x, X, c, s and %%, with the flags '-' (align left)
// and '0' (pad numbers with zeros), a decimal width and the length modifier
// l. A directive outside this set is printed as it stands.
#pragma once

#include <cstdarg>

namespace dos {

using PutChar = void (*)(char c);

// Returns the number of characters given to put.
int formatText(PutChar put, const char* format, va_list args);

}  // namespace dos
