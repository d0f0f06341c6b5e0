#include "ComponentLog.h"
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

TEST(ComponentLog, AnUnopenableFileCostsOneMessagePerInsertionEvenWhenSilent)
{
    WorkFolder folder;
    const std::string failure = "ERROR : Unable to write to log file\n";
    std::string noisy;
    for (const char* piece : {"Loading references...", "done.\n", "wide ", "0", " ", "-17", " ",
                              "2147483647", "\n"})
        noisy += piece + failure;
    std::string quiet;
    for (int i = 0; i < 9; ++i)
        quiet += failure;

    // A file that opens but takes no write (ENOSPC) used to lose every line without a word.
    for (const std::string& file : {folder.file("missing/Component.log"), std::string("/dev/full")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(CaptureLogging(false, file), noisy);
        EXPECT_EQ(CaptureLogging(true, file), quiet);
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
