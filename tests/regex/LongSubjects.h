#pragma once

// Long subjects for the engine's walks, shared by tests and benchmarks.

#include <cstddef>
#include <string>

namespace regextest {

// The piece over and over until the text is at least size long.
inline std::string repeatedToSize(const std::string& piece, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += piece;
    return text;
}

// a and b in an irregular order.
inline std::string mixOfAAndB(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(((i * 7) % 11) < 5 ? 'a' : 'b');
    return text;
}

// Letters and digits in turn, no digit twice in a row.
inline std::string digitsNeverDoubled(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
        text.push_back(static_cast<char>('0' + i % 10));
    }
    text.resize(size);
    return text;
}

// Adapter records on one line of about 3.2 KB, as if the line ends had been
// lost: every key of the inventory pattern in each record, then the fields
// that follow the firmware version.
inline std::string inventoryRecords(const std::string& afterFirmware)
{
    std::string line;
    for (int port = 0; line.size() < 3200; ++port) {
        const std::string number = std::to_string(port);
        line += "HBA=LPe12002-M8, Port Type=FC, Port=" + number +
                ", PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=2.02A0, " + afterFirmware +
                "WWPN=10:00:00:00:c9:8a:3b:" + number + ", WWNN=20:00:00:00:c9:8a:3b:" + number +
                ", Link=Up, Speed=8 Gb, Topology=Fabric, Driver=8.2.0.128, Status=Online, ";
    }
    line.resize(line.size() - 2);
    return line;
}

} // namespace regextest
