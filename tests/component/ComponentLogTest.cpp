#include "ComponentLog.h"
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using testing_support::ReadFile;
using testing_support::WorkFolder;

namespace {

std::string CaptureLogging(bool silent, const std::string& logFile)
{
    CComponentLog log(logFile);
    log.setSilent(silent);
    testing::internal::CaptureStdout();
    log << "Loading references..." << "done.\n" << L"wide " << 0 << " " << -17 << " " << 2147483647
        << "\n";
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ComponentLog, EchoesEachInsertionAndAppendsItToTheFile)
{
    WorkFolder folder;
    const std::string expected = "Loading references...done.\nwide 0 -17 2147483647\n";
    const std::string file = folder.file("Component.log");
    testing_support::WriteFile(file, "earlier run\n");

    EXPECT_EQ(CaptureLogging(false, file), expected);
    EXPECT_EQ(ReadFile(file), "earlier run\n" + expected);
}

TEST(ComponentLog, SilentWritesTheFileOnly)
{
    WorkFolder folder;
    const std::string file = folder.file("Component.log");
    EXPECT_EQ(CaptureLogging(true, file), "");
    EXPECT_EQ(ReadFile(file), "Loading references...done.\nwide 0 -17 2147483647\n");
}

// The file is opened per insertion, so what a flash tool appends in between
// stays in place.
TEST(ComponentLog, KeepsWhatOthersAppendBetweenInsertions)
{
    WorkFolder folder;
    const std::string file = folder.file("Component.log");
    CComponentLog log(file);
    log.setSilent(true);
    log << "Executing flash engine: x\n";
    std::ofstream(file, std::ios::app) << "tool output\n";
    log << "Flash Engine exit code: " << 0 << "\n";
    EXPECT_EQ(ReadFile(file), "Executing flash engine: x\ntool output\nFlash Engine exit code: 0\n");
}

TEST(ComponentLog, FinishLineCompletesWhatTheLastInsertionLeftOpen)
{
    const struct {
        std::vector<std::string> insertions;
        std::string log;
    } cases[] = {
        {{}, ""},
        {{"Performing discovery...\n"}, "Performing discovery...\n"},
        {{"Generating self-discovery XML..."}, "Generating self-discovery XML...FAILED!\n"},
        {{"Loading references...", "done.\n"}, "Loading references...done.\n"},
        {{"Flash complete ["}, "Flash complete [\n"},
        {{"Loading references...", ""}, "Loading references...FAILED!\n"},
    };
    for (const auto& c : cases) {
        WorkFolder folder;
        const std::string file = folder.file("Component.log");
        CComponentLog log(file);
        log.setSilent(true);
        for (const std::string& text : c.insertions)
            log << text;
        log.finishLine();
        EXPECT_EQ(ReadFile(file), c.log);
    }
}

// A message (the text up to and including its newline) that did not reach the
// file is followed by one failure line, also in a silent run, where that line
// is all the console shows of it. The line used to follow every insertion,
// cutting "Flash complete [" from its number.
TEST(ComponentLog, AnUnwritableFileCostsOneLinePerMessageEvenWhenSilent)
{
    const std::string failure = "ERROR : Unable to write to log file\n";
    const struct {
        const char* name;
        std::function<void(CComponentLog&)> write;
        std::string noisy;
        // Failure lines of a silent run.
        int messages;
    } cases[] = {
        {"a step and a line of values",
         [](CComponentLog& log) {
             log << "Loading references..." << "done.\n" << L"wide " << 0 << " " << -17 << " " << 2147483647
                 << "\n";
         },
         "Loading references...done.\n" + failure + "wide 0 -17 2147483647\n" + failure, 2},
        {"a message of three insertions", [](CComponentLog& log) { log << "Flash complete [" << 7 << "]\n"; },
         "Flash complete [7]\n" + failure, 1},
        {"a message left open at the end", [](CComponentLog& log) { log << "Flash complete [" << 7; },
         "Flash complete [7\n" + failure, 1},
        {"a step that finishLine completes",
         [](CComponentLog& log) {
             log << "Generating self-discovery XML...";
             log.finishLine();
         },
         "Generating self-discovery XML...FAILED!\n" + failure, 1},
        {"an insertion that ends one line and opens the next",
         [](CComponentLog& log) { log << "Performing discovery...\nLoading references..." << "done.\n"; },
         "Performing discovery...\n" + failure + "Loading references...done.\n" + failure, 2},
    };
    WorkFolder folder;
    // A file that opens but takes no write (ENOSPC) used to lose every line without a word.
    for (const std::string& file : {folder.file("missing/Component.log"), std::string("/dev/full")}) {
        for (const auto& c : cases) {
            for (const bool silent : {false, true}) {
                SCOPED_TRACE(file + ", " + c.name + (silent ? ", silent" : ""));
                testing::internal::CaptureStdout();
                {
                    CComponentLog log(file);
                    log.setSilent(silent);
                    c.write(log);
                }
                std::string quiet;
                for (int i = 0; i < c.messages; ++i)
                    quiet += failure;
                EXPECT_EQ(testing::internal::GetCapturedStdout(), silent ? quiet : c.noisy);
            }
        }
    }
    EXPECT_FALSE(testing_support::FileExists(folder.file("missing/Component.log")));
}

// A wide insertion first used to orient stdout to wide characters, after which
// glibc dropped every narrow write; and a wide file stream in the C locale
// threw on the first character above 0x7F. Wide text now reaches both as its
// low bytes.
TEST(ComponentLog, WideTextNeverSilencesNarrowOutputOrAbortsOnNonAscii)
{
    WorkFolder folder;
    const std::string file = folder.file("Component.log");
    const std::string command = std::string(LOG_CONSOLE_PROBE) + " " + file;
    FILE* probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    const std::string console = ReadStream(probe);
    const int status = pclose(probe);

    const std::string expected = "caf\xE9 \xC3\xA9 -\nnarrow\n-42\n";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console, expected);
    EXPECT_EQ(ReadFile(file), expected);
}
