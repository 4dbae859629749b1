// printf-style formatting into a std::string of any length. Internal to the platform layer.
#pragma once

#include <cstdarg>
#include <string>

namespace platform {

// `args` is left as vsnprintf leaves it: the caller ends it.
std::string FormatText(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace platform
