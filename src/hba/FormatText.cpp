/*
 * Formats printf-style text in two passes: vsnprintf on a copied va_list measures it, then writes
 * it into a string of exactly that length.
 */
#include "FormatText.h"

#include <cstdio>

std::string formatTextList(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    // Passing size + 1 lets vsnprintf write its NUL into the string's own terminator slot.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string formatText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatTextList(format, arguments);
    va_end(arguments);
    return text;
}
