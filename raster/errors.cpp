/*
 * Builds the texts that errors carry: a printf-style formatter into std::string, and two sentences
 * on refused picture sizes built on it from translatable templates.
 */
#include "raster/errors.h"
#include "raster/translatable.h"

#include <cstdio>
#include <vector>

namespace tsx {

std::string formatMessage(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // vsnprintf consumes the va_list it is given, so the copy is used to measure the length and
    // args is kept for the second pass that writes.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // A zero or negative count, meaning an empty result or an encoding error, gives an empty
    // string.
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The size passed is one more than the text, for the terminating null that vsnprintf
        // writes past the last character.
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

std::string tooManyPixelsText(int64_t width, int64_t height, int64_t limit)
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "the picture is %lld × %lld pixels, more than the %lld megapixels a picture may have"),
                         static_cast<long long>(width), static_cast<long long>(height),
                         static_cast<long long>(limit / 1000000));
}

std::string tooLargeForFileText(int64_t width, int64_t height, uint64_t fileBytes)
{
    return formatMessage(TSX_TRANSLATE_NOOP("Core", "the picture is %lld × %lld pixels, more than a file of %llu bytes can hold"),
                         static_cast<long long>(width), static_cast<long long>(height),
                         static_cast<unsigned long long>(fileBytes));
}

}  // namespace tsx
