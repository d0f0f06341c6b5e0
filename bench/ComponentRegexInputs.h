#pragma once

// The component's patterns and the texts it runs them over, shared by the
// regular-expression benchmarks. The pattern texts are copies of those in
// src/component (OsDetection.cpp, Matching.cpp, TessolanComp.cpp, EmulexComp.cpp).

#include <string>
#include <vector>

namespace regexbench {

// Release files: whole-subject match with MULTILINE | DOT_ALL (the engine's bits 8 | 4).
constexpr unsigned int kReleaseFlags = 0x08 | 0x04;

inline const std::vector<std::string>& redHatReleasePatterns()
{
    static const std::vector<std::string> patterns = {"Red Hat Enterprise Linux.*release 4.*",
                                                      "Red Hat Enterprise Linux.*release 5.*",
                                                      "Red Hat Enterprise Linux.*release 6.*"};
    return patterns;
}

inline const std::vector<std::string>& suseReleasePatterns()
{
    static const std::vector<std::string> patterns = {"SUSE Linux Enterprise Server 10.*",
                                                      "SUSE Linux Enterprise Server 11.*"};
    return patterns;
}

const std::string kRedHatReleaseText = "Red Hat Enterprise Linux Server release 6.2 (Santiago)\n";
const std::string kSuseReleaseText = "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n";

// Pieces of a version string, each matched whole against "\d+".
inline const std::vector<std::string>& versionPieces()
{
    static const std::vector<std::string> pieces = {"12", "1", "156", "27a", "", "2011"};
    return pieces;
}

// An installed version reduced to its last four-part number (DOT_ALL, whole subject).
const std::string kNormaliser = "(?:.*\\D)?(\\d+\\.\\d+\\.\\d+\\.\\d+).*";
inline const std::vector<std::string>& versionTexts()
{
    static const std::vector<std::string> texts = {"BIOS 12.1.5.0 build 7", "v2.1.5", "3.10.20.4",
                                                   "Firmware 1.1.43.202 (2012-04-11), boot 11.2.156.27"};
    return texts;
}

// The running kernel's version (DOT_ALL, whole subject).
const std::string kKernelRelease = "(\\d+\\.\\d+\\.\\d+).*";
inline const std::vector<std::string>& kernelReleases()
{
    static const std::vector<std::string> releases = {"2.6.32-220.el6.x86_64", "3.0.13-0.27-default", "4.18"};
    return releases;
}

// One adapter per inventory line (DOT_ALL, whole subject).
const std::string kInventory = "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),"
                               ".*Firmware=(.+),.*Boot Code=([\\w\\.]+).*";
inline const std::vector<std::string>& inventoryLines()
{
    static const std::vector<std::string> lines = {
        "HBA=LPe16002-M6, Port=1, PCI ID=e200, VID=10df, SSID=e282, SVID=10df, Firmware=1.1.43.202, Boot "
        "Code=11.2.156.27, Status=ok",
        "HBA=OCe14102, PCI ID=0720, VID=10df, SSID=e81e, SVID=10df, Firmware=10.6.144.21, Boot Code=10.6.144.21",
        "Elxflash: listing adapters",
        "HBA=LPe12002, PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=2.02A0, Boot Code=n/a"};
    return lines;
}

// 1 MB of prose that ends in "needle".
inline std::string literalHaystack()
{
    std::string text;
    while (text.size() < (1u << 20) - 16)
        text += "the quick brown fox jumps over the lazy dog ";
    return text + "needle";
}

} // namespace regexbench
