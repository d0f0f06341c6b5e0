// The run sequence with a scripted handler: what matching finds and what the
// flash engine returns are given, the frame's decisions and messages are checked.
#include "ComponentMain.h"
#include "ComponentTestSupport.h"
#include "ComponentTexts.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <sstream>
#include <stdexcept>

using testing_support::FrameUnderTest;
using testing_support::kLoaded;
using testing_support::ReadFile;
using testing_support::WorkFolder;

namespace {

const char kCatalogue[] =
    "<bralto_fchba_reference><devices>"
    "<device><type value=\"FC HBA\"/><device_id value=\"1d2f.2100.1d2f.0101\"/></device>"
    "<device><type value=\"other\"/></device>"
    "</devices></bralto_fchba_reference>";

// Replaces matching, flashing and the report write with scripted behaviour, so the run's decisions
// can be tested without probing adapters. The counters record whether matching and flashing were
// reached.
class ScriptedComponent : public FrameUnderTest {
public:
    using FrameUnderTest::FrameUnderTest;

    // Each scripted action becomes one matched device with one Boot BIOS ROM item carrying that
    // action, so the run's decision depends only on the action words.
    void MatchAdapters() override
    {
        // Counted before any scripted throw, so a test can tell that matching was reached even
        // when it failed.
        ++matchCalls;
        if (failingStep == "match")
            std::rethrow_exception(failure);
        for (const std::wstring& action : actions) {
            DiscoveredDevice device;
            device.device_id = L"1d2f.2100.1d2f.0101";
            FwItem item;
            item.type = L"Boot BIOS ROM";
            item.action = action;
            device.fwItems.push_back(item);
            report.devices.push_back(device);
        }
    }

    int Flash() override
    {
        ++flashCalls;
        // Returned unchanged; the cases below expect it as the run's status after a flash.
        return flashStatus;
    }

    bool WriteDiscoveryXml() override
    {
        if (failingStep == "report")
            std::rethrow_exception(failure);
        // Unless scripted to fail, the frame's own writer runs, so the report file's content is
        // real.
        return FrameUnderTest::WriteDiscoveryXml();
    }

    // The step ("match" or "report") that throws failure.
    std::string failingStep;
    std::exception_ptr failure;
    std::vector<std::wstring> actions;
    int flashStatus = 1;
    int matchCalls = 0;
    int flashCalls = 0;
};

// ParseCommandLine over fwcomponent's argv with these arguments.
int ParseArguments(CBaseCmp& component, std::vector<std::string> args)
{
    // argv[0] is the program name, so the switches start at index 1. The pointers point into args,
    // which lives until ParseCommandLine returns.
    args.insert(args.begin(), "fwcomponent");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return component.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct Outcome {
    std::string log;
    int status;
    int flashCalls;
};

Outcome RunWith(std::vector<std::string> args, int adapterCount, std::vector<std::wstring> actions,
                int flashStatus = 1)
{
    WorkFolder folder;
    testing_support::WriteFile("reference.xml", kCatalogue);
    ScriptedComponent component(folder.file("Component.log"));
    for (int i = 0; i < adapterCount; ++i)
        testing_support::AddAdapter(component, "1d2f2100", "1d2f0101");
    component.actions = std::move(actions);
    component.flashStatus = flashStatus;

    // Every argument set used with RunWith must parse to 1, the result that lets the run go on.
    EXPECT_EQ(ParseArguments(component, std::move(args)), 1);

    testing::internal::CaptureStdout();
    const int status = component.Run();
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string log = ReadFile(folder.file("Component.log"));
    // Everything logged is also echoed to stdout unless /s made the component silent.
    EXPECT_EQ(console, component.silent ? "" : log);
    return {log, status, component.flashCalls};
}

const std::string kFlashing = "Performing flash -- DO NOT INTERRUPT!\n";

}  // namespace

TEST(RunSequence, DecidesBetweenNothingNoticeAndFlash)
{
    // An upgrade anywhere leads to one flash whose return becomes the run's status. Rewrite or
    // downgrade alone give a notice and 3 unless a force switch is given. Force with no matches is
    // an error, still 3. No adapters at all warn and end in 7, even when forced.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int adapters;
        std::vector<std::wstring> actions;
        int flashStatus;
        std::string log;
        int status;
    } cases[] = {
        {"no adapter", {}, 0, {}, 1, kLoaded + "WARNING! : No supported adapters found.\n", 7},
        {"no adapter, forced", {"/f"}, 0, {}, 1, kLoaded + "WARNING! : No supported adapters found.\n", 7},
        {"an upgrade among others", {}, 2, {L"rewrite", L"upgrade", L"downgrade"}, 1,
         kLoaded + kFlashing + "Flash complete [1]\n", 1},
        {"the engine's status is the result", {"/s"}, 1, {L"upgrade"}, -5,
         kLoaded + kFlashing + "Flash complete [-5]\n", -5},
        {"only rewrite and downgrade", {}, 2, {L"rewrite", L"downgrade"}, 1,
         kLoaded + "NOTICE : No operation was done.\n", 3},
        {"action words are case-sensitive", {}, 1, {L"Upgrade"}, 1,
         kLoaded + "NOTICE : No operation was done.\n", 3},
        {"forced rewrite", {"-g"}, 1, {L"rewrite"}, 7, kLoaded + kFlashing + "Flash complete [7]\n", 7},
        {"nothing matched", {}, 1, {}, 1, kLoaded + "NOTICE : No operation was done.\n", 3},
        {"nothing matched, forced", {"/e"}, 1, {}, 1,
         kLoaded + "ERROR! : No supported hardware was found.\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunWith(c.args, c.adapters, c.actions, c.flashStatus);
        EXPECT_EQ(outcome.log, c.log);
        EXPECT_EQ(outcome.status, c.status);
        // Flash must be called once exactly when the flashing banner was logged, and never
        // otherwise.
        EXPECT_EQ(outcome.flashCalls, c.log.find(kFlashing) != std::string::npos ? 1 : 0);
    }
}

TEST(RunSequence, DiscoveryWritesTheReportInsteadOfFlashing)
{
    // With /d and a path, the report is written and the run ends in 3 without flashing, even for a
    // forced upgrade. Adapters that match nothing give an empty devices element.
    const struct {
        const char* name;
        std::vector<std::string> switches;
        std::vector<std::wstring> actions;
        std::string devices;
    } cases[] = {
        {"a forced upgrade", {"/f", "/d"}, {L"upgrade"}, "  <devices>\n    <device>\n"},
        // Adapters that the catalogue does not know still give a report, without devices.
        {"nothing matched", {"/d"}, {}, "  <devices/>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder outside;
        const std::string report = outside.file("report.xml");
        std::vector<std::string> args = c.switches;
        args.push_back(report);
        Outcome outcome = RunWith(args, 1, c.actions);
        EXPECT_EQ(outcome.log, kLoaded + "Generating self-discovery XML...done.\n");
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.flashCalls, 0);
        const std::string written = ReadFile(report);
        EXPECT_NE(written.find("<vexl_rom_discovery version=\"2.0.0.0\">"), std::string::npos);
        // The case's devices text is looked for in the written report.
        EXPECT_NE(written.find(c.devices), std::string::npos) << written;
    }
}

// A report the library cannot save used to be logged as done, and then, as
// failed, to end the run with 3 as if today's report were there.
TEST(RunSequence, AReportThatCannotBeSavedIsLoggedAsFailedAndEndsWithSeven)
{
    const std::string failed = kLoaded + "Generating self-discovery XML...FAILED!\n";
    // A path under a missing folder cannot be opened, while /dev/full opens but refuses every
    // write, so both the open failure and the write failure are covered.
    for (const char* path : {"/nonexistent-folder/report.xml", "/dev/full"}) {
        SCOPED_TRACE(path);
        const Outcome outcome = RunWith({"/d", path}, 1, {L"upgrade"});
        // Then what the XML library said, if anything, each message a line of its own.
        ASSERT_EQ(outcome.log.substr(0, failed.size()), failed);
        // Whatever follows the FAILED line comes from the XML library, each message logged as its
        // own error line.
        std::istringstream messages(outcome.log.substr(failed.size()));
        for (std::string line; std::getline(messages, line);)
            EXPECT_EQ(line.rfind("ERROR! : ", 0), 0u) << line;
        // The log ends in a newline, so no message is left unterminated.
        EXPECT_EQ(outcome.log.back(), '\n');
        EXPECT_EQ(outcome.status, 7);
        EXPECT_EQ(outcome.flashCalls, 0);
    }
}

TEST(RunSequence, AMissingCatalogueEndsTheRunBeforeDiscovery)
{
    WorkFolder folder;
    // No reference.xml is written here, so loading fails first: matching must never be called, and
    // the run ends with 7 after logging the file error.
    ScriptedComponent component(folder.file("Component.log"));
    testing_support::AddAdapter(component, "1d2f2100", "1d2f0101");
    component.log.setSilent(true);
    EXPECT_EQ(component.Run(), 7);
    EXPECT_EQ(ReadFile(folder.file("Component.log")),
              "---------------------------------------------------\nLoading references...FAILED!\n"
              "ERROR! : reference.xml: No such file or directory\n");
    EXPECT_EQ(component.matchCalls, 0);
}

// A failure that stops the run used to end it with 7 and not a word in the log.
TEST(RunSequence, AFailureThatStopsTheRunIsLoggedOnItsOwnLineAndEndsWithSeven)
{
    // bad_alloc is logged as "out of memory" and any other exception by its own message. When the
    // throw comes inside a step, that step's line is first closed with FAILED.
    const std::exception_ptr outOfMemory = std::make_exception_ptr(std::bad_alloc());
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* step;
        std::exception_ptr failure;
        std::string logTail;
    } cases[] = {
        {"out of memory between steps", {}, "match", outOfMemory, "ERROR! : out of memory\n"},
        {"out of memory in a step in progress", {"/d", "report.xml"}, "report", outOfMemory,
         "Generating self-discovery XML...FAILED!\nERROR! : out of memory\n"},
        {"another failure, silent", {"/s"}, "match",
         std::make_exception_ptr(std::runtime_error("catalogue vanished")), "ERROR! : catalogue vanished\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        testing_support::WriteFile("reference.xml", kCatalogue);
        ScriptedComponent component(folder.file("Component.log"));
        testing_support::AddAdapter(component, "1d2f2100", "1d2f0101");
        component.actions = {L"upgrade"};
        component.failingStep = c.step;
        component.failure = c.failure;
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "fwcomponent");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());

        testing::internal::CaptureStdout();
        // RunComponent parses argc and argv itself, and it must catch the step's exception, log it
        // and return 7 instead of letting it escape.
        const int status = RunComponent(component, static_cast<int>(argv.size()), argv.data());
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string log = ReadFile(folder.file("Component.log"));
        EXPECT_EQ(status, 7);
        EXPECT_EQ(log, kLoaded + c.logTail);
        EXPECT_EQ(console, component.silent ? "" : log);
        EXPECT_EQ(component.flashCalls, 0);
        // No report file may be left behind, even when the report step was entered.
        EXPECT_FALSE(testing_support::FileExists("report.xml"));
    }
}

TEST(BaseDiscover, FillsTheReportHeadFromTheFirstCatalogueEntryThenMatches)
{
    WorkFolder folder;
    ScriptedComponent component(folder.file("Component.log"));
    component.log.setSilent(true);
    testing_support::AddAdapter(component, "1d2f2100", "1d2f0101");
    component.report.alt_name = L"stale";
    component.report.version = L"stale";
    component.report.takes_effect = L"stale";

    // With an empty catalogue, Discover leaves type empty and still calls MatchAdapters once.
    EXPECT_TRUE(component.Discover());
    EXPECT_EQ(component.report.type, L"");
    EXPECT_EQ(component.matchCalls, 1);

    // Devices are placed directly in the loaded catalogue, and only the first one's type reaches
    // the report head; the stale alt_name, version and takes_effect are cleared.
    component.catalog.devices.resize(2);
    component.catalog.devices[0].type = L"FC HBA";
    component.catalog.devices[1].type = L"other";
    EXPECT_TRUE(component.Discover());
    EXPECT_EQ(component.report.type, L"FC HBA");
    EXPECT_EQ(component.report.alt_name, L"");
    EXPECT_EQ(component.report.version, L"");
    EXPECT_EQ(component.report.takes_effect, L"");
    EXPECT_EQ(component.matchCalls, 2);
    // Discover itself writes nothing to the log.
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "");
}

TEST(ParseCommandLine, SetsTheFlagsAndThePath)
{
    const std::string& usage = testing_support::kUsage;
    // Result 1 continues, 2 follows /h, and 0 is /d with no path after it; both 2 and 0 print the
    // usage. Switches must be exactly / or - plus a lower-case letter, so /S, /sx, s, an empty
    // argument and /d/x are ignored. /f, /e and /g all set force. /d takes the next argument,
    // whatever it is, and the last /d wins. Parsing stops at /h, so a /d after it is not read.
    const struct {
        std::vector<std::string> args;
        int result;
        bool silent, discovery, force;
        std::string xmlPath;
        bool usage;
    } cases[] = {
        {{}, 1, false, false, false, "", false},
        {{"/s"}, 1, true, false, false, "", false},
        {{"-s", "-s"}, 1, true, false, false, "", false},
        {{"/f"}, 1, false, false, true, "", false},
        {{"-f"}, 1, false, false, true, "", false},
        {{"/e"}, 1, false, false, true, "", false},
        {{"-e"}, 1, false, false, true, "", false},
        {{"/g"}, 1, false, false, true, "", false},
        {{"-g"}, 1, false, false, true, "", false},
        {{"/S", "/F", "-S", "/sx", "s", "", "/d/x"}, 1, false, false, false, "", false},
        {{"/d", "out.xml"}, 1, false, true, false, "out.xml", false},
        {{"-d", "/s"}, 1, false, true, false, "/s", false},
        {{"/d", "a.xml", "/s", "/d", "b.xml"}, 1, true, true, false, "b.xml", false},
        {{"/h"}, 2, false, false, false, "", true},
        {{"/s", "-h", "/d"}, 2, true, false, false, "", true},
        {{"/d", "out.xml", "/h"}, 2, false, true, false, "out.xml", true},
        {{"/d"}, 0, false, true, false, "", true},
        {{"/f", "-d"}, 0, false, true, true, "", true},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        WorkFolder folder;
        FrameUnderTest component(folder.file("Component.log"));

        testing::internal::CaptureStdout();
        const int result = ParseArguments(component, c.args);
        // A probe written after parsing shows that the silent flag has reached the log: stdout
        // gets it only when not silent, while the file always gets it and nothing else.
        component.log << "probe\n";
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(component.silent, c.silent);
        EXPECT_EQ(component.discovery, c.discovery);
        EXPECT_EQ(component.force, c.force);
        EXPECT_EQ(component.xmlPath, c.xmlPath);
        // The usage text goes to stdout ahead of the probe, even when silent.
        EXPECT_EQ(console, (c.usage ? usage : "") + (c.silent ? "" : "probe\n"));
        EXPECT_EQ(ReadFile(folder.file("Component.log")), "probe\n");
    }
}
