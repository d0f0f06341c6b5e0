// The Tessolan handler: matching and version reading in-process, the flash
// command through the real shell with scripted stand-ins for the tool.
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using testing_support::ReadFile;
using testing_support::TessolanUnderTest;
using testing_support::WorkFolder;

using testing_support::CatalogueEntry;

TEST(TessolanNormalizeVersion, TakesTheLastFourPartNumberWhole)
{
    const struct {
        std::wstring installed;
        std::wstring normalised;
    } cases[] = {
        {L"3.2.1.0", L"3.2.1.0"},
        {L"BIOS 3.2.1.0 (build 12)", L"3.2.1.0"},
        // The first part used to lose all but its last digit (2.3.4.5).
        {L"12.3.4.5", L"12.3.4.5"},
        {L"v10.20.30.40", L"10.20.30.40"},
        {L"boot 1.0.0.0, now 123.45.6.7 rc", L"123.45.6.7"},
        {L"3.2.1.0\nbuild 7\n", L"3.2.1.0"},
        {L"3.2.1.0.beta", L"3.2.1.0"},
        {L"3.2", L"3.2"},
        {L"3.2.1", L"3.2.1"},
        {L"", L""},
    };
    WorkFolder folder;
    // The component needs a log path even though only NormalizeVersion's return value is checked
    // here.
    TessolanUnderTest component(folder.file("Component.log"));
    for (const auto& c : cases)
        EXPECT_EQ(component.NormalizeVersion(c.installed), c.normalised) << ToNarrow(c.installed);
}

// Adapters are added from raw ID halves, and the catalogue holds dotted keys in mixed case.
// Matching is expected to join "1d2f2100" and "1d2f0101" into 1d2f.2100.1d2f.0101 and to find
// "1D2F.2200..." regardless of case. The report keeps the adapter's lower-case form of the key.
TEST(TessolanMatchAdapters, RecordsOneBootItemPerKnownAdapterInAdapterOrder)
{
    WorkFolder folder;
    TessolanUnderTest component(folder.file("Component.log"));
    // The arguments are key, model, boot BIOS version and duration: each matched item shows the
    // third as its BIOS version and the fourth as its duration.
    component.catalog.devices = {
        CatalogueEntry(L"1d2f.2100.1d2f.0101", L"QF2100", L"3.2.1.0", L"120"),
        CatalogueEntry(L"1D2F.2200.1D2F.0102", L"QF2200", L"3.2.1.0", L"180"),
        CatalogueEntry(L"1d2f.3200.1d2f.0201", L"QF3200", L"4.0.0.7", L"240"),
    };
    testing_support::AddAdapter(component, "1d2f2100", "1d2f0101", "3.2.0.0");
    // No catalogue key matches this adapter, so it gets no device in the report: only four of the
    // five adapters appear below.
    testing_support::AddAdapter(component, "1077abcd", "10770001", "1.0.0.0");
    testing_support::AddAdapter(component, "1d2f2200", "1d2f0102", "BIOS 3.2.1.0 (build 12)");
    // Read as 2.0.0.0 this used to be an upgrade.
    testing_support::AddAdapter(component, "1d2f3200", "1d2f0201", "12.0.0.0");
    testing_support::AddAdapter(component, "1d2f2100", "1d2f0101", "3.2");

    component.MatchAdapters();

    // Builds the single "Boot BIOS ROM" item that each matched device carries. Only the BIOS
    // version, installed version, action and duration vary, and the last field is always "no".
    const auto bootItem = [](const wchar_t* bios, const wchar_t* installed, const wchar_t* action,
                             const wchar_t* duration) {
        return std::vector<testing_support::ItemSummary>{{L"Boot BIOS ROM", bios, installed, action, duration, L"no"}};
    };
    testing_support::ExpectDevices(
        component.report,
        {
            {L"1d2f.2100.1d2f.0101", L"QF2100", bootItem(L"3.2.1.0", L"3.2.0.0", L"upgrade", L"120")},
            {L"1d2f.2200.1d2f.0102", L"QF2200", bootItem(L"3.2.1.0", L"3.2.1.0", L"rewrite", L"180")},
            {L"1d2f.3200.1d2f.0201", L"QF3200", bootItem(L"4.0.0.7", L"12.0.0.0", L"downgrade", L"240")},
            {L"1d2f.2100.1d2f.0101", L"QF2100", bootItem(L"3.2.1.0", L"3.2", L"upgrade", L"120")},
        });
    EXPECT_EQ(component.EvaluateActions(), 1);
    // Matching logs nothing, not even for the adapter it passes over.
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "");
}

namespace {

// Flash is expected to write this line first to both the console and the log, with the tool's
// arguments fixed whatever the catalogue holds.
const std::string kExecuting = "Executing flash engine: ./mek_bootupdate boot --update qor_boot_fw -a\n";

struct FlashOutcome {
    std::string log;
    int result;
};

// Runs Flash in a package folder holding tool as ./mek_bootupdate (none when empty).
FlashOutcome FlashWith(const std::optional<std::string>& tool, mode_t mode = 0644)
{
    WorkFolder folder;
    if (tool) {
        // The tool is written under its relative name because Flash calls it as ./mek_bootupdate.
        testing_support::WriteFile("mek_bootupdate", *tool);
        // The default mode 0644 leaves the tool without execute bits, so Flash has to make it
        // runnable itself. The check below confirms this.
        chmod("mek_bootupdate", mode);
    }
    TessolanUnderTest component(folder.file("Component.log"));
    // Stdout is captured so that what Flash prints can be compared with what reaches the log file.
    testing::internal::CaptureStdout();
    const int result = component.Flash();
    const std::string console = testing::internal::GetCapturedStdout();
    FlashOutcome outcome{ReadFile(folder.file("Component.log")), result};
    // The tool's own output goes to the log file only.
    EXPECT_EQ(console, kExecuting + outcome.log.substr(outcome.log.rfind("Flash Engine exit code: ")));
    // The owner-execute check applies only when a tool file was written.
    if (tool)
        testing_support::ExpectOwnerExecutable("mek_bootupdate");
    return outcome;
}

}  // namespace

TEST(TessolanFlash, AppendsTheToolsOutputOnAllThreeDescriptorsToTheLog)
{
    // The script writes to stdout, stderr and descriptor 3. All three are expected in the log in
    // the order they were written, between the executing line and the exit-code line.
    const FlashOutcome outcome = FlashWith(
        "#!/bin/sh\necho \"args: $*\"\necho to stderr >&2\necho to descriptor 3 >&3\nexit 0\n", 0777);
    EXPECT_EQ(outcome.log, kExecuting +
                               "args: boot --update qor_boot_fw -a\n"
                               "to stderr\n"
                               "to descriptor 3\n"
                               "Flash Engine exit code: 0\n");
    // Exit status 0 from the tool maps to a return value of 1.
    EXPECT_EQ(outcome.result, 1);
}

// Only status 0 gives 1; every other status gives 7. The last log line carries the status the
// shell reports: 128 plus the signal number when a process is killed (130 for SIGINT, 137 for
// SIGKILL), and 127 when there is no tool file.
TEST(TessolanFlash, MapsTheToolsStatusToOneOrSeven)
{
    const struct {
        const char* name;
        std::optional<std::string> tool;
        int code;
        int result;
    } cases[] = {
        {"success", "#!/bin/sh\nexit 0\n", 0, 1},
        {"no Tessolan adapter", "#!/bin/sh\nexit 1\n", 1, 7},
        {"an adapter's update failed", "#!/bin/sh\nexit 2\n", 2, 7},
        {"library error code", "#!/bin/sh\nexit 255\n", 255, 7},
        // An interrupt that ends the shell during the write used to count as success.
        {"shell interrupted", "#!/bin/sh\nkill -INT \"$PPID\"\n", 128 + 2, 7},
        {"tool killed", "#!/bin/sh\nkill -KILL $$\n", 128 + 9, 7},
        {"tool missing", std::nullopt, 127, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlashOutcome outcome = FlashWith(c.tool);
        // rfind with a start position of 0 is a starts-with test.
        EXPECT_EQ(outcome.log.rfind(kExecuting, 0), 0u) << outcome.log;
        const std::string last = "Flash Engine exit code: " + std::to_string(c.code) + "\n";
        // This assertion guards the substr below against a log shorter than the expected last
        // line.
        ASSERT_GE(outcome.log.size(), last.size());
        EXPECT_EQ(outcome.log.substr(outcome.log.size() - last.size()), last) << outcome.log;
        EXPECT_EQ(outcome.result, c.result);
    }
}

// Code 127 (no shell could start) and 255 (system() failed) are failures even
// though the tool itself would succeed.
TEST(TessolanFlash, WithoutAShellTheFlashFails)
{
    for (const auto& c : testing_support::kShellFailureCases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        testing_support::WriteFile("mek_bootupdate", "#!/bin/sh\nexit 0\n");
        TessolanUnderTest component(folder.file("Component.log"));
        component.log.setSilent(true);
        // With the shell unavailable in the way given by c.failure, the tool never runs, so Flash
        // must return 7 even though the script exits 0.
        EXPECT_EQ(testing_support::RunWithoutShell(c.failure, [&] { return component.Flash(); }), 7);
        // Only the executing line and the shell's failure code reach the log, with no tool output
        // in between.
        EXPECT_EQ(ReadFile(folder.file("Component.log")),
                  kExecuting + "Flash Engine exit code: " + std::to_string(c.code) + "\n");
    }
}

// The release is expected to be read as three leading dot-separated numbers. Leading zeros are
// ignored ("2.06.032" gives 6 and 32), and text after the third number is ignored. The numbers are
// compared in order against 2.6.32, so 2.7.0 and 3.0.0 pass despite a minor below 32. A release
// with fewer than three numbers, or one not starting with a digit, is logged as badly formatted
// and rejected.
TEST(TessolanKernelCheck, AcceptsReleasesFrom2_6_32On)
{
    const std::string badFormat = " is not in a proper format.\n";
    const struct {
        std::wstring release;
        bool accepted;
        std::string log;
    } cases[] = {
        {L"2.6.32", true, "Kernel : 2  major : 6  minor : 32\n"},
        {L"2.6.31", false, "Kernel : 2  major : 6  minor : 31\n"},
        {L"2.7.0", true, "Kernel : 2  major : 7  minor : 0\n"},
        {L"3.0.0", true, "Kernel : 3  major : 0  minor : 0\n"},
        {L"1.9.99", false, "Kernel : 1  major : 9  minor : 99\n"},
        {L"2.6.32-754.el6.x86_64", true, "Kernel : 2  major : 6  minor : 32\n"},
        {L"6.1.0-18-amd64", true, "Kernel : 6  major : 1  minor : 0\n"},
        {L"2.06.032", true, "Kernel : 2  major : 6  minor : 32\n"},
        // Numbers too large for 32 bits count as the largest one.
        {L"2.6.99999999999", true, "Kernel : 2  major : 6  minor : 4294967295\n"},
        {L"2.4294967296.0", true, "Kernel : 2  major : 4294967295  minor : 0\n"},
        {L"5.10", false, "uname -r: 5.10" + badFormat},
        {L"linux-2.6.32", false, "uname -r: linux-2.6.32" + badFormat},
        {L"", false, "uname -r: " + badFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToNarrow(c.release));
        WorkFolder folder;
        // Each case gets a fresh folder, so its log holds only that case's single line.
        TessolanUnderTest component(folder.file("Component.log"));
        component.log.setSilent(true);
        EXPECT_EQ(component.CheckKernelRelease(c.release), c.accepted);
        EXPECT_EQ(ReadFile(folder.file("Component.log")), c.log);
    }
}

TEST(TessolanKernelCheck, ReadsTheRunningKernel)
{
    WorkFolder folder;
    TessolanUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);
    // Any kernel that runs these tests is newer than 2.6.32.
    EXPECT_TRUE(component.CheckKernelVersion());
    EXPECT_EQ(ReadFile(folder.file("Component.log")).rfind("Kernel : ", 0), 0u);
}
