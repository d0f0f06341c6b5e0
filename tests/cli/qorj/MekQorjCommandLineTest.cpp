// Help, usages, class and command lookup, library binding, initialisation and
// the exit statuses of mek_bootupdate, run on a simulated machine.

#include "MekQorjE2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mek::kAdapterUsage;
using mek::kBootUsage;
using mek::kHelp;
using mek::threeAdapters;
using mek::ToolMachine;
using sim::dqorj::Variant;

struct TextCase {
    std::vector<std::string> args;
    std::string out;
    // Defaults to 0 so help and usage cases need only args and text.
    int status = 0;
};

// Empty arguments print the help; a class after --help, a capitalised class or a format string is
// an unsupported class, echoed literally.
TEST(MekCommandLine, HelpAndUsagesExitZeroUnknownClassesTwoWithoutTheLibrary)
{
    const TextCase cases[] = {
        {{}, kHelp},
        {{"--help"}, kHelp},
        {{"--ehelp"}, kHelp},
        {{"--help", "adapter"}, "Error: \"--help\" Command class not supported\n\n", 2},
        {{"adapter"}, kAdapterUsage},
        {{"adapter", "--help"}, kAdapterUsage},
        {{"boot"}, kBootUsage},
        {{"boot", "--ehelp"}, kBootUsage},
        {{"disk", "--list"}, "Error: \"disk\" Command class not supported\n\n", 2},
        {{"Adapter"}, "Error: \"Adapter\" Command class not supported\n\n", 2},
        {{"%s%n%s"}, "Error: \"%s%n%s\" Command class not supported\n\n", 2},
    };
    ToolMachine tool("mek-help", threeAdapters());
    for (const TextCase& testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.args));
        const sim::RunResult result = tool.run(testCase.args);
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, testCase.status);
    }
    // No case here loads or starts the library.
    EXPECT_TRUE(tool.trace().empty());
}

TEST(MekCommandLine, UnknownCommandsAreReportedAfterTheLibraryStarts)
{
    // "--help" followed by an argument is looked up as a boot command, not as help.
    const TextCase cases[] = {
        {{"adapter", "--frob"}, "Error: \"--frob\" Command not supported\n"},
        {{"boot", "--help", "1"}, "Error: \"--help\" Command not supported\n"},
        {{"boot", "--list"}, "Error: \"--list\" Command not supported\n"},
    };
    ToolMachine tool("mek-commands", threeAdapters());
    for (const TextCase& testCase : cases) {
        SCOPED_TRACE(testing::PrintToString(testCase.args));
        const sim::RunResult result = tool.run(testCase.args);
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.status, 2);
    }
    const std::vector<std::string> once = {
        "init_hba_lib {\"appId\":0}",
        "getAllAdaptersIndexString {\"appId\":0}",
        "free_hba_lib",
    };
    std::vector<std::string> expected;
    // Each of the three runs starts the library, reads the index strings and frees it before the
    // unknown command is reported.
    for (int run = 0; run < 3; ++run)
        expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(tool.trace(), expected);
}

TEST(MekCommandLine, MissingLibraryGivesTheLoaderMessageAnd255)
{
    sim::SimCase machine("mek-nolib");
    // No library is installed, so the loader message precedes the invocation failure, and the run
    // exits 255.
    const sim::RunResult result = machine.run({sim::mekBootupdateBinary(), "adapter", "--list"});
    EXPECT_EQ(result.out, "Error in loading library\nError: Qorj API invocation failed\n");
    EXPECT_EQ(result.status, 255);
}

TEST(MekCommandLine, LibraryOnTheLoaderPathIsFoundByItsBareName)
{
    sim::SimCase machine("mek-ldpath");
    sim::dqorj::writeFixture(machine, threeAdapters());
    // The library is absent from /usr/lib; reaching the command lookup shows it was loaded through
    // LD_LIBRARY_PATH.
    const sim::RunResult result =
        machine.run({sim::mekBootupdateBinary(), "adapter", "--frob"},
                    {"LD_LIBRARY_PATH=" + sim::dqorj::libraryDir()});
    EXPECT_EQ(result.out, "Error: \"--frob\" Command not supported\n");
    EXPECT_EQ(result.status, 2);
}

TEST(MekCommandLine, MissingEntryPointsAreNamedAndFallBack)
{
    ToolMachine withoutInit("mek-noinit", threeAdapters(), Variant::WithoutInit);
    sim::RunResult result = withoutInit.run({"adapter", "--list"});
    // A missing init entry point ends the run with 255 before any call is traced.
    EXPECT_EQ(result.out, "init_hba_lib not found\nError: Qorj API invocation failed\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(withoutInit.trace().empty());

    ToolMachine withoutPorts("mek-noports", threeAdapters(), Variant::WithoutPorts);
    result = withoutPorts.run({"adapter", "--frob"});
    // Missing getGlobalInfo and getPortByWwn are only named, and the run goes on to the command
    // lookup and exits 2.
    EXPECT_EQ(result.out,
              "getGlobalInfo not found\ngetPortByWwn not found\n"
              "Error: \"--frob\" Command not supported\n");
    EXPECT_EQ(result.status, 2);
}

struct StartCase {
    const char* name;
    const char* entryPoint;
    std::string response;
    std::string out;
    int status;
    // Whether free_hba_lib is the last traced call: false for every init failure, true once init
    // has succeeded.
    bool freed;
};

TEST(MekCommandLine, InitialisationAndIndexFailuresBecomeTheExitStatus)
{
    const StartCase cases[] = {
        {"init fails", "init_hba_lib", R"({"status": 3, "message": "init failed"})",
         "Error: init failed\n", 3, false},
        {"init code 1", "init_hba_lib", R"({"status": 1, "message": "not ready"})",
         "Error: not ready\n", 1, false},
        {"init code 300", "init_hba_lib", R"({"error": {"code": 300, "message": "big"}})",
         "Error: big\n", 44, false},
        // Codes whose low eight bits are zero must not read as success.
        {"init code 256", "init_hba_lib", R"({"status": 256, "message": "x"})", "Error: x\n",
         255, false},
        {"init code -512", "init_hba_lib", R"({"status": -512, "message": "y"})", "Error: y\n",
         255, false},
        {"init malformed", "init_hba_lib", R"({"error": "boom"})",
         "Error: Qorj API invocation failed\n", 255, false},
        {"init throws", "init_hba_lib", R"("throw")", "Error: Qorj API invocation failed\n", 255,
         false},
        {"index fails", "getAllAdaptersIndexString",
         R"({"error": {"code": 4, "message": "enumeration failed"}})",
         "Error: enumeration failed\n", 4, true},
        {"index code 512", "getAllAdaptersIndexString", R"({"status": 512, "message": "z"})",
         "Error: z\n", 255, true},
        {"index null", "getAllAdaptersIndexString", "null",
         "Error: Qorj API invocation failed\n", 255, true},
        {"no index strings", "getAllAdaptersIndexString", R"({"status": 0})",
         "Error: No tessolan adapters found\n", 1, true},
        {"index strings not an array", "getAllAdaptersIndexString",
         R"({"status": 0, "indexStrings": "10:00:00:10:9b:1c:2d:01"})",
         "Error: No tessolan adapters found\n", 1, true},
        {"empty index strings", "getAllAdaptersIndexString",
         R"({"status": 0, "indexStrings": []})", "Error: No tessolan adapters found\n", 1, true},
    };
    for (const StartCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Json::Value fixture = threeAdapters();
        // The test expects the library to answer the named entry point with this response instead
        // of the fixture's usual one.
        fixture["responses"][testCase.entryPoint] = mek::parseJson(testCase.response);
        ToolMachine tool("mek-start", fixture);
        const sim::RunResult result = tool.run({"adapter", "--list"});
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.status, testCase.status);
        const std::vector<std::string> trace = tool.trace();
        ASSERT_FALSE(trace.empty());
        // Checks only the last traced call, so a freed library must be freed last.
        EXPECT_EQ(trace.back() == "free_hba_lib", testCase.freed);
    }
}

}  // namespace
