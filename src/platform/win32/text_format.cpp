/*
 * Formats in two passes: a copied argument list measures the text, then the original fills a
 * string of that length; errors and empty output give an empty string.
 */
#include "win32/text_format.h"

#include <cstdio>

namespace platform {

std::string FormatText(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace platform
