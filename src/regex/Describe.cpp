/*
 * Renders single bytes and byte sets as readable text for debugging. describeChar prints one byte.
 * describeClass turns a ByteSet into bracket notation through bracketNotation, and can also build
 * the notation of the set's complement and keep whichever is shorter. bracketNotation always
 * writes members in a fixed order of groups: space, named characters, control and high bytes as
 * hex runs, punctuation one by one, then digits and letters as ranges. Both public functions copy
 * their result into a static buffer of kBufferSize bytes, so a longer description comes back cut
 * to 1023 characters.
 */
#include "Describe.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBufferSize = 1024;

// Copies text into buffer, cut to kBufferSize - 1 characters plus the terminator, so an overlong
// description is truncated rather than written past the buffer.
const char* keep(char (&buffer)[kBufferSize], const std::string& text)
{
    std::snprintf(buffer, kBufferSize, "%s", text.c_str());
    return buffer;
}

// Bridges the unsigned 0-255 counters used throughout this file to ByteSet's char-based test.
bool contains(const ByteSet& vals, unsigned int value)
{
    return vals.contains(static_cast<char>(value));
}

// The characters with a name of their own, in the order a class lists them.
const struct {
    unsigned int value;
    const char* name;
} kNamedCharacters[] = {
    {0x00, "\\0"}, {0x09, "\\t"}, {0x0D, "\\r"}, {0x0A, "\\n"},
    // A p, not an f.
    {0x0C, "\\p"},
};

// Writes one value as \x and at least two uppercase hex digits, e.g. 0x1B gives \x1B; 16 bytes fit
// any unsigned value.
std::string hex(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    return text;
}

// Calls appendRun(first, last) for each run of consecutive members from low to high.
template <class AppendRun>
void forEachRun(const ByteSet& vals, unsigned int low, unsigned int high, AppendRun appendRun)
{
    // Example with members 3, 4, 5 and 7 in 1..8: value skips 1 and 2, last grows from 3 to 5,
    // appendRun(3, 5) runs, value jumps to 6 and skips it, then 7 gives appendRun(7, 7).
    unsigned int value = low;
    while (value <= high) {
        if (!contains(vals, value)) {
            ++value;
            continue;
        }
        unsigned int last = value;
        // The bound is tested before contains, so a run never reaches past high.
        while (last + 1 <= high && contains(vals, last + 1))
            ++last;
        appendRun(value, last);
        value = last + 1;
    }
}

// Members from low to high in hexadecimal runs: one, two, or first-last.
void appendHexGroup(std::string& out, const ByteSet& vals, unsigned int low, unsigned int high)
{
    forEachRun(vals, low, high, [&out](unsigned int first, unsigned int last) {
        // A run of two prints both values, because first-last would be no shorter.
        if (last == first)
            out += hex(first);
        else if (last == first + 1)
            out += hex(first) + hex(last);
        else
            out += hex(first) + "-" + hex(last);
    });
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
    forEachRun(vals, low, high, [&out](unsigned int first, unsigned int last) {
        // last - first < 2 means a run of one or two: a and b give ab, while a through e give a-e.
        if (last - first < 2) {
            for (unsigned int member = first; member <= last; ++member)
                appendMember(out, member);
        } else {
            appendMember(out, first);
            out += '-';
            appendMember(out, last);
        }
    });
}

// Punctuation is listed member by member, never as a range, even when several members are
// consecutive.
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
    // The space is written once, here before the named characters.
    if (contains(vals, 0x20))
        out += ' ';
    // Named characters come out in table order, not in byte order.
    for (const auto& named : kNamedCharacters) {
        if (contains(vals, named.value))
            out += named.name;
    }
    // These ranges leave out 0x00, 0x09, 0x0A, 0x0C and 0x0D, which are written above as names,
    // and all later ranges start at 0x21, so no byte is written twice.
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

// Named characters come first. Bytes below 0x20 or from 0x80 up are shown as 0x and two hex digits
// (0xE9 gives "0xE9", unlike the \x form used in classes). Every other byte is shown as itself.
const char* describeChar(char c)
{
    static char buffer[kBufferSize];
    // Going through unsigned char keeps bytes from 0x80 up positive, so they reach the hex branch.
    const unsigned int value = static_cast<unsigned char>(c);
    for (const auto& named : kNamedCharacters) {
        if (value == named.value)
            return keep(buffer, named.name);
    }
    if (value < 0x20 || value >= 0x80) {
        std::snprintf(buffer, kBufferSize, "0x%02X", value);
        return buffer;
    }
    std::snprintf(buffer, kBufferSize, "%c", c);
    return buffer;
}

// The complement covers all 256 byte values and is written with the inversion flipped. Because of
// <=, the complement wins a tie. Example: a set holding every byte but 'a' lists about 250
// members, while its complement gives [^a].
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
