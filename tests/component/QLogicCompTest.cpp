// The QLogic handler: version reading, the two-stage lookup and matching
// in-process; the flash command through the real shell with the stand-in tool.
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"
#include "FlashTools.h"
#include "vendors/QLogicComp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using testing_support::ReadFile;
using testing_support::ScopedVariable;
using testing_support::WorkFolder;

namespace {

using QLogicUnderTest = testing_support::UnderTest<QLogicComp::CComponent>;

// Builds a catalogue entry whose boot BIOS version defaults to 2.10. The fixed 300 reappears as
// the fifth field of every expected boot item below.
ReferenceDevice Entry(const wchar_t* key, const wchar_t* model, const wchar_t* bios = L"2.10")
{
    return testing_support::CatalogueEntry(key, model, bios, L"300");
}

}  // namespace

// The cut at the first blank happens before the "v." removal, so "BIOS v.2.10" keeps only "BIOS"
// and " 3.00" becomes empty. Only the first "v." is removed, wherever it stands, so "2.10v.3v.4"
// gives "2.103v.4". A "v" without a dot stays.
TEST(QLogicNormalizeVersion, CutsAtTheFirstBlankThenDropsTheFirstVDot)
{
    const struct {
        std::wstring installed;
        std::wstring normalised;
    } cases[] = {
        {L"1.26 (build 4)", L"1.26"},
        {L"v.2.10", L"2.10"},
        {L"v.2.02 (x86)", L"2.02"},
        {L"v2.10", L"v2.10"},
        {L"BIOS v.2.10", L"BIOS"},
        {L"2.10v.3v.4", L"2.103v.4"},
        {L"3.00", L"3.00"},
        {L" 3.00", L""},
        {L"v.", L""},
        {L"v", L"v"},
        {L"", L""},
    };
    WorkFolder folder;
    QLogicUnderTest component(folder.file("Component.log"));
    for (const auto& c : cases)
        EXPECT_EQ(component.NormalizeVersion(c.installed), c.normalised) << ToNarrow(c.installed);
}

TEST(QLogicFindReference, ExactMatchFirstThenTheFirstEntryContainingTheKey)
{
    WorkFolder folder;
    QLogicUnderTest component(folder.file("Component.log"));
    // Entry 1 differs from the first query only in case, and entries 2 and 3 share one key. The
    // table therefore shows both a case-insensitive exact stage and that the first of duplicates
    // wins.
    component.catalog.devices = {
        Entry(L"1077.2532.1077.015d", L"QLE2560"),
        Entry(L"1A2B.3C4D.1A2B.5E6F", L"first with 1a2b.3c4d"),
        Entry(L"1a2b.3c4d.1a2b.0001", L"second with 1a2b.3c4d"),
        Entry(L"1a2b.3c4d.1a2b.0001", L"exact duplicate"),
    };
    // A key that is only part of a device_id, such as "1a2b.3c4d", falls to the substring stage,
    // which takes the first entry containing it regardless of case. A key longer than every
    // device_id finds nothing in either stage.
    const struct {
        std::wstring key;
        int index;
    } cases[] = {
        {L"1a2b.3c4d.1a2b.5e6f", 1},
        // The exact stage wins over an earlier entry that merely contains the key.
        {L"1a2b.3c4d.1a2b.0001", 2},
        {L"1a2b.3c4d", 1},
        {L"3C4D.1A2B.0001", 2},
        {L"1077.015D", 0},
        {L"1a2b.ffff", -1},
        {L"1a2b.3c4d.1a2b.5e6f.0", -1},
        // Every device_id contains the empty key; it used to give entry 0.
        {L"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(component.FindReference(c.key), c.index) << ToNarrow(c.key);
}

TEST(QLogicFindReference, AnEmptyKeyStillFindsAnEntryWithAnEmptyDeviceIdExactly)
{
    WorkFolder folder;
    QLogicUnderTest component(folder.file("Component.log"));
    component.catalog.devices = {Entry(L"1077.2532.1077.015d", L"QLE2560"), Entry(L"", L"no id")};
    // The exact stage still runs for an empty key, so an entry whose device_id is empty is found
    // at index 1. The substring stage gives no match for the empty key.
    EXPECT_EQ(component.FindReference(L""), 1);
}

// Adapters whose key finds no entry are left out of the report, so six adapters give four devices
// in adapter order. Each device reports the catalogue entry's device_id and model, with one boot
// item comparing the catalogue BIOS against the installed one.
TEST(QLogicMatchAdapters, ReportsTheCatalogueIdAndOneBootItemPerKnownAdapter)
{
    WorkFolder folder;
    QLogicUnderTest component(folder.file("Component.log"));
    component.catalog.devices = {
        Entry(L"1077.2532.1077.015D", L"QLE2562", L"2.10"),
        Entry(L"1077.2031.1077.0241", L"QLE2672", L"3.28"),
    };
    // The installed "v.2.02 (x86)" is normalised to 2.02 before it is compared with the
    // catalogue's 2.10, which gives upgrade.
    testing_support::AddAdapter(component, "10772532", "1077015d", "v.2.02 (x86)");
    testing_support::AddAdapter(component, "10772031", "10770241", "3.28");
    // Neither PCI text: the empty key matches nothing.
    testing_support::AddAdapter(component, "N/A", "n/a", "1.00");
    // Its key, 1077.abcd.1077.0001, is contained in no entry, so this adapter is skipped.
    testing_support::AddAdapter(component, "1077abcd", "10770001", "1.00");
    // Only the device pair: found by the substring stage.
    testing_support::AddAdapter(component, "10772031", "N/A", "3.30 (beta)");
    testing_support::AddAdapter(component, "10772532", "1077015d", "2.10");

    component.MatchAdapters();

    const auto bootItem = [](const wchar_t* bios, const wchar_t* installed, const wchar_t* action) {
        return std::vector<testing_support::ItemSummary>{{L"Boot BIOS ROM", bios, installed, action, L"300", L"no"}};
    };
    testing_support::ExpectDevices(
        component.report,
        {
            {L"1077.2532.1077.015D", L"QLE2562", bootItem(L"2.10", L"2.02", L"upgrade")},
            {L"1077.2031.1077.0241", L"QLE2672", bootItem(L"3.28", L"3.28", L"rewrite")},
            {L"1077.2031.1077.0241", L"QLE2672", bootItem(L"3.28", L"3.30", L"downgrade")},
            {L"1077.2532.1077.015D", L"QLE2562", bootItem(L"2.10", L"2.10", L"rewrite")},
        });
    // An empty log means matching wrote nothing, even for the adapters it skipped.
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "");
}

namespace {

// Collects what one Flash call leaves behind: its status, the component log, what it printed to
// the console, and the argument lines the tool recorded.
struct FlashRun {
    int result;
    std::string log;
    std::string console;
    std::string calls;
};

// Runs Flash in a package folder holding the stand-in tool as
// ./vexlqlafwupdate, not yet executable (none when installTool is false).
FlashRun RunFlash(bool silent, bool force, bool installTool = true)
{
    WorkFolder folder;
    if (installTool) {
        std::filesystem::copy_file(simflash::toolScript(), "vexlqlafwupdate");
        // Mode 0644 leaves the copy without execute rights, so a successful run depends on Flash
        // making it executable, which the check after the run confirms.
        chmod("vexlqlafwupdate", 0644);
    }
    // The tool appends its arguments to the file this variable names. The setting lasts only as
    // long as the ScopedVariable.
    const ScopedVariable record("SIMFLASH_RECORD", folder.file("calls"));
    QLogicUnderTest component(folder.file("Component.log"));
    component.silent = silent;
    component.log.setSilent(silent);
    component.force = force;
    // Standard output is captured around Flash alone, so console holds only what Flash printed.
    testing::internal::CaptureStdout();
    FlashRun run;
    run.result = component.Flash();
    run.console = testing::internal::GetCapturedStdout();
    run.log = ReadFile(folder.file("Component.log"));
    run.calls = ReadFile(folder.file("calls"));
    if (installTool)
        testing_support::ExpectOwnerExecutable("vexlqlafwupdate");
    return run;
}

}  // namespace

// The tool's own output goes only to the log, between the line naming the command and the
// exit-code line. The console gets those two lines unless silent is set. When both flags are set,
// /s comes before /f.
TEST(QLogicFlash, PassesSilentAndForceAndAppendsTheToolsOutputToTheLog)
{
    const std::string toolOutput = simflash::kToolOutput;
    const struct {
        bool silent;
        bool force;
        std::string command;
        std::string arguments;
    } cases[] = {
        {false, false, "./vexlqlafwupdate", ""},
        {true, false, "./vexlqlafwupdate /s", " [/s]"},
        {false, true, "./vexlqlafwupdate /f", " [/f]"},
        {true, true, "./vexlqlafwupdate /s /f", " [/s] [/f]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const FlashRun run = RunFlash(c.silent, c.force);
        const std::string executing = "Executing flash engine: " + c.command + "\n";
        const std::string exitCode = "Flash Engine exit code: 0\n";
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.log, executing + toolOutput + exitCode);
        EXPECT_EQ(run.console, c.silent ? "" : executing + exitCode);
        EXPECT_EQ(run.calls, "./vexlqlafwupdate" + c.arguments + "\n");
    }
}

TEST(QLogicFlash, MapsTheToolsExitCodeToTheComponentsStatus)
{
    const struct {
        int code;
        int status;
    } cases[] = {
        {0, 1},   {1, 3},   {2, 7},   {3, 7},   {4, 7},   {5, 7},   {6, 7},   {7, 7},
        {8, 7},   {9, 7},   {10, 7},  {11, 11}, {12, 12}, {13, 13}, {14, 7},  {15, 15},
        {16, 7},  {17, 7},  {18, 18}, {100, 100}, {255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QLogicComp::ExitStatusForToolCode(c.code), c.status);
    }
    // Through the shell: the code reaches the log and the mapping.
    for (const int code : {0, 1, 2, 11, 15, 17, 18}) {
        SCOPED_TRACE(code);
        const ScopedVariable status("SIMFLASH_STATUS", std::to_string(code));
        const FlashRun run = RunFlash(false, false);
        EXPECT_EQ(run.result, QLogicComp::ExitStatusForToolCode(code));
        const std::string last = "Flash Engine exit code: " + std::to_string(code) + "\n";
        EXPECT_EQ(run.log.substr(run.log.size() - last.size()), last);
    }
}

// A shell ended by SIGKILL shows as 137, and a missing tool as 127. Both reach the log and come
// back as the status unchanged, never as 1.
TEST(QLogicFlash, AKilledOrMissingToolIsNeverSuccess)
{
    {
        SCOPED_TRACE("shell killed");
        // The tool kills the shell that runs it: a shell ended by a signal
        // used to read as exit code 0, a success.
        const ScopedVariable signal("SIMFLASH_SIGNAL", "KILL");
        const FlashRun run = RunFlash(false, false);
        EXPECT_NE(run.log.find("Flash Engine exit code: 137\n"), std::string::npos) << run.log;
        EXPECT_EQ(run.result, 137);
    }
    {
        SCOPED_TRACE("missing");
        const FlashRun run = RunFlash(false, false, false);
        EXPECT_NE(run.log.find("Flash Engine exit code: 127\n"), std::string::npos) << run.log;
        EXPECT_EQ(run.result, 127);
    }
}

// No shell, no tool run: the code (127 when no shell could start, 255 when
// system() failed) passes through as a failure, never as success.
TEST(QLogicFlash, WithoutAShellTheCodePassesThrough)
{
    // Each case makes the shell fail in its own way. Flash must return that case's code and still
    // end its log with the same code.
    for (const auto& c : testing_support::kShellFailureCases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        std::filesystem::copy_file(simflash::toolScript(), "vexlqlafwupdate");
        const ScopedVariable record("SIMFLASH_RECORD", folder.file("calls"));
        QLogicUnderTest component(folder.file("Component.log"));
        component.log.setSilent(true);
        EXPECT_EQ(testing_support::RunWithoutShell(c.failure, [&] { return component.Flash(); }), c.code);
        const std::string log = ReadFile(folder.file("Component.log"));
        const std::string last = "Flash Engine exit code: " + std::to_string(c.code) + "\n";
        // Guards the substr call below, which would throw if the log were shorter than the
        // expected last line.
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last);
    }
}
