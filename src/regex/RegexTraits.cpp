#include "RegexTraits.h"

#include <climits>
#include <cstdio>
#include <cwchar>

void NarrowRegexTraits::writeSyntaxError(const String& text, int caretWidth, const char* message)
{
    std::fprintf(stderr, "%s\n%*c^\n", text.c_str(), caretWidth, ' ');
    std::fprintf(stderr, "%s", message);
}

std::string WideRegexTraits::dumpText(const String& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow.push_back(static_cast<char>(c));
    return narrow;
}

// Standard error stays byte-oriented, so that narrow and wide reports can
// follow one another; characters the locale cannot show become '?'.
void WideRegexTraits::writeSyntaxError(const String& text, int caretWidth, const char* message)
{
    std::string narrow;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        std::size_t length = std::wcrtomb(buffer, c, &state);
        if (length == static_cast<std::size_t>(-1)) {
            narrow.push_back('?');
            state = std::mbstate_t{};
            continue;
        }
        narrow.append(buffer, length);
    }
    NarrowRegexTraits::writeSyntaxError(narrow, caretWidth, message);
}
