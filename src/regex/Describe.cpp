#include "Describe.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBufferSize = 1024;

const char* keep(char (&buffer)[kBufferSize], const std::string& text)
{
    std::snprintf(buffer, kBufferSize, "%s", text.c_str());
    return buffer;
}

bool contains(const ByteSet& vals, unsigned int value)
{
    return vals.contains(static_cast<char>(value));
}

std::string hex(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    return text;
}

// Members from low to high in hexadecimal runs: one, two, or first-last.
void appendHexGroup(std::string& out, const ByteSet& vals, unsigned int low, unsigned int high)
{
    unsigned int value = low;
    while (value <= high) {
        if (!contains(vals, value)) {
            ++value;
            continue;
        }
        unsigned int last = value;
        while (last + 1 <= high && contains(vals, last + 1))
            ++last;
        if (last == value)
            out += hex(value);
        else if (last == value + 1)
            out += hex(value) + hex(last);
        else
            out += hex(value) + "-" + hex(last);
        value = last + 1;
    }
}

void appendMember(std::string& out, unsigned int value)
{
    if (std::strchr("()-[\\]", static_cast<int>(value)) != nullptr)
        out += '\\';
    out += static_cast<char>(value);
}

// Digits and letters: runs of one or two as characters, longer ones first-last.
void appendRunGroup(std::string& out, const ByteSet& vals, unsigned int low, unsigned int high)
{
    unsigned int value = low;
    while (value <= high) {
        if (!contains(vals, value)) {
            ++value;
            continue;
        }
        unsigned int last = value;
        while (last + 1 <= high && contains(vals, last + 1))
            ++last;
        if (last - value < 2) {
            for (unsigned int member = value; member <= last; ++member)
                appendMember(out, member);
        } else {
            appendMember(out, value);
            out += '-';
            appendMember(out, last);
        }
        value = last + 1;
    }
}

void appendSingles(std::string& out, const ByteSet& vals, unsigned int low, unsigned int high)
{
    for (unsigned int value = low; value <= high; ++value) {
        if (contains(vals, value))
            appendMember(out, value);
    }
}

std::string bracketNotation(const ByteSet& vals, bool inverted)
{
    std::string out = inverted ? "[^" : "[";
    // The space is written once, here among the special members.
    static const struct {
        unsigned int value;
        const char* text;
    } specials[] = {{0x20, " "}, {0x00, "\\0"}, {0x09, "\\t"}, {0x0D, "\\r"}, {0x0A, "\\n"}, {0x0C, "\\p"}};
    for (const auto& special : specials) {
        if (contains(vals, special.value))
            out += special.text;
    }
    appendHexGroup(out, vals, 0x01, 0x08);
    appendHexGroup(out, vals, 0x0B, 0x0B);
    appendHexGroup(out, vals, 0x0E, 0x1F);
    appendHexGroup(out, vals, 0x80, 0xFF);
    appendSingles(out, vals, 0x21, 0x2F);
    appendRunGroup(out, vals, 0x30, 0x39);
    appendSingles(out, vals, 0x3A, 0x40);
    appendRunGroup(out, vals, 0x41, 0x5A);
    appendSingles(out, vals, 0x5B, 0x60);
    appendRunGroup(out, vals, 0x61, 0x7A);
    appendSingles(out, vals, 0x7B, 0x7F);
    out += ']';
    return out;
}

} // namespace

const char* describeChar(char c)
{
    static char buffer[kBufferSize];
    const unsigned int value = static_cast<unsigned char>(c);
    switch (value) {
    case 0x00:
        return keep(buffer, "\\0");
    case 0x0D:
        return keep(buffer, "\\r");
    case 0x09:
        return keep(buffer, "\\t");
    case 0x0A:
        return keep(buffer, "\\n");
    case 0x0C:
        // A p, not an f.
        return keep(buffer, "\\p");
    default:
        break;
    }
    if (value < 0x20 || value >= 0x80) {
        std::snprintf(buffer, kBufferSize, "0x%02X", value);
        return buffer;
    }
    std::snprintf(buffer, kBufferSize, "%c", c);
    return buffer;
}

const char* describeClass(const ByteSet& vals, bool inverted, bool tryComplement)
{
    static char buffer[kBufferSize];
    std::string description = bracketNotation(vals, inverted);
    if (tryComplement) {
        ByteSet complement;
        for (unsigned int value = 0; value <= 0xFF; ++value) {
            if (!contains(vals, value))
                complement.insert(static_cast<char>(value));
        }
        std::string complementDescription = bracketNotation(complement, !inverted);
        if (complementDescription.size() <= description.size())
            description = complementDescription;
    }
    return keep(buffer, description);
}
