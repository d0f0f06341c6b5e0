// "boot --update" end to end: one adapter or all, failures, the time limit
// (in the copy of the tool with a short tick) and the component's own command.

#include "MekQorjE2e.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using mek::kBootUsage;
using mek::kReboot;
using mek::kWarning;
using mek::parseJson;
using mek::threeAdapters;
using mek::ToolMachine;

// The three adapters' index strings in fixture order, the second in MAC form; the -a form sends
// these unchanged as indexStr, one adapter after another.
constexpr char kIndex1[] = "10:00:00:10:9b:1c:2d:01";
constexpr char kIndex2[] = "00:10:9b:3e:4f:02";
constexpr char kIndex3[] = "10:00:00:10:9b:1c:2d:03";

// Banner of the -a form, numbered from 1, so updating(2) gives "Updating boot code for adapter
// 2...\n\n"; the single form prints a banner with no number instead.
std::string updating(int adapter)
{
    return "Updating boot code for adapter " + std::to_string(adapter) + "...\n\n";
}

// The trace line for one flash request, file before indexStr; updateCall(kIndex1) gives
// adapterUpdateFlash {"file":"qor_boot_fw","indexStr":"10:00:00:10:9b:1c:2d:01"}, the default file
// being the image each ToolMachine writes.
std::string updateCall(const std::string& indexStr, const std::string& file = "qor_boot_fw")
{
    return "adapterUpdateFlash {\"file\":\"" + file + "\",\"indexStr\":\"" + indexStr + "\"}";
}

// rfind with position 0 tests only for the prefix, so both request lines and "adapterUpdateFlash
// done" lines stay, in trace order, while init, enumeration and free_hba_lib drop out.
std::vector<std::string> updateLines(const std::vector<std::string>& trace)
{
    std::vector<std::string> lines;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.rfind("adapterUpdateFlash", 0) == 0; });
    return lines;
}

// The copy of the tool that waits 3 + 2 ticks of 100 ms.
std::string shortTickTool()
{
    // 3 + 2 ticks of 100 ms give a limit near 500 ms, which the time-limit tests build on: a 250
    // ms call fits, an 800 ms call ends 300 ms into the next wait.
    return MEK_BOOTUPDATE_SHORTTICK_BIN;
}

// Five frames, each ended by a carriage return so it overwrites itself on a terminal; a wait that
// runs to the limit prints all five before kTimedOut.
const std::string kSpinner = "|\r/\r-\r\\\r|\r";
const std::string kTimedOut = "Error: Boot update has timed out, please try later\n";

// The valid forms have exactly two arguments after --update (id then image, or image then -a);
// these have none, one and three, and each exits 2 with the usage.
TEST(MekBootUpdate, WrongArgumentCountsPrintTheUsage)
{
    ToolMachine tool("mek-update-count", threeAdapters());
    const std::vector<std::string> cases[] = {
        {"boot", "--update"},
        {"boot", "--update", "qor_boot_fw"},
        {"boot", "--update", "1", "qor_boot_fw", "-a"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const sim::RunResult result = tool.run(args);
        EXPECT_EQ(result.out,
                  "Error: Incorrect argument count for command \"--update\"\n" + kBootUsage);
        EXPECT_EQ(result.status, 2);
    }
    // The count is checked before any flash, so three bad runs leave no update line.
    EXPECT_TRUE(updateLines(tool.trace()).empty());
}

TEST(MekBootUpdate, AllAdaptersAreUpdatedOneAfterAnother)
{
    ToolMachine tool("mek-update-all", threeAdapters());
    const sim::RunResult result = tool.run({"boot", "--update", "qor_boot_fw", "-a"});
    EXPECT_EQ(result.out, kWarning + updating(1) + updating(2) + updating(3) +
                              "Boot code successfully updated for 3 adapters\n" + kReboot);
    EXPECT_EQ(result.status, 0);
    // Each done line comes before the next request, showing the adapters are flashed strictly one
    // at a time, in index order.
    EXPECT_EQ(updateLines(tool.trace()),
              (std::vector<std::string>{
                  updateCall(kIndex1), "adapterUpdateFlash done " + std::string(kIndex1),
                  updateCall(kIndex2), "adapterUpdateFlash done " + std::string(kIndex2),
                  updateCall(kIndex3), "adapterUpdateFlash done " + std::string(kIndex3)}));
}

TEST(MekBootUpdate, OneFailingAdapterOfThreeIsReportedAndFailsTheRun)
{
    Json::Value fixture = threeAdapters();
    // Index 1 is the second adapter, reported as adapter 2; its "%s" is printed as it stands, not
    // used as a format.
    fixture["adapters"][1]["flash"] =
        parseJson(R"({"mode": "fail", "code": 5, "message": "Flash write error at %s"})");
    ToolMachine tool("mek-update-one-fails", fixture);
    const sim::RunResult result = tool.run({"boot", "--update", "qor_boot_fw", "-a"});
    EXPECT_EQ(result.out, kWarning + updating(1) + updating(2) +
                              "Error: Flash write error at %s\n"
                              "Error: Boot update failed for adapter 2 with error = 5\n" +
                              updating(3) +
                              "Boot code successfully updated for 2 out of 3 adapters\n" + kReboot);
    // One failure makes the run exit 2 even though two adapters were updated and the summary and
    // reboot note still print.
    EXPECT_EQ(result.status, 2);
}

TEST(MekBootUpdate, NoAdapterUpdatedPrintsNoSummary)
{
    Json::Value fixture = threeAdapters();
    fixture["adapters"].resize(2);
    // The test expects this answer to read as "Qorj API invocation failed" with error = -1; with
    // no adapter updated, neither summary nor reboot note appears.
    fixture["adapters"][0]["flash"] = parseJson(R"({"mode": "null"})");
    fixture["adapters"][1]["flash"] =
        parseJson(R"({"mode": "fail", "code": 2, "message": "Adapter busy"})");
    ToolMachine tool("mek-update-none", fixture);
    const sim::RunResult result = tool.run({"boot", "--update", "qor_boot_fw", "-a"});
    EXPECT_EQ(result.out, kWarning + updating(1) +
                              "Error: Qorj API invocation failed\n"
                              "Error: Boot update failed for adapter 1 with error = -1\n" +
                              updating(2) +
                              "Error: Adapter busy\n"
                              "Error: Boot update failed for adapter 2 with error = 2\n");
    EXPECT_EQ(result.status, 2);
}

TEST(MekBootUpdate, OneAdapterIsUpdatedThroughItsWwn)
{
    ToolMachine tool("mek-update-one", threeAdapters());
    // TS1000003 is the third adapter's serial number; the request it makes names the adapter's
    // WWN, not its index string kIndex3.
    const sim::RunResult result = tool.run({"boot", "--update", "TS1000003", "qor_boot_fw"});
    EXPECT_EQ(result.out, kWarning + "Updating boot code...\n\n" +
                              "\nBoot code updated successfully\n" + kReboot);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(updateLines(tool.trace()),
              (std::vector<std::string>{updateCall("20:00:00:10:9b:1c:2d:03"),
                                        "adapterUpdateFlash done 20:00:00:10:9b:1c:2d:03"}));
}

TEST(MekBootUpdate, SingleFormFailuresExitTwo)
{
    Json::Value failing = threeAdapters();
    // A flash failure in the single form prints the library's message, then an error line without
    // an adapter number.
    failing["adapters"][0]["flash"] = parseJson(R"({"mode": "fail", "code": 7, "message": "m"})");
    const struct {
        const char* name;
        Json::Value fixture;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"library failure", failing, {"boot", "--update", "1", "qor_boot_fw"},
         kWarning + "Updating boot code...\n\nError: m\nError: Boot update failed with error = 7\n"},
        {"incorrect id", threeAdapters(), {"boot", "--update", "9", "qor_boot_fw"},
         kWarning + "Error: adapter id \"9\" in command is incorrect\n"},
        // "-a" counts only as the fourth argument; third, it is an id.
        {"-a as id", threeAdapters(), {"boot", "--update", "-a", "qor_boot_fw"},
         kWarning + "Error: adapter id \"-a\" in command is incorrect\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ToolMachine tool("mek-update-single", testCase.fixture);
        const sim::RunResult result = tool.run(testCase.args);
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.status, 2);
    }
}

TEST(MekBootUpdate, ImagePathsLongerThan255CharactersAreRefused)
{
    Json::Value fixture = threeAdapters();
    fixture["adapters"].resize(1);
    ToolMachine tool("mek-update-path", fixture);
    // 255 characters is the longest path allowed; the image sits in the package folder as "pkg/" +
    // longest, yet only the path as given counts against the limit.
    const std::string longest(255, 'i');
    sim::dqorj::writeImage(tool.machine, "pkg/" + longest);

    sim::RunResult result = tool.run({"boot", "--update", longest, "-a"});
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> updates = updateLines(tool.trace());
    // One adapter, so exactly one request and its done line.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates.front(), updateCall(kIndex1, longest));

    // "./" plus 254 characters is 256, one over the limit; the check comes before any adapter is
    // flashed, so the update count stays at the first run's 2.
    result = tool.run({"boot", "--update", "./" + std::string(254, 'i'), "-a"});
    EXPECT_EQ(result.out, kWarning + "Error: image file path is longer than 255 characters\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(updateLines(tool.trace()).size(), 2u);
}

TEST(MekBootUpdate, ComponentCommandLogsEverythingFromThePackageFolder)
{
    ToolMachine tool("mek-update-component", threeAdapters());
    sim::dqorj::installTool(tool.machine);
    // The shell's >> creates the log file but not its folder, so /var/kiv must exist first.
    tool.machine.makeDir("/var/kiv");
    // All three descriptors are appended to one log, so the tool's own output is empty and the
    // whole transcript must land in the log in order.
    const sim::RunResult result = tool.machine.run(
        {"/bin/sh", "-c",
         "./mek_bootupdate boot --update qor_boot_fw -a 1>> /var/kiv/Component.log "
         "2>> /var/kiv/Component.log 3>> /var/kiv/Component.log"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tool.machine.componentLog(),
              kWarning + updating(1) + updating(2) + updating(3) +
                  "Boot code successfully updated for 3 adapters\n" + kReboot);
}

// Two updates at once used to write the same adapter from two processes. The
// second is held off while the first waits inside the library, and the kernel
// gives the lock back when its holder is killed.
TEST(MekBootUpdate, OneUpdateAtATimeOnTheMachine)
{
    const std::string tool = sim::mekBootupdateBinary();
    const std::string all = tool + " boot --update qor_boot_fw -a";
    const std::string running = "Error: another boot code update is running\n";
    const std::string allUpdated = kWarning + updating(1) + updating(2) + updating(3) +
                                   "Boot code successfully updated for 3 adapters\n" + kReboot;
    const struct {
        const char* name;
        std::string first;
        std::string second;
        bool killFirst;
        // The adapter whose update the stand-in holds.
        int held;
        // What the second prints; when empty, what it prints on its own.
        std::string secondOut;
        int firstStatus;
        int secondStatus;
        // Done lines in the trace after both runs: 3 for the first run's -a, 1 for its single
        // form, and in the killed case 3 from the second run alone.
        int updatesDone;
        // A killed holder's update never returns, so it still counts as inside.
        int mostAtOnce;
    } cases[] = {
        {"all, then all", all, all, false, 0, running, 0, 2, 3, 1},
        {"one, then all", tool + " boot --update 1 qor_boot_fw", all, false, 0, running, 0, 2, 1, 1},
        {"all, then one", all, tool + " boot --update TS1000003 qor_boot_fw", false, 0, running, 0, 2, 3, 1},
        // The lock is held from the first adapter to the last.
        {"all at its second adapter, then one", all, tool + " boot --update 1 qor_boot_fw", false, 1, running, 0,
         2, 3, 1},
        {"all, then a listing", all, tool + " adapter --list", false, 0, "", 0, 0, 3, 1},
        {"killed holder, then all", all, all, true, 0, allUpdated, 128 + 9, 0, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value fixture = threeAdapters();
        // c.held is a 0-based fixture index, so 1 makes the first run wait inside adapter 2's
        // update while the second run starts.
        fixture["adapters"][c.held]["flash"] = parseJson(R"({"mode": "hold"})");
        ToolMachine tool("mek-update-overlap", fixture);

        const sim::dqorj::OverlapResult runs =
            sim::dqorj::runOverlapping(tool.machine, c.first, c.second, c.killFirst);
        const std::vector<std::string> trace = tool.trace();

        EXPECT_EQ(runs.first.status, c.firstStatus) << runs.first.out;
        EXPECT_EQ(runs.second.status, c.secondStatus);
        // An empty secondOut is compared with a fresh listing run after both have ended, showing a
        // listing is never held off by the lock.
        EXPECT_EQ(runs.second.out, c.secondOut.empty() ? tool.run({"adapter", "--list"}).out : c.secondOut);
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                                [](const std::string& line) {
                                    return line.rfind("adapterUpdateFlash done ", 0) == 0;
                                }),
                  c.updatesDone);
        // 1 means no two flashes were ever in flight; the killed case reaches 2 because its
        // unfinished request is still counted.
        EXPECT_EQ(sim::dqorj::mostUpdatesAtOnce(trace), c.mostAtOnce);
        // The machine's own lock, which root alone can open.
        struct stat lock {};
        // lstat rather than stat, so a link at the path would not pass as the lock; the mask 07777
        // keeps the setuid, setgid and sticky bits, so the mode must be exactly 0600, owned by uid
        // 0.
        ASSERT_EQ(lstat(tool.machine.hostPath(mek::kUpdateLock).c_str(), &lock), 0);
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_mode & 07777, 0600u);
        EXPECT_EQ(lock.st_uid, 0u);
    }
}

TEST(MekBootUpdateTimeLimit, CallThatNeverReturnsTimesOutAndTheToolStillEnds)
{
    Json::Value fixture = threeAdapters();
    fixture["adapters"][0]["flash"] = parseJson(R"({"mode": "block"})");
    ToolMachine tool("mek-timeout-one", fixture);
    const auto start = std::chrono::steady_clock::now();
    const sim::RunResult result = tool.run({"boot", "--update", "1", "qor_boot_fw"}, shortTickTool());
    // Under 20 s of wall time shows the tool did not wait for the call that never returns.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(result.out, kWarning + "Updating boot code...\n\n" + kSpinner + kTimedOut +
                              "Error: Boot update failed with error = 110\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 2);
    const std::vector<std::string> trace = tool.trace();
    ASSERT_FALSE(trace.empty());
    // Even after a timeout the library is still closed, as the last call.
    EXPECT_EQ(trace.back(), "free_hba_lib");
    EXPECT_EQ(std::count(trace.begin(), trace.end(),
                         "adapterUpdateFlash done 20:00:00:10:9b:1c:2d:01"),
              0);
}

TEST(MekBootUpdateTimeLimit, LateCompletionDuringTheNextWaitDoesNotEndIt)
{
    Json::Value fixture = threeAdapters();
    // Adapter 1 completes 300 ms into adapter 2's wait; adapter 2 never completes.
    fixture["adapters"][0]["flash"] = parseJson(R"({"mode": "sleep", "ms": 800})");
    fixture["adapters"][1]["flash"] = parseJson(R"({"mode": "block"})");
    ToolMachine tool("mek-timeout-late", fixture);
    const sim::RunResult result = tool.run({"boot", "--update", "qor_boot_fw", "-a"}, shortTickTool());
    EXPECT_EQ(result.out, kWarning + updating(1) + kSpinner + kTimedOut +
                              "Error: Boot update failed for adapter 1 with error = 110\n" +
                              updating(2) + kSpinner + kTimedOut +
                              "Error: Boot update failed for adapter 2 with error = 110\n" +
                              updating(3) +
                              "Boot code successfully updated for 1 out of 3 adapters\n" + kReboot);
    EXPECT_EQ(result.status, 2);
    // Adapter 1's done line arrives after adapter 2's request, yet adapter 2 still times out; only
    // adapter 3 counts in the summary, giving 1 out of 3.
    EXPECT_EQ(updateLines(tool.trace()),
              (std::vector<std::string>{updateCall(kIndex1), updateCall(kIndex2),
                                        "adapterUpdateFlash done " + std::string(kIndex1),
                                        updateCall(kIndex3),
                                        "adapterUpdateFlash done " + std::string(kIndex3)}));
}

TEST(MekBootUpdateTimeLimit, SlowCallWithinTheLimitSucceeds)
{
    Json::Value fixture = threeAdapters();
    fixture["adapters"].resize(1);
    fixture["adapters"][0]["flash"] = parseJson(R"({"mode": "sleep", "ms": 250})");
    ToolMachine tool("mek-timeout-slow", fixture);
    const sim::RunResult result = tool.run({"boot", "--update", "qor_boot_fw", "-a"}, shortTickTool());
    const std::string head = kWarning + updating(1);
    const std::string tail = "Boot code successfully updated for 1 adapters\n" + kReboot;
    // Guards the substr calls below against a run whose output is shorter than head and tail
    // together.
    ASSERT_GE(result.out.size(), head.size() + tail.size());
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    const std::string spinner =
        result.out.substr(head.size(), result.out.size() - head.size() - tail.size());
    // 250 ms of a 100 ms tick shows one to three frames depending on timing, so any of the three
    // is accepted.
    EXPECT_TRUE(spinner == "|\r" || spinner == "|\r/\r" || spinner == "|\r/\r-\r") << spinner;
    EXPECT_EQ(result.status, 0);
}

}  // namespace
