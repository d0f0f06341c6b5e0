// The Emulex handler: inventory lines into devices in-process; the kit's
// preparation, discovery and flash command through the real shell with the
// stand-in kit.
#include "ComponentTestSupport.h"
#include "FlashTools.h"
#include "WalkMode.h"
#include "vendors/EmulexComp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

using simflash::inventoryLine;
using testing_support::ExpectDevices;
using testing_support::ReadFile;
using testing_support::ScopedVariable;
using testing_support::WorkFolder;

namespace {

using EmulexUnderTest = testing_support::UnderTest<EmulexComp::CComponent>;

ReferenceDevice Entry(const wchar_t* key, const wchar_t* model, const wchar_t* firmware, const wchar_t* bios,
                      int biosKind = 2)
{
    ReferenceDevice device = testing_support::CatalogueEntry(key, model, bios, L"600");
    device.firmware = firmware;
    device.biosKind = biosKind;
    return device;
}

const std::vector<ReferenceDevice> kCatalogue = {
    Entry(L"10df.f100.10df.f100", L"LPe12002", L"2.01a12", L"5.03a0"),
    Entry(L"10df.e200.10df.e282", L"LPe16002", L"1.1.43.3", L"11.0.243.0"),
    Entry(L"10df.0720.10df.e72a", L"OCe14102", L"10.2.370.15", L"10.2.370.15"),
    Entry(L"10df.fe00.10df.fe00", L"LPe11002", L"2820", L"2.82"),
    Entry(L"10df.f180.10df.f180", L"LPe1150 firmware only", L"2.82", L"", 0),
    Entry(L"0002.0a01.0003.0004", L"padded ids", L"1.0", L"1.0"),
};

}  // namespace

TEST(EmulexPadHex4, PutsZerosInFrontUpToFourCharacters)
{
    const struct {
        const char* id;
        const char* padded;
    } cases[] = {{"2", "0002"}, {"a1", "00a1"}, {"F1A", "0F1A"}, {"F1A0", "F1A0"}, {"abcde", "abcde"}, {"", "0000"}};
    for (const auto& c : cases)
        EXPECT_EQ(EmulexComp::CComponent::PadHex4(c.id), c.padded) << c.id;
}

TEST(EmulexNormalizeVersion, CutsAtTheFirstBlank)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    EXPECT_EQ(component.NormalizeVersion(L"2.01a12 (x86)"), L"2.01a12");
    EXPECT_EQ(component.NormalizeVersion(L"v.2.01"), L"v.2.01");
    EXPECT_EQ(component.NormalizeVersion(L" 2.01"), L"");
    EXPECT_EQ(component.NormalizeVersion(L""), L"");
}

TEST(EmulexInventory, TurnsEachKnownAdapterLineIntoADevice)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.catalog.devices = kCatalogue;
    const std::string inventory =
        "Emulex elxflash standalone, version 10.2.370.15\n"
        "HBA listing:\n"
        // Any other adapter loses two characters of both versions.
        + inventoryLine("LPe12002-M8, 8Gb", "F100", "10DF", "F100", "10DF", "US2.01a11", "UU5.03a0") +
        // LPe1600x: firmware whole against 1.1.40.0; boot code loses two.
        inventoryLine("LPe16002-M6", "e200", "10df", "e282", "10df", "1.1.43.3", "UB11.0.243.0") +
        // OCe keeps both whole.
        inventoryLine("OCe14102-UM", "0720", "10df", "e72a", "10df", "10.2.370.15", "10.2.370.15") +
        // A catalogue firmware without "." compares the installed one without them: 2820 against 2820.
        inventoryLine("LPe11002", "fe00", "10df", "fe00", "10df", "ZS2.82.0", "ZB2.82") +
        // biosKind 0: the firmware item alone.
        inventoryLine("LPe1150", "f180", "10df", "f180", "10df", "BS2.80", "BB1.70") +
        // Short ids are padded; a one-character version loses everything.
        inventoryLine("padded", "a01", "2", "4", "3", "x", "y") +
        // No catalogue entry.
        inventoryLine("LPe32002", "e300", "10df", "e300", "10df", "12.0.193.14", "12.0.193.14") +
        // Malformed: an id of five characters, a missing field, fields out of order.
        inventoryLine("LPe12002", "F1000", "10DF", "F100", "10DF", "US2.01a11", "UU5.03a0") +
        "HBA=LPe12002, PCI ID=F100, VID=10DF, SSID=F100, SVID=10DF, Boot Code=UU5.03a0\n"
        "PCI ID=F100, HBA=LPe12002, VID=10DF, SSID=F100, SVID=10DF, Firmware=US2.01a11, Boot Code=UU5.03a0\n"
        "\n"
        "Done.";

    component.ReadInventory(inventory);

    ExpectDevices(component.report,
                  {
                      {L"10DF.F100.10DF.F100", L"LPe12002",
                       {{L"Firmware", L"2.01a12", L"2.01a11", L"upgrade", L"600", L"no"},
                        {L"Boot BIOS ROM", L"5.03a0", L"5.03a0", L"rewrite", L"600", L""}}},
                      {L"10df.e200.10df.e282", L"LPe16002",
                       {{L"Firmware", L"1.1.40.0", L"1.1.43.3", L"downgrade", L"600", L"no"},
                        {L"Boot BIOS ROM", L"11.0.243.0", L"11.0.243.0", L"rewrite", L"600", L""}}},
                      {L"10df.0720.10df.e72a", L"OCe14102",
                       {{L"Firmware", L"10.2.370.15", L"10.2.370.15", L"rewrite", L"600", L"no"},
                        {L"Boot BIOS ROM", L"10.2.370.15", L"10.2.370.15", L"rewrite", L"600", L""}}},
                      {L"10df.fe00.10df.fe00", L"LPe11002",
                       {{L"Firmware", L"2820", L"2820", L"rewrite", L"600", L"no"},
                        {L"Boot BIOS ROM", L"2.82", L"2.82", L"rewrite", L"600", L""}}},
                      {L"10df.f180.10df.f180", L"LPe1150 firmware only",
                       {{L"Firmware", L"2.82", L"2.80", L"upgrade", L"600", L"no"}}},
                      {L"0002.0a01.0003.0004", L"padded ids",
                       {{L"Firmware", L"1.0", L"", L"upgrade", L"600", L"no"},
                        {L"Boot BIOS ROM", L"1.0", L"", L"upgrade", L"600", L""}}},
                  });
    // Nothing is logged for the lines passed over, and the report's own fields stay empty.
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "");
    EXPECT_EQ(component.report.type + component.report.alt_name + component.report.version +
                  component.report.takes_effect,
              L"");
}

TEST(EmulexInventory, GreedyGroupsTakeTheLastCommaBeforeTheNextLabel)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.catalog.devices = {Entry(L"10df.f100.10df.f100", L"LPe12002", L"2.01a12", L"")};
    // The description holds a comma and "OCe" after it; the firmware text a comma of its own.
    component.ReadInventory(
        "HBA=LPe12002, made for OCe racks, PCI ID=F100, VID=10DF, SSID=F100, SVID=10DF, "
        "Firmware=2.01a11, rev B, Boot Code=5.03a0 (x86)\r");
    ExpectDevices(component.report,
                  {{L"10DF.F100.10DF.F100", L"LPe12002",
                    {{L"Firmware", L"2.01a12", L"2.01a11, rev B", L"upgrade", L"600", L"no"},
                     // A catalogue entry without a bios element: an empty version, older than anything.
                     {L"Boot BIOS ROM", L"", L"5.03a0", L"downgrade", L"600", L""}}}});
}

// A line the pattern engine gives up on (here at a step limit lowered for the
// test) is logged as such and passed over; the lines around it still count.
TEST(EmulexInventory, ALineThePatternEngineGivesUpOnIsLoggedAndPassedOver)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);
    component.catalog.devices = {Entry(L"10df.f100.10df.f100", L"LPe12002", L"2.01a12", L"")};
    // Every label in order, again and again, and no value after "Boot Code=".
    std::string costly;
    while (costly.size() < 3000)
        costly += "HBA=LPe12002, PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=2.02A0, Boot Code=, ";
    const std::string known = inventoryLine("LPe12002", "F100", "10DF", "F100", "10DF", "US2.01a11", "UU5.03a0");

    // The known line needs about 2,000 steps, the costly one over 50,000.
    setRegexStepLimit(10000);
    component.ReadInventory(costly + "\n" + known);
    setRegexStepLimit(kRegexStepLimit);

    ExpectDevices(component.report,
                  {{L"10DF.F100.10DF.F100", L"LPe12002",
                    {{L"Firmware", L"2.01a12", L"2.01a11", L"upgrade", L"600", L"no"},
                     {L"Boot BIOS ROM", L"", L"5.03a0", L"downgrade", L"600", L""}}}});
    EXPECT_EQ(ReadFile(folder.file("Component.log")),
              "WARNING! : Pattern matching stopped at its limit, the text counts as not matching: "
              "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),"
              ".*Firmware=(.+),.*Boot Code=([\\w\\.]+).*\n");
}

namespace {

const char kKitFolder[] = "elxflashStandalone-10.2.370.15";
const char kKitArchive[] = "elxflashStandalone-10.2.370.15.zip";

}  // namespace

TEST(EmulexKit, UnpacksOverAnEarlierCopyWithoutReadingTheTerminal)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);

    // An answer waits on standard input; it must still be there afterwards.
    // The writing end is closed, so a reader gets it and then the end, never a wait.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(write(input[1], "n\n", 2), 2);
    close(input[1]);
    const int savedInput = dup(STDIN_FILENO);
    dup2(input[0], STDIN_FILENO);
    close(input[0]);

    simflash::writeEmulexKit(kKitArchive, kKitFolder, "first\n");
    const int first = component.PrepareFlashEngine();
    const std::string firstInventory = ReadFile(std::string(kKitFolder) + "/lx/inventory.txt");
    // A second run in the same folder, with a newer kit: it used to stop at the
    // overwrite prompt and keep the old files.
    simflash::writeEmulexKit(kKitArchive, kKitFolder, "second\n");
    const int second = component.PrepareFlashEngine();

    char unread[8] = {};
    const ssize_t left = read(STDIN_FILENO, unread, sizeof unread);
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);

    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(firstInventory, "first\n");
    EXPECT_EQ(ReadFile(std::string(kKitFolder) + "/lx/inventory.txt"), "second\n");
    EXPECT_EQ(std::string(unread, left > 0 ? static_cast<size_t>(left) : 0), "n\n");
    testing_support::ExpectOwnerExecutable(std::string(kKitFolder) + "/lx/elxflash.sh");
    EXPECT_EQ(ReadFile(folder.file("Component.log")),
              "Preparing the Emulex Kit...done\nPreparing the Emulex Kit...done\n");
}

// The archive's name goes to unzip as one word, whatever it holds.
TEST(EmulexKit, AnArchivesNameIsNeverReadAsShellText)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);
    simflash::writeEmulexKit("elxflashStandalone-10.2 it's $(touch pwned) `touch pwned`; touch pwned.zip",
                             kKitFolder, "kit\n");

    EXPECT_EQ(component.PrepareFlashEngine(), 0);
    EXPECT_EQ(ReadFile(std::string(kKitFolder) + "/lx/inventory.txt"), "kit\n");
    EXPECT_FALSE(testing_support::FileExists("pwned"));
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "Preparing the Emulex Kit...done\n");
}

TEST(EmulexDiscover, ReadsTheInventoryTheKitsScriptPrints)
{
    WorkFolder folder;
    EmulexUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);
    component.catalog.devices = kCatalogue;
    const std::string calls = folder.file("calls");
    const ScopedVariable record("SIMFLASH_RECORD", calls);
    simflash::writeEmulexKit(kKitArchive, kKitFolder,
                             "Emulex elxflash standalone\n" +
                                 inventoryLine("OCe14102-UM", "0720", "10df", "e72a", "10df", "10.2.370.15",
                                               "10.2.370.14"));

    EXPECT_TRUE(component.Discover());
    ExpectDevices(component.report,
                  {{L"10df.0720.10df.e72a", L"OCe14102",
                    {{L"Firmware", L"10.2.370.15", L"10.2.370.15", L"rewrite", L"600", L"no"},
                     {L"Boot BIOS ROM", L"10.2.370.15", L"10.2.370.14", L"upgrade", L"600", L""}}}});
    EXPECT_EQ(ReadFile(calls), "./" + std::string(kKitFolder) + "/lx/elxflash.sh [/q]\n");
    EXPECT_EQ(ReadFile(folder.file("Component.log")), "Preparing the Emulex Kit...done\n");
}

// A kit whose script could not run used to pass for a machine without Emulex
// adapters, and the run ended with "No operation was done". A script that
// runs and lists no adapter is still that. Without an archive no kit is
// unpacked, and nothing runs.
TEST(EmulexDiscover, AnInventoryThatCouldNotRunFailsDiscovery)
{
    const std::string prepared = "Preparing the Emulex Kit...done\n";
    const std::string couldNotRun = "ERROR! : could not run ./elxflashStandalone*/lx/elxflash.sh /q: ";
    const struct {
        const char* name;
        // The script in the kit's archive; no archive when empty.
        std::string script;
        bool discovered;
        std::string logTail;
    } cases[] = {
        {"no kit", "", false,
         "Preparing the Emulex Kit...FAILED!\nERROR! : no Emulex kit: nothing matches elxflashStandalone*.zip\n"},
        {"a script that cannot be executed", "#!/dev/null\n", false,
         prepared + couldNotRun + "the shell could not execute it (exit status 126)\n"},
        {"a script that is killed", "#!/bin/sh\nkill -KILL $$\n", false,
         prepared + couldNotRun + "killed by signal 9"},
        {"a script that lists no adapter", "#!/bin/sh\necho 'HBA listing:'\nexit 4\n", true, prepared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        EmulexUnderTest component(folder.file("Component.log"));
        component.log.setSilent(true);
        component.catalog.devices = kCatalogue;
        if (!c.script.empty())
            simflash::writeEmulexKit(kKitArchive, kKitFolder, "", c.script);

        EXPECT_EQ(component.Discover(), c.discovered);

        EXPECT_TRUE(component.report.devices.empty());
        const std::string log = ReadFile(folder.file("Component.log"));
        EXPECT_EQ(log.substr(0, c.logTail.size()), c.logTail);
        // One line: a killed shell adds its exit status to the reason.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.discovered ? 1 : 2) << log;
    }
}

TEST(EmulexDiscover, AKitThatCannotBePreparedFailsDiscoveryBeforeTheInventory)
{
    struct UnpreparedKit : EmulexUnderTest {
        using EmulexUnderTest::EmulexUnderTest;
        int PrepareFlashEngine() override { return 1; }
    };
    WorkFolder folder;
    UnpreparedKit component(folder.file("Component.log"));
    component.log.setSilent(true);
    component.catalog.devices = kCatalogue;
    const std::string calls = folder.file("calls");
    const ScopedVariable record("SIMFLASH_RECORD", calls);
    simflash::writeEmulexKit(kKitArchive, kKitFolder,
                             inventoryLine("OCe14102-UM", "0720", "10df", "e72a", "10df", "10.2.370.15",
                                           "10.2.370.14"));
    ASSERT_EQ(std::system("unzip -q elxflashStandalone-10.2.370.15.zip </dev/null"), 0);

    EXPECT_FALSE(component.Discover());
    EXPECT_TRUE(component.report.devices.empty());
    EXPECT_FALSE(testing_support::FileExists(calls)) << "the kit's script was run";
}

namespace {

const std::string kCommandTail = " 1>> LOG 2>> LOG 3>> LOG";

struct FlashRun {
    int result;
    std::string log;
    std::string calls;
};

// Runs Flash in a package folder where the kit is unpacked already (the
// script missing when withKit is false), with the stand-in's status or signal.
FlashRun RunFlash(bool force, const std::string& variable = "", const std::string& value = "",
                  bool withKit = true)
{
    WorkFolder folder;
    if (withKit) {
        simflash::writeEmulexKit(kKitArchive, kKitFolder, "");
        EXPECT_EQ(std::system("unzip -q elxflashStandalone-10.2.370.15.zip </dev/null"), 0);
    }
    const std::string calls = folder.file("calls");
    const ScopedVariable record("SIMFLASH_RECORD", calls);
    std::optional<ScopedVariable> steering;
    if (!variable.empty())
        steering.emplace(variable, value);
    EmulexUnderTest component(folder.file("Component.log"));
    component.log.setSilent(true);
    component.force = force;
    FlashRun run{component.Flash(), ReadFile(folder.file("Component.log")), ReadFile(calls)};
    // The log's path stands as LOG in what the tests expect.
    const std::string path = folder.file("Component.log");
    for (size_t at = run.log.find(path); at != std::string::npos; at = run.log.find(path))
        run.log.replace(at, path.size(), "LOG");
    return run;
}

}  // namespace

TEST(EmulexFlash, RunsTheScriptWithUpdateOrForceAndItsOutputGoesToTheLog)
{
    const std::string toolOutput = simflash::kToolOutput;
    const std::string script = "./" + std::string(kKitFolder) + "/lx/elxflash.sh";
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force);
        const std::string option = force ? "/f" : "/update";
        const FlashRun run = RunFlash(force);
        EXPECT_EQ(run.result, 1);
        // Two blanks between the script and its switch.
        EXPECT_EQ(run.log, "Executing flash engine: ./elxflashStandalone*/lx/elxflash.sh  " + option +
                               kCommandTail + "\n" + toolOutput + "Flash Engine exit code: 0\n");
        EXPECT_EQ(run.calls, script + " [" + option + "]\n");
    }
}

TEST(EmulexFlash, MapsTheScriptsExitCodeWithMessagesAndAdvice)
{
    const std::string skipped = "  Skipped any QW318LNK or ZT4400K CNAs.\n";
    const struct {
        int code;
        int status;
        std::string message;
    } cases[] = {
        {0, 1, ""},
        {1, 3, ""},
        {2, 7, ""},
        {3, 7, ""},
        {4, 7, ""},
        {5, 7, ""},
        {6, 7, ""},
        {7, 7, ""},
        {10, 10, ""},
        {11, 7, "All updates were successful." + skipped},
        {12, 7, "No updates needed." + skipped},
        {13, 7, "All updates failed." + skipped},
        {14, 7, "Some updates failed." + skipped},
        {15, 7, "No supported hardware found." + skipped},
        {16, 7, "No updates available." + skipped},
        {17, 17, ""},
        {255, 255, ""},
    };
    const std::string advice = EmulexComp::kAdviceLine;
    ASSERT_EQ(advice.rfind("For QW318LNK or ZT4400K CNAs, please use the \"Firmware image for offline update\" "
                           "(DurIdevuvi ISO) tool available on ",
                           0),
              0u);
    ASSERT_EQ(advice.back(), '\n');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const EmulexComp::ScriptOutcome outcome = EmulexComp::OutcomeForScriptCode(c.code);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message != nullptr ? std::string(outcome.message) : "", c.message);
    }
    // Through the shell: the code, then the message and the advice as their own lines.
    for (const int code : {0, 1, 10, 11, 12, 16, 17}) {
        SCOPED_TRACE(code);
        const FlashRun run = RunFlash(false, "SIMFLASH_STATUS", std::to_string(code));
        const EmulexComp::ScriptOutcome outcome = EmulexComp::OutcomeForScriptCode(code);
        EXPECT_EQ(run.result, outcome.status);
        const std::string tail = "Flash Engine exit code: " + std::to_string(code) + "\n" +
                                 (outcome.message != nullptr ? outcome.message + advice : "");
        ASSERT_GE(run.log.size(), tail.size());
        EXPECT_EQ(run.log.substr(run.log.size() - tail.size()), tail);
    }
}

TEST(EmulexFlash, AKilledOrMissingScriptIsNeverSuccess)
{
    // The script kills the shell that runs it: a shell ended by a signal used
    // to read as exit code 0, a success.
    const FlashRun killed = RunFlash(false, "SIMFLASH_SIGNAL", "KILL");
    EXPECT_NE(killed.log.find("Flash Engine exit code: 137\n"), std::string::npos) << killed.log;
    EXPECT_EQ(killed.result, 137);
    const FlashRun missing = RunFlash(true, "", "", false);
    EXPECT_NE(missing.log.find("Flash Engine exit code: 127\n"), std::string::npos) << missing.log;
    EXPECT_EQ(missing.result, 127);
}

// No shell: the kit cannot be unpacked, which fails discovery (it used to read
// as an empty inventory), and the script's code (127 when no shell could
// start, 255 when system() failed) passes through as a failure.
TEST(EmulexFlash, WithoutAShellNothingIsFoundAndTheCodePassesThrough)
{
    for (const auto& c : testing_support::kShellFailureCases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        simflash::writeEmulexKit(kKitArchive, kKitFolder,
                                 inventoryLine("OCe14102-UM", "0720", "10df", "e72a", "10df", "10.2.370.15",
                                               "10.2.370.14"));
        ASSERT_EQ(std::system("unzip -q elxflashStandalone-10.2.370.15.zip </dev/null"), 0);
        const ScopedVariable record("SIMFLASH_RECORD", folder.file("calls"));
        EmulexUnderTest component(folder.file("Component.log"));
        component.log.setSilent(true);
        component.force = true;
        component.catalog.devices = kCatalogue;
        if (c.failure == testing_support::ShellFailure::CannotStart) {
            const int found = testing_support::RunWithoutShell(c.failure, [&] {
                return component.Discover() ? static_cast<int>(component.report.devices.size()) : -1;
            });
            EXPECT_EQ(found, -1);
            const std::string failed = "Preparing the Emulex Kit...FAILED!\n"
                                       "ERROR! : could not run unzip -Z1 'elxflashStandalone-10.2.370.15.zip' "
                                       "</dev/null: "
                                       "the shell could not be started (";
            EXPECT_EQ(ReadFile(folder.file("Component.log")).substr(0, failed.size()), failed);
        }
        EXPECT_EQ(testing_support::RunWithoutShell(c.failure, [&] { return component.Flash(); }), c.code);
        const std::string log = ReadFile(folder.file("Component.log"));
        const std::string last = "Flash Engine exit code: " + std::to_string(c.code) + "\n";
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last);
    }
}
