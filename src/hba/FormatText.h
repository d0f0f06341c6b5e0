#ifndef FCHBA_FORMAT_TEXT_H
#define FCHBA_FORMAT_TEXT_H

#include <cstdarg>
#include <string>

// A printf-style format and its arguments as text, whatever its length; "" when
// the format gives nothing or cannot be formatted.
__attribute__((format(printf, 1, 2))) std::string formatText(const char* format, ...);
std::string formatTextList(const char* format, va_list arguments);

#endif
