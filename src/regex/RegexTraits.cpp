#include "RegexTraits.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The three lines of a report, formatted as one text: the pattern, the caret
// under column caretWidth, the message.
std::string formatReport(const char* text, int caretWidth, const char* message)
{
    const char* format = "%s\n%*c^\n%s";
    const int length = std::snprintf(nullptr, 0, format, text, caretWidth, ' ', message);
    if (length < 0)
        return std::string();
    std::string report(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&report[0], report.size(), format, text, caretWidth, ' ', message);
    report.resize(static_cast<std::size_t>(length));
    return report;
}

// Standard error takes the orientation of its first use, and output of the
// other kind is lost from then on; so the report goes out in whichever
// orientation the stream has, byte-oriented when it has none yet.
void writeToStandardError(const std::string& report)
{
    if (std::fwide(stderr, 0) <= 0) {
        std::fputs(report.c_str(), stderr);
        return;
    }
    std::wstring wide;
    std::mbstate_t state{};
    const char* next = report.c_str();
    const char* end = next + report.size();
    while (next < end) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, next, static_cast<std::size_t>(end - next), &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            // A byte the locale cannot read.
            wide.push_back(L'?');
            state = std::mbstate_t{};
            ++next;
            continue;
        }
        wide.push_back(c);
        next += length == 0 ? 1 : length;
    }
    std::fputws(wide.c_str(), stderr);
}

} // namespace

void NarrowRegexTraits::writeSyntaxError(const String& text, int caretWidth, const char* message)
{
    writeToStandardError(formatReport(text.c_str(), caretWidth, message));
}

std::string WideRegexTraits::dumpText(const String& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow.push_back(static_cast<char>(c));
    return narrow;
}

// The pattern in the locale's multibyte form, up to a NUL as the narrow
// report's; characters the locale cannot show become '?'.
void WideRegexTraits::writeSyntaxError(const String& text, int caretWidth, const char* message)
{
    std::string narrow;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : text) {
        if (c == L'\0')
            break;
        const std::size_t length = std::wcrtomb(buffer, c, &state);
        if (length == static_cast<std::size_t>(-1)) {
            narrow.push_back('?');
            state = std::mbstate_t{};
            continue;
        }
        narrow.append(buffer, length);
    }
    writeToStandardError(formatReport(narrow.c_str(), caretWidth, message));
}
