// Generated hba.conf files and attribute texts over a tiny alphabet of the
// bytes that matter: the parser and the trimming stay inside their fields
// and keep their invariants.
#include "FcHbaAdapter.h"
#include "HbaApiLibrary.h"
#include "HbaTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

std::string generate(std::mt19937& random, const std::string& alphabet, size_t maxLength)
{
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length(random), ' ');
    for (char& c : text)
        c = alphabet[pick(random)];
    return text;
}

bool isPathCharacter(char c)
{
    return c == '_' || c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// The path was cut at its first byte that is not a path character: somewhere
// in the text it stands after a blank and before such a byte or the end, so
// no allowed character was dropped from its middle or its end.
bool isWholePathRun(const std::string& conf, const std::string& path)
{
    for (size_t at = conf.find(path, 1); at != std::string::npos; at = conf.find(path, at + 1)) {
        const char before = conf[at - 1];
        const size_t after = at + path.size();
        if ((before == ' ' || before == '\t') && (after == conf.size() || !isPathCharacter(conf[after])))
            return true;
    }
    return false;
}

}  // namespace

TEST(HbaConfFuzz, GeneratedFilesFillOnlyBoundedFilteredSlots)
{
    std::mt19937 random(20240601);
    const std::string alphabet = std::string("#\t \n\r/a-~.x_Q5") + "\xe9" + std::string(1, '\0');
    HbaTestMachine machine;
    for (int round = 0; round < 300; ++round) {
        const std::string conf = generate(random, alphabet, round < 250 ? 80 : 1400);
        SCOPED_TRACE(testing::PrintToString(conf));
        resetHbaApiForTesting();
        machine.writeHbaConf(conf);
        ASSERT_EQ(HBA_LoadLibrary(), 0);
        for (const HbaLibraryEntry& entry : hbaLibraries) {
            ASSERT_LT(strnlen(entry.name, sizeof(entry.name)), sizeof(entry.name));
            ASSERT_LT(strnlen(entry.path, sizeof(entry.path)), sizeof(entry.path));
            for (const char* c = entry.path; *c != '\0'; ++c)
                ASSERT_TRUE(isPathCharacter(*c));
            // Short files have no line long enough to be read in two pieces.
            if (round < 250 && entry.name[0] != '\0') {
                ASSERT_TRUE(isWholePathRun(conf, entry.path)) << "path '" << entry.path << "'";
            }
            ASSERT_NE(entry.status, kHbaLibraryLoaded);
        }
        ASSERT_EQ(HBA_GetNumberOfAdapters(), 0);
    }
}

TEST(TrimFuzz, GeneratedTextsStayInTheirFieldAndLoseOnlyJunk)
{
    std::mt19937 random(7);
    const std::string alphabet = std::string("  \t~}a.\x7f\n") + "\xe9\x80";
    for (int round = 0; round < 2000; ++round) {
        const std::string text = generate(random, alphabet, 24);
        SCOPED_TRACE(testing::PrintToString(text));
        struct {
            char field[16];
            char guard[4];
        } buffer;
        std::memset(&buffer, 'G', sizeof(buffer));
        std::memcpy(buffer.field, text.data(), text.size() < 16 ? text.size() : 16);
        if (text.size() < 16)
            buffer.field[text.size()] = '\0';
        const std::string before(buffer.field, strnlen(buffer.field, 16));
        trimAttributeString(buffer.field);
        ASSERT_EQ(std::string(buffer.guard, 4), "GGGG");
        const std::string after(buffer.field, strnlen(buffer.field, 16));
        ASSERT_LE(after.size(), before.size());
        ASSERT_EQ(after.find("  "), std::string::npos);
        if (!before.empty()) {
            ASSERT_FALSE(after.empty());
            ASSERT_EQ(after[0], before[0]);
        }
        if (after.size() > 1) {
            const signed char last = static_cast<signed char>(after.back());
            ASSERT_TRUE(last >= 0x21 && last <= 0x7D);
        }
        for (size_t i = after.size(); i < before.size(); ++i)
            ASSERT_EQ(buffer.field[i], '\0');
    }
}
