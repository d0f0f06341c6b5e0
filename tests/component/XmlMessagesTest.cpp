#include "XmlMessages.h"

#include <gtest/gtest.h>

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <string>
#include <vector>

// The library used to print its messages on standard error, even in a silent run.
TEST(XmlMessages, KeepsBothChannelsAsLogLinesAndGivesTheLibraryBackItsHandlers)
{
    const std::string malformed = "<?xml version=\"1.1\"?>\n<a><b></a>";
    testing::internal::CaptureStderr();
    std::vector<std::string> lines;
    {
        XmlMessages messages;
        xmlDoc* document = xmlReadMemory(malformed.data(), static_cast<int>(malformed.size()), "memory.xml", nullptr, 0);
        EXPECT_EQ(document, nullptr);
        // Each its own line: no empty line, no carriage return, no trailing blanks.
        for (const char* text : {"carriage\rreturn\n", "\n", "trailing blanks   \n"})
            xmlGenericError(xmlGenericErrorContext, "%s", text);
        xmlGenericError(xmlGenericErrorContext, "first %s, ", "piece");
        xmlGenericError(xmlGenericErrorContext, "second piece\nunfinished");
        lines = messages.Take();
    }
    xmlGenericError(xmlGenericErrorContext, "after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");

    // The parser's own wording is the library's: only where each line begins is checked.
    const std::vector<std::string> generic = {"ERROR! : carriage return\n", "ERROR! : trailing blanks\n",
                                              "ERROR! : first piece, second piece\n", "ERROR! : unfinished\n"};
    ASSERT_GE(lines.size(), generic.size() + 2);
    EXPECT_EQ(lines.front().rfind("WARNING! : memory.xml:1: ", 0), 0u) << lines.front();
    const size_t parserLines = lines.size() - generic.size();
    for (size_t i = 1; i < parserLines; ++i) {
        EXPECT_EQ(lines[i].rfind("ERROR! : memory.xml:2: ", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].find('\n'), lines[i].size() - 1) << lines[i];
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(parserLines), lines.end()),
              generic);
}
