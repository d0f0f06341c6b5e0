// Runs in a fresh process, so that nothing has set the orientation of stdout
// yet: logs a wide text first, then narrow text and a number, to LOG_FILE.
#include "ComponentLog.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    CComponentLog log{std::string(argv[1])};
    // U+00E9, the UTF-8 bytes of U+00E9 widened byte by byte, and U+4E2D.
    const std::wstring wide = {L'c', L'a', L'f', 0xE9, L' ', static_cast<wchar_t>(-61),
                               static_cast<wchar_t>(-87), L' ', 0x4E2D, L'\n'};
    log << wide << "narrow\n" << -42 << L"\n";
    std::cout.flush();
    return std::cout.good() ? 0 : 1;
}
