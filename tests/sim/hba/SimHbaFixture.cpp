/*
 * Renders a Library description into the fixture text, one line per setting, and names the fixture
 * library file and WWN strings that the HBA tests use.
 */
#include "SimHbaFixture.h"

#include <cstdio>

namespace simhba {

std::string fixtureText(const Library& library)
{
    std::string text;
    // An empty label or trace writes no line; adapters follow the library lines, each one before
    // its node-wwn, lines and ports.
    if (!library.label.empty())
        text += "label " + library.label + "\n";
    if (!library.trace.empty())
        text += "trace " + library.trace + "\n";
    for (const std::string& line : library.lines)
        text += line + "\n";
    for (const Adapter& adapter : library.adapters) {
        text += "adapter " + adapter.name + "\n";
        if (!adapter.nodeWwn.empty())
            text += "node-wwn " + adapter.nodeWwn + "\n";
        for (const std::string& line : adapter.lines)
            text += line + "\n";
        for (const Port& port : adapter.ports) {
            text += "port " + port.wwn + "\n";
            for (const std::string& line : port.lines)
                text += line + "\n";
        }
    }
    return text;
}

std::string libraryFile(const std::string& missingExport)
{
    const std::string dir = SIMHBA_LIBRARY_DIR;
    if (missingExport.empty())
        return dir + "/libsimhba.so";
    // Example: missingExport "Foo" gives the file libsimhba_no_Foo.so in the library folder.
    return dir + "/libsimhba_no_" + missingExport + ".so";
}

std::string wwnText(unsigned long long value)
{
    char text[32];
    // Eight bytes, most significant first: 0x1122334455667788 becomes "11:22:33:44:55:66:77:88",
    // 23 characters, which fit the buffer.
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X",
                  static_cast<unsigned>(value >> 56) & 0xFF, static_cast<unsigned>(value >> 48) & 0xFF,
                  static_cast<unsigned>(value >> 40) & 0xFF, static_cast<unsigned>(value >> 32) & 0xFF,
                  static_cast<unsigned>(value >> 24) & 0xFF, static_cast<unsigned>(value >> 16) & 0xFF,
                  static_cast<unsigned>(value >> 8) & 0xFF, static_cast<unsigned>(value) & 0xFF);
    return text;
}

}  // namespace simhba
