// The main road on the simulated machine: the real fwcomponent discovers two
// Tessolan adapters through the stand-in HBA API library and /sys, matches
// them against the package's catalogue, and reports or flashes.
#include "ComponentTexts.h"
#include "MekQorjTexts.h"
#include "QorjSim.h"
#include "SimCase.h"
#include "SimHbaFixture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::kLoaded;
using testing_support::kNoOperation;

struct TessolanAdapter {
    std::string device;
    std::string subsystemDevice;
    std::string optionRom;
    // Fixture lines of its port.
    std::vector<std::string> portLines = {};
};

// Adapter i sits on PCI bus 5 + i; the catalogue knows both kinds (boot code 3.2.1.0).
const TessolanAdapter kQF2100{"0x2100", "0x0101", ""};
const TessolanAdapter kQF2200{"0x2200", "0x0102", ""};

void InstallAdapters(sim::SimCase& machine, const std::vector<TessolanAdapter>& adapters)
{
    simhba::Library library;
    library.label = "tessolan";
    for (size_t i = 0; i < adapters.size(); ++i) {
        const std::string bus = std::to_string(5 + i);
        library.adapters.push_back({"Tessolan adapter " + std::to_string(i),
                                    simhba::wwnText(0x2000001D2F000000ULL + i),
                                    // The subsystem-ID word: vendor in the low 16 bits, device in the high.
                                    {"subsystem " + adapters[i].subsystemDevice + "1d2f", "pci 0 " + bus + " 0",
                                     "OptionROMVersion " + adapters[i].optionRom},
                                    {{simhba::wwnText(0x2100001D2F000000ULL + i), adapters[i].portLines}}});
        sim::writePciIds(machine, "/sys/devices/pci0000:00/0000:00:02.0/0000:0" + bus + ":00.0", "0x1d2f",
                         adapters[i].device, "0x1d2f", adapters[i].subsystemDevice);
    }
    machine.copyFile(simhba::libraryFile(), "/usr/lib/qorhbaapi.so");
    machine.writeFile("/usr/lib/qorhbaapi.so.fixture", simhba::fixtureText(library));
    machine.writeFile("/etc/hba.conf", "tessolan /usr/lib/qorhbaapi.so\n");
}

TessolanAdapter WithRom(TessolanAdapter adapter, const char* optionRom)
{
    adapter.optionRom = optionRom;
    return adapter;
}

// What the Tessolan management library does with each adapter's update.
enum class Library { None, Updates, SecondFails, NoAdapters, Missing, FirstHolds };

// The stand-in libdqorj.so, knowing as many adapters as discovery finds, and
// the package's tool (world-writable, as a package may bring it) and image.
void InstallToolAndLibrary(sim::SimCase& machine, Library library, size_t adapters)
{
    if (library == Library::None)
        return;
    machine.copyFile(sim::mekBootupdateBinary(), "pkg/mek_bootupdate", 0777);
    sim::dqorj::writeImage(machine);
    if (library == Library::Missing)
        return;
    sim::dqorj::installLibrary(machine);
    Json::Value fixture(Json::objectValue);
    fixture["adapters"] = Json::Value(Json::arrayValue);
    if (library != Library::NoAdapters) {
        for (size_t i = 0; i < adapters; ++i) {
            Json::Value adapter(Json::objectValue);
            adapter["index"] = simhba::wwnText(0x2000001D2F000000ULL + i);
            adapter["flash"]["mode"] = "succeed";
            if (library == Library::FirstHolds && i == 0)
                adapter["flash"]["mode"] = "hold";
            if (library == Library::SecondFails && i == 1) {
                adapter["flash"]["mode"] = "fail";
                adapter["flash"]["code"] = 5;
                adapter["flash"]["message"] = "Flash write failed";
            }
            fixture["adapters"].append(adapter);
        }
    }
    sim::dqorj::writeFixture(machine, fixture);
}

const std::string kFlashStart =
    "Performing flash -- DO NOT INTERRUPT!\n"
    "Executing flash engine: ./mek_bootupdate boot --update qor_boot_fw -a\n";

// The log of a run that reached the flash: the tool's output between the
// component's lines. The console shows the same without the tool's output.
std::string FlashLog(const std::string& toolOutput, int code, int status)
{
    return kLoaded + kFlashStart + toolOutput + "Flash Engine exit code: " + std::to_string(code) +
           "\nFlash complete [" + std::to_string(status) + "]\n";
}

// A Tessolan device of the report: one boot-code item, the catalogue's 3.2.1.0.
std::string ReportDevice(const std::string& key, const std::string& model, const std::string& installed,
                         const std::string& action, const std::string& duration)
{
    return testing_support::ReportDeviceXml(
        key, model, testing_support::ReportItemXml("Boot BIOS ROM", "3.2.1.0", installed, action, duration, "no"));
}

// The report of the Tessolan handler.
std::string Report(const std::string& devices)
{
    return testing_support::ReportXml("FC HBA", devices);
}

const std::string kQF2100Upgrade =
    ReportDevice("1d2f.2100.1d2f.0101", "Tessolan QF2100 Single Port 16Gb FC HBA", "3.2.0.0", "upgrade", "120");
const std::string kQF2200Rewrite =
    ReportDevice("1d2f.2200.1d2f.0102", "Tessolan QF2200 Dual Port 16Gb FC HBA", "3.2.1.0", "rewrite", "180");

struct MainRoadCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<TessolanAdapter> adapters;
    Library library;
    std::string log;
    // The tool's own output, which the log holds and the console does not.
    std::string toolOutput;
    int status;
    // The report expected at pkg/report.xml; none when empty.
    std::string report;
    // Update calls of the library that returned, failed ones included.
    int updateCalls;
    // The run's standard output is a pipe into cat, which keeps what it reads
    // in pkg/report.xml.
    bool outputIntoPipe = false;
};

void PrintTo(const MainRoadCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<TessolanAdapter> kOneOlder{WithRom(kQF2100, "3.2.0.0"), WithRom(kQF2200, "3.2.1.0")};
const std::vector<TessolanAdapter> kBothCurrent{WithRom(kQF2100, "3.2.1.0"), WithRom(kQF2200, "3.2.1.0")};
const std::string kBothUpdated = mek::kWarning +
                                 "Updating boot code for adapter 1...\n\n"
                                 "Updating boot code for adapter 2...\n\n"
                                 "Boot code successfully updated for 2 adapters\n" +
                                 mek::kReboot;
const std::string kSecondFailed = mek::kWarning +
                                  "Updating boot code for adapter 1...\n\n"
                                  "Updating boot code for adapter 2...\n\n"
                                  "Error: Flash write failed\n"
                                  "Error: Boot update failed for adapter 2 with error = 5\n"
                                  "Boot code successfully updated for 1 out of 2 adapters\n" +
                                  mek::kReboot;

const MainRoadCase kCases[] = {
    // Every adapter is updated once any needs it.
    {"OneOlderAdapterFlashesBoth", {}, kOneOlder, Library::Updates, FlashLog(kBothUpdated, 0, 1), kBothUpdated,
     1, "", 2},
    {"SilentFlash", {"/s"}, kOneOlder, Library::Updates, FlashLog(kBothUpdated, 0, 1), kBothUpdated, 1, "", 2},
    {"EveryAdapterCurrent", {}, kBothCurrent, Library::Updates, kLoaded + kNoOperation, "", 3, "", 0},
    // Read as 2.0.0.0, the second adapter's version used to start a flash.
    {"NewerOrCurrentIsNoOperation",
     {},
     {WithRom(kQF2100, "3.2.1.0"), WithRom(kQF2200, "12.0.0.0")},
     Library::Updates,
     kLoaded + kNoOperation,
     "",
     3,
     "",
     0},
    {"ForceFlashesCurrentAdapters", {"/f"}, kBothCurrent, Library::Updates, FlashLog(kBothUpdated, 0, 1),
     kBothUpdated, 1, "", 2},
    // The tool reports a failed adapter in its exit status; the component fails the run.
    {"AFailingUpdateIs7", {}, kOneOlder, Library::SecondFails,
     FlashLog(kSecondFailed, 2, 7), kSecondFailed, 7, "", 2},
    {"LibraryWithoutAdaptersIs7", {}, kOneOlder, Library::NoAdapters,
     FlashLog("Error: No tessolan adapters found\n", 1, 7), "Error: No tessolan adapters found\n", 7, "", 0},
    {"MissingLibraryIs7", {}, kOneOlder, Library::Missing,
     FlashLog("Error in loading library\nError: Qorj API invocation failed\n", 255, 7),
     "Error in loading library\nError: Qorj API invocation failed\n", 7, "", 0},
    {"ReportListsBothAdaptersWithTheirActions", {"/d", "report.xml"}, kOneOlder, Library::Updates,
     kLoaded + "Generating self-discovery XML...done.\n", "", 3, Report(kQF2100Upgrade + kQF2200Rewrite), 0},
    {"ReportOfANewerAdapter",
     {"/d", "report.xml"},
     {WithRom(kQF2200, "12.0.0.0")},
     Library::None,
     kLoaded + "Generating self-discovery XML...done.\n",
     "",
     3,
     Report(ReportDevice("1d2f.2200.1d2f.0102", "Tessolan QF2200 Dual Port 16Gb FC HBA", "12.0.0.0",
                         "downgrade", "180")),
     0},
    // The library's option-ROM text "3.2<0x01>.1.0" used to make a report no XML
    // parser accepts. The version comparison still sees the character.
    {"ReportDropsAControlCharacterOfTheLibrary",
     {"/d", "report.xml"},
     {WithRom(kQF2100, "3.2\\x01.1.0")},
     Library::None,
     kLoaded + "Generating self-discovery XML...done.\n",
     "",
     3,
     Report(ReportDevice("1d2f.2100.1d2f.0101", "Tessolan QF2100 Single Port 16Gb FC HBA", "3.2.1.0", "downgrade",
                         "120")),
     0},
    // A path that leads to a pipe is written through, not refused or replaced.
    {"ReportIntoAPipe", {"/s", "/d", "/proc/self/fd/1"}, kOneOlder, Library::Updates,
     kLoaded + "Generating self-discovery XML...done.\n", "", 3, Report(kQF2100Upgrade + kQF2200Rewrite), 0, true},
};

class MainRoad : public testing::TestWithParam<MainRoadCase> {};

}  // namespace

TEST_P(MainRoad, LogStatusReportAndUpdates)
{
    const MainRoadCase& c = GetParam();
    sim::SimCase machine(std::string("main-road-") + c.name);
    machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
    InstallAdapters(machine, c.adapters);
    InstallToolAndLibrary(machine, c.library, c.adapters.size());
    std::vector<std::string> argv{sim::fwcomponentBinary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.outputIntoPipe)
        argv.insert(argv.begin(), {"/bin/bash", "-c", "\"$@\" | cat >report.xml; exit \"${PIPESTATUS[0]}\"", "pipe"});

    const sim::RunResult result = machine.run(argv);

    EXPECT_EQ(machine.componentLog(), c.log);
    std::string console = c.log;
    if (!c.toolOutput.empty())
        console.erase(console.find(c.toolOutput), c.toolOutput.size());
    const bool silent = std::find(c.args.begin(), c.args.end(), "/s") != c.args.end();
    EXPECT_EQ(result.out, silent ? "" : console);
    EXPECT_EQ(result.status, c.status);
    if (c.report.empty())
        EXPECT_FALSE(machine.exists("pkg/report.xml"));
    else
        EXPECT_EQ(machine.readFile("pkg/report.xml"), c.report);

    const std::vector<std::string> calls = sim::dqorj::trace(machine);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("adapterUpdateFlash done", 0) == 0; }),
              c.updateCalls);
    if (c.log.find(kFlashStart) != std::string::npos) {
        struct stat tool {};
        ASSERT_EQ(stat(machine.hostPath("pkg/mek_bootupdate").c_str(), &tool), 0);
        EXPECT_EQ(tool.st_mode & 07777, 0755u) << "executable, writable by its owner only";
    }
}

INSTANTIATE_TEST_SUITE_P(TessolanAdapters, MainRoad, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MainRoadCase>& info) { return info.param.name; });

// A flash run used to update the adapters while the boot tool, or another
// flash run, was updating them too. Whichever comes second finds the update
// lock held while the first waits inside the library, and updates nothing.
TEST(MainRoadFlash, OneBootCodeUpdateAtATime)
{
    const std::string component = sim::fwcomponentBinary();
    const std::string tool = "./mek_bootupdate boot --update qor_boot_fw -a";
    const std::string running = "Error: another boot code update is running\n";
    const std::string refused = FlashLog("", 2, 7);
    const struct {
        const char* name;
        std::string first;
        std::string second;
        int firstStatus;
        int secondStatus;
        std::string secondOut;
        // The log, when only the second run writes to it.
        std::string log;
    } cases[] = {
        {"a flash run, then the tool", component, tool, 1, 2, running, ""},
        {"the tool, then a flash run", tool, component, 0, 7, refused, FlashLog(running, 2, 7)},
        {"a flash run, then another", component, component, 1, 7, refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine("main-road-overlap");
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        InstallAdapters(machine, kOneOlder);
        InstallToolAndLibrary(machine, Library::FirstHolds, kOneOlder.size());

        const sim::dqorj::OverlapResult runs = sim::dqorj::runOverlapping(machine, c.first, c.second);

        EXPECT_EQ(runs.first.status, c.firstStatus) << runs.first.out;
        EXPECT_EQ(runs.second.status, c.secondStatus);
        EXPECT_EQ(runs.second.out, c.secondOut);
        if (!c.log.empty()) {
            EXPECT_EQ(machine.componentLog(), c.log);
        }
        const std::vector<std::string> calls = sim::dqorj::trace(machine);
        EXPECT_EQ(sim::dqorj::mostUpdatesAtOnce(calls), 1);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& call) { return call.rfind("adapterUpdateFlash done", 0) == 0; }),
                  2);
    }
}

// With the log a folder, the shell cannot open the tool's redirections, so
// nothing is flashed. Each message reaches the console whole, followed by one
// failure line; the failure line used to follow every insertion, splitting
// "Flash Engine exit code: 2" and "Flash complete [7]".
TEST(MainRoadFlash, AnUnwritableLogLeavesEveryMessageWhole)
{
    const std::string failure = "ERROR : Unable to write to log file\n";
    const std::string messages[] = {testing_support::kSeparator,
                                    "Loading references...done.\n",
                                    "Performing discovery...\n",
                                    "Performing flash -- DO NOT INTERRUPT!\n",
                                    "Executing flash engine: ./mek_bootupdate boot --update qor_boot_fw -a\n",
                                    "Flash Engine exit code: 2\n",
                                    "Flash complete [7]\n"};
    std::string noisy;
    std::string quiet;
    for (const std::string& message : messages) {
        noisy += message + failure;
        quiet += failure;
    }
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "not silent");
        sim::SimCase machine("main-road-flash-unwritable-log");
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        InstallAdapters(machine, kOneOlder);
        InstallToolAndLibrary(machine, Library::Updates, kOneOlder.size());
        machine.makeDir("/var/kiv/Component.log");
        std::vector<std::string> argv{sim::fwcomponentBinary()};
        if (silent)
            argv.push_back("/s");

        const sim::RunResult result = machine.run(argv);

        EXPECT_EQ(result.out, silent ? quiet : noisy);
        // The shell's own complaint, in its own words.
        EXPECT_NE(result.err.find("/var/kiv/Component.log: Is a directory\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.status, 7);
        EXPECT_TRUE(sim::dqorj::trace(machine).empty());
    }
}

// Run as root, the report used to be written through a link at its path onto
// whatever file the link named.
TEST(MainRoadReport, ALinkAtTheReportPathIsReplacedNotFollowed)
{
    sim::SimCase machine("main-road-report-link");
    machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
    InstallAdapters(machine, kOneOlder);
    machine.writeFile("/etc/keep", "not a report\n");
    machine.symlink("/etc/keep", "pkg/report.xml");

    const sim::RunResult result = machine.run({sim::fwcomponentBinary(), "/s", "/d", "report.xml"});

    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(machine.componentLog(), kLoaded + "Generating self-discovery XML...done.\n");
    EXPECT_EQ(machine.readFile("/etc/keep"), "not a report\n");
    EXPECT_FALSE(std::filesystem::is_symlink(machine.hostPath("pkg/report.xml")));
    EXPECT_EQ(machine.readFile("pkg/report.xml"), Report(kQF2100Upgrade + kQF2200Rewrite));
}

// "-" names standard output, which then carries the report alone, as does a
// path that leads to it: the echo of the log, the discovery layer's line about
// an adapter whose port it could not read, and the message about a log that
// cannot be written, used to come first, making the file or the pipe no XML.
// A descriptor that the echo and the report share gets the echo first.
TEST(MainRoadReport, ADashGivesStandardOutputToTheReportAlone)
{
    const std::string kGenerated = "Generating self-discovery XML...done.\n";
    const std::string kReport = Report(kQF2100Upgrade + kQF2200Rewrite);
    const std::string kUnwritable = "ERROR : Unable to write to log file\n";
    // The echo of a run whose log cannot be opened: each message, then the failure line.
    const std::string kEchoWithoutLog = testing_support::kSeparator + kUnwritable + "Loading references...done.\n" +
                                        kUnwritable + "Performing discovery...\n" + kUnwritable +
                                        "Generating self-discovery XML...done.\n" + kUnwritable;
    const struct {
        const char* name;
        // Runs before fwcomponent's own arguments.
        std::vector<std::string> prefix;
        std::string path;
        std::vector<TessolanAdapter> adapters;
        // Besides the log.
        std::string standardError;
        // Where they are not the report, the echo and the log as above.
        std::optional<std::string> out = std::nullopt;
        std::optional<std::string> err = std::nullopt;
        std::optional<std::string> log = std::nullopt;
        std::function<void(sim::SimCase&)> setUp = nullptr;
    } cases[] = {
        {"into a file", {}, "-", kOneOlder, ""},
        {"into a pipe", {"/bin/bash", "-c", "\"$@\" | cat; exit \"${PIPESTATUS[0]}\"", "pipe"}, "-", kOneOlder, ""},
        {"through /dev/stdout into a pipe",
         {"/bin/bash", "-c", "\"$@\" | cat; exit \"${PIPESTATUS[0]}\"", "pipe"},
         "/dev/stdout",
         kOneOlder,
         ""},
        {"a port the HBA library cannot read",
         {},
         "-",
         {{"0x2100", "0x0101", "3.2.0.0", {"port-attributes-status 1"}}, WithRom(kQF2200, "3.2.1.0")},
         "MRA get returned failed status!\n"},
        {"a log that cannot be written", {}, "-", kOneOlder, "", std::nullopt, kEchoWithoutLog, "",
         [](sim::SimCase& machine) { machine.makeDir("/var/kiv/Component.log"); }},
        {"standard error sharing standard output", {"/bin/bash", "-c", "exec \"$@\" 2>&1", "shared"}, "/dev/stderr",
         kOneOlder, "", kLoaded + "Generating self-discovery XML..." + kReport + "done.\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine("main-road-report-dash");
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        InstallAdapters(machine, c.adapters);
        if (c.setUp)
            c.setUp(machine);
        std::vector<std::string> argv = c.prefix;
        argv.insert(argv.end(), {sim::fwcomponentBinary(), "/d", c.path});

        const sim::RunResult result = machine.run(argv);

        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.out, c.out.value_or(kReport));
        EXPECT_EQ(result.err, c.err.value_or(kLoaded + c.standardError + kGenerated));
        EXPECT_EQ(machine.componentLog(), c.log.value_or(kLoaded + kGenerated));
        EXPECT_FALSE(machine.exists("pkg/-"));
    }
}

namespace {

// Where failure used to pass for success: a look-up command that could not
// run, a report that was not written, a report whose mode widened, and the XML
// library's messages on standard error. Every case runs with two Tessolan
// adapters, one needing an upgrade, and a library that would flash them.
struct NoFalseSuccessCase {
    const char* name;
    std::vector<std::string> args;
    // Fixture changes before the run.
    std::function<void(sim::SimCase&)> setUp;
    // Shell commands that bash runs in the machine's namespace, in the package
    // folder, just before fwcomponent (mounts that only this run sees).
    std::string prelude;
    std::string logHead;
    // How each log line after the head begins; the line count must match.
    std::vector<std::string> logTail;
    int status;
    // What the report at pkg/report.xml (or reportPath) is afterwards; Socket:
    // the socket that stood there.
    enum class Report { Absent, Old, New, Socket } report;
    std::string reportPath = "pkg/report.xml";
    // Of a new report: its mode (0 for a new file's) and owner.
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    // Words before fwcomponent's own on its command line.
    std::vector<std::string> wrapper = {};
    // Adapters the tool updated.
    int updates = 0;
    // Standard output went elsewhere than the harness's file, so there is no console to compare.
    bool consoleElsewhere = false;
    // Further checks of the machine afterwards.
    std::function<void(const sim::SimCase&)> check = nullptr;
};

void PrintTo(const NoFalseSuccessCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kOldReport = "yesterday's report\n";

// Runs fwcomponent under strace, which sends it the signal as it enters its
// call'th fsync: the report's new file is synced first, then its folder. The
// leak checker of a sanitizer build cannot work under a tracer.
std::vector<std::string> SignalAtSync(const std::string& signal, int call)
{
    return {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null", "-e", "trace=fsync",
            "-e", "inject=fsync:signal=" + signal + ":when=" + std::to_string(call), "--"};
}

// The words of first, then those of second, before fwcomponent's.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// SignalAtSync with a stop signal, in the background of a shell with job
// control: the shell waits for the run to stop, continues it and ends with its
// status, or with 90 when it ended without stopping; its notes on the job stay
// off standard error. strace -D leaves the run the shell's own child, which the
// shell sees stop.
std::vector<std::string> StopAndContinueAtSync(const std::string& signal, int number)
{
    const std::string script = "set -m; exec 3>&2 2>/dev/null; \"$@\" 2>&3 3>&- & run=$!; wait \"$run\"; "
                               "[ $? = " + std::to_string(128 + number) + " ] || exit 90; "
                               "kill -CONT \"$run\"; wait -f \"$run\"";
    std::vector<std::string> traced = SignalAtSync(signal, 1);
    traced.insert(std::find(traced.begin(), traced.end(), "strace") + 1, "-D");
    return Joined({"/bin/bash", "-c", script, "stop-and-continue"}, traced);
}

// Runs fwcomponent with a second thread, and sends the whole process the
// signal as it enters its call'th fsync (sim::signalLibrary()). Preloaded, the
// stand-in comes before the sanitizers' runtime, which otherwise refuses to start.
std::vector<std::string> SignalToTheProcessAtSync(int signal, int call)
{
    return {"env", "LD_PRELOAD=" + sim::signalLibrary(), "ASAN_OPTIONS=verify_asan_link_order=0",
            "SIM_SIGNAL_AT_SYNC=" + std::to_string(signal) + " " + std::to_string(call)};
}

// The shell every command of the component goes through cannot be executed.
const std::string kNoShell = "mount --bind /dev/null /bin/sh";
const std::string kGenerating = "Generating self-discovery XML...";
const std::string kCouldNotRunFind =
    "ERROR! : could not run find /sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.0': "
    "the shell could not be started (";
const std::string kXmlLibrary = "ERROR! : ";
const std::string kFindPipeline = "find /sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.0'";
const std::string kCountPipeline =
    "cat /sys/devices/pci0000:00/0000:00:02.0/0000:05:00.0/subsystem_vendor "
    "/sys/devices/pci0000:00/0000:00:02.0/0000:05:00.0/subsystem_device | grep -i -E '1d2f|0101' | wc -l";

// Stand-ins for the look-up's tools, first on PATH; "$REAL" in a script is the real tool.
const std::string kStandInTools = "PATH=$PWD/tools:$PATH";
std::function<void(sim::SimCase&)> StandIn(const std::string& tool, const std::string& script)
{
    return [=](sim::SimCase& machine) {
        std::string text = script;
        const std::string real = "/usr/bin/" + tool;
        for (size_t at = text.find("$REAL"); at != std::string::npos; at = text.find("$REAL"))
            text.replace(at, 5, real);
        machine.writeFile("pkg/tools/" + tool, "#!/bin/sh\n" + text + "\n", 0755);
    };
}
// Dies by that signal when its arguments hold the word, else runs the real tool.
std::string DiesWhenNamed(const std::string& word, const std::string& signal)
{
    return "case \"$*\" in *" + word + "*) kill -" + signal + " $$ ;; esac\nexec $REAL \"$@\"";
}

// Standard output a pipe whose reader has gone.
const std::string kGoneConsole = "mkfifo console && exec 4<>console && exec >console && exec 4<&-";
// A /dev of the run's own (pkg/dev), holding only links to its descriptors.
const std::string kOwnDev = "mkdir dev && ln -s /proc/self/fd/1 dev/stdout && ln -s /proc/self/fd dev/fd && "
                            "mount --bind dev /dev";

// The /dev of the run holds its two links as they were, and nothing more.
void OwnDevUntouched(const sim::SimCase& machine)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(machine.hostPath("pkg/dev")))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"fd", "stdout"}));
    EXPECT_TRUE(std::filesystem::is_symlink(machine.hostPath("pkg/dev/stdout")));
    EXPECT_EQ(std::filesystem::read_symlink(machine.hostPath("pkg/dev/stdout")), "/proc/self/fd/1");
}

// A user of the test's own, so that no other process counts against its limit.
std::string UnprivilegedUser()
{
    return std::to_string(2000000000 + getpid() % 1000000);
}

// An old report at the machine path, with that mode and owner.
std::function<void(sim::SimCase&)> OldReportAt(const std::string& path, mode_t mode = 0644, uid_t owner = 0,
                                               gid_t group = 0)
{
    return [=](sim::SimCase& machine) {
        machine.writeFile(path, kOldReport, mode);
        ASSERT_EQ(chown(machine.hostPath(path).c_str(), owner, group), 0);
    };
}

// The signal comes as the new report is synced: the old report stays, and the
// log says which signal stopped the write.
NoFalseSuccessCase SignalWhileTheReportIsSynced(const char* name, const std::string& signal, int number)
{
    return {name, {"/s", "/d", "report.xml"}, OldReportAt("pkg/report.xml"), "", kLoaded + kGenerating + "FAILED!\n",
            {"ERROR! : report.xml: interrupted by signal " + std::to_string(number) + "\n"}, 7,
            NoFalseSuccessCase::Report::Old, "pkg/report.xml", 0, 0, 0, SignalAtSync(signal, 1)};
}

// The signal comes as the new report is synced, and it is left to the run: the
// caller ignores or blocks it, or its default action leaves the process alone.
NoFalseSuccessCase SignalLeftAloneWhileTheReportIsSynced(const char* name, std::vector<std::string> wrapper)
{
    return {name, {"/s", "/d", "report.xml"}, OldReportAt("pkg/report.xml"), "", kLoaded + kGenerating + "done.\n",
            {}, 3, NoFalseSuccessCase::Report::New, "pkg/report.xml", 0644, 0, 0, std::move(wrapper)};
}

const NoFalseSuccessCase kNoFalseSuccessCases[] = {
    // An adapter needs an upgrade; with no shell its sysfs look-up gave "N/A",
    // it dropped out, and the run said "No operation was done." and 3.
    {"NoShellIsNotUpToDate", {"/s"}, nullptr, kNoShell, kLoaded, {kCouldNotRunFind}, 7,
     NoFalseSuccessCase::Report::Absent},
    // It used to write a report without devices and end with 3.
    {"NoShellKeepsTheOldReport", {"/d", "report.xml"}, OldReportAt("pkg/report.xml"), kNoShell, kLoaded,
     {kCouldNotRunFind}, 7, NoFalseSuccessCase::Report::Old},
    {"NoShellForTheReleaseFile",
     {"/s"},
     [](sim::SimCase& machine) {
         machine.writeFile("/etc/redhat-release", "Red Hat Enterprise Linux Server release 6.10 (Santiago)\n");
     },
     kNoShell,
     kLoaded,
     {"ERROR! : could not run cat /etc/redhat-release: the shell could not be started ("},
     7,
     NoFalseSuccessCase::Report::Absent},
    // A report that was not written used to end with 3, so yesterday's report
    // passed for today's; the XML library's own message went to standard error.
    // Only a failed write said anything after FAILED!, and not why.
    {"ReportToAFullDevice", {"/s", "/d", "/dev/full"}, nullptr, "", kLoaded + kGenerating + "FAILED!\n",
     {kXmlLibrary, "ERROR! : /dev/full: No space left on device\n"}, 7, NoFalseSuccessCase::Report::Absent},
    {"ReportToAFullDeviceNotSilent", {"/d", "/dev/full"}, nullptr, "", kLoaded + kGenerating + "FAILED!\n",
     {kXmlLibrary, "ERROR! : /dev/full: No space left on device\n"}, 7, NoFalseSuccessCase::Report::Absent},
    // A file system of one page, filled up.
    {"ReportOnAFullDisk", {"/s", "/d", "full/report.xml"},
     [](sim::SimCase& machine) { machine.makeDir("pkg/full"); },
     "mount -t tmpfs -o size=4k sim-full full; head -c 8192 /dev/zero >full/filler 2>/dev/null || true",
     kLoaded + kGenerating + "FAILED!\n", {kXmlLibrary, "ERROR! : full/report.xml: No space left on device\n"}, 7,
     NoFalseSuccessCase::Report::Absent, "pkg/full/report.xml"},
    {"ReportAtAFolder", {"/s", "/d", "report.xml"}, [](sim::SimCase& machine) { machine.makeDir("pkg/report.xml"); },
     "", kLoaded + kGenerating + "FAILED!\n", {"ERROR! : report.xml: Is a directory\n"}, 7,
     NoFalseSuccessCase::Report::Absent, "pkg/report.xml/report.xml"},
    // Neither replaced nor written: a socket is no file and no stream.
    {"ReportAtASocket", {"/s", "/d", "report.xml"},
     [](sim::SimCase& machine) {
         ASSERT_EQ(mknod(machine.hostPath("pkg/report.xml").c_str(), S_IFSOCK | 0644, 0), 0);
     },
     "", kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : report.xml: not a regular file, a character device or a pipe\n"}, 7,
     NoFalseSuccessCase::Report::Socket},
    {"ReportInAMissingFolder", {"/s", "/d", "missing/report.xml"}, nullptr, "", kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : missing/report.xml: No such file or directory\n"}, 7, NoFalseSuccessCase::Report::Absent,
     "pkg/missing/report.xml"},
    {"ReportInAReadOnlyFolder", {"/s", "/d", "ro/report.xml"}, OldReportAt("pkg/ro/report.xml"),
     "mount --bind ro ro && mount -o remount,bind,ro ro", kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : ro/report.xml: Read-only file system\n"}, 7, NoFalseSuccessCase::Report::Old, "pkg/ro/report.xml"},
    // A file system of the run's own, its folder made immutable.
    {"ReportInAnImmutableFolder", {"/s", "/d", "fixed/report.xml"},
     [](sim::SimCase& machine) { machine.makeDir("pkg/fixed"); }, "mount -t tmpfs sim-fixed fixed && chattr +i fixed",
     kLoaded + kGenerating + "FAILED!\n", {"ERROR! : fixed/report.xml: Operation not permitted\n"}, 7,
     NoFalseSuccessCase::Report::Absent, "pkg/fixed/report.xml"},
    // The report's path is a mount point: rename refuses to replace it.
    {"ReportWhoseRenameIsRefused", {"/s", "/d", "report.xml"}, OldReportAt("pkg/report.xml"),
     "mount --bind report.xml report.xml", kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : report.xml: Device or resource busy\n"}, 7, NoFalseSuccessCase::Report::Old},
    // A private report used to become 0644, and root's.
    {"ReplacedReportKeepsModeAndOwner", {"/s", "/d", "report.xml"}, OldReportAt("pkg/report.xml", 0600, 4321, 8765),
     "", kLoaded + kGenerating + "done.\n", {}, 3, NoFalseSuccessCase::Report::New, "pkg/report.xml", 0600, 4321,
     8765},
    {"NewReportHasANewFilesMode", {"/s", "/d", "report.xml"}, nullptr, "", kLoaded + kGenerating + "done.\n", {}, 3,
     NoFalseSuccessCase::Report::New},
    // A signal while the new report was synced left its file beside the old
    // report for good, and the log without an end to the step. Any signal that
    // ends the process: SIGQUIT and SIGUSR1 still did, and a real-time one
    // (strace counts real-time signals from 32, the C library from 34).
    SignalWhileTheReportIsSynced("SigtermWhileTheReportIsSynced", "SIGTERM", 15),
    SignalWhileTheReportIsSynced("SigintWhileTheReportIsSynced", "SIGINT", 2),
    SignalWhileTheReportIsSynced("SighupWhileTheReportIsSynced", "SIGHUP", 1),
    SignalWhileTheReportIsSynced("SigquitWhileTheReportIsSynced", "SIGQUIT", 3),
    SignalWhileTheReportIsSynced("Sigusr1WhileTheReportIsSynced", "SIGUSR1", 10),
    SignalWhileTheReportIsSynced("RealTimeSignalWhileTheReportIsSynced", "SIGRT_2", 34),
    // A second thread (a vendor's HBA library may start one) took a SIGTERM
    // sent to the process, which ended the run with its new file left beside
    // the report.
    {"SigtermToAProcessOfTwoThreadsWhileTheReportIsSynced", {"/s", "/d", "report.xml"},
     OldReportAt("pkg/report.xml"), "", kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : report.xml: interrupted by signal 15\n"}, 7, NoFalseSuccessCase::Report::Old, "pkg/report.xml",
     0, 0, 0, SignalToTheProcessAtSync(SIGTERM, 1)},
    SignalLeftAloneWhileTheReportIsSynced("SighupIgnoredByTheCallerWhileTheReportIsSynced",
                                          Joined(SignalAtSync("SIGHUP", 1), {"env", "--ignore-signal=HUP"})),
    SignalLeftAloneWhileTheReportIsSynced("SigtermBlockedByTheCallerWhileTheReportIsSynced",
                                          Joined(SignalAtSync("SIGTERM", 1), {"env", "--block-signal=TERM"})),
    SignalLeftAloneWhileTheReportIsSynced("SigwinchWhileTheReportIsSynced", SignalAtSync("SIGWINCH", 1)),
    SignalLeftAloneWhileTheReportIsSynced("SigchldWhileTheReportIsSynced", SignalAtSync("SIGCHLD", 1)),
    SignalLeftAloneWhileTheReportIsSynced("SigurgWhileTheReportIsSynced", SignalAtSync("SIGURG", 1)),
    // A stop from the keyboard, then a continue: the run goes on where it stopped.
    SignalLeftAloneWhileTheReportIsSynced("StopAndContinueWhileTheReportIsSynced",
                                          StopAndContinueAtSync("SIGTSTP", SIGTSTP)),
    // Once renamed into place the new report stands, and the signal ends the run.
    {"SignalOnceTheReportIsInPlaceEndsTheRun", {"/s", "/d", "report.xml"}, nullptr, "", kLoaded + kGenerating, {},
     128 + SIGTERM, NoFalseSuccessCase::Report::New, "pkg/report.xml", 0, 0, 0, SignalAtSync("SIGTERM", 2)},
    // Only the shell's status of the last command counted: a find that a
    // signal ended read as "found nothing" and the adapter dropped out.
    {"AKilledFindIsNotUpToDate", {"/s"}, StandIn("find", DiesWhenNamed("subsystem_vendor", "KILL")), kStandInTools,
     kLoaded,
     {"ERROR! : could not run " + kFindPipeline + ": killed by signal 9, in \"find /sys -name subsystem_vendor\""}, 7,
     NoFalseSuccessCase::Report::Absent},
    {"ACrashedFindKeepsTheOldReport", {"/d", "report.xml"},
     [](sim::SimCase& machine) {
         OldReportAt("pkg/report.xml")(machine);
         StandIn("find", DiesWhenNamed("subsystem_vendor", "SEGV"))(machine);
     },
     kStandInTools, kLoaded, {"ERROR! : could not run " + kFindPipeline + ": killed by signal 11, in \"find "}, 7,
     NoFalseSuccessCase::Report::Old},
    {"AKilledCountInTheMiddleIsNotUpToDate", {"/s"}, StandIn("grep", DiesWhenNamed("-E", "KILL")), kStandInTools,
     kLoaded, {"ERROR! : could not run " + kCountPipeline + ": killed by signal 9, in \"grep -i -E '1d2f|0101'\""}, 7,
     NoFalseSuccessCase::Report::Absent},
    // Three processes of the user: the look-up's find and grep leave no room
    // for the shell that checks the count's syntax. The shell used to say
    // "Cannot fork" and exit 2, which read as a count of nothing.
    {"AProcessLimitIsNotUpToDate", {"/s"},
     [](sim::SimCase& machine) { machine.writeFile("/var/kiv/Component.log", "", 0666); }, "", kLoaded,
     {"ERROR! : could not run " + kCountPipeline +
      ": the shell could not be started (posix_spawn: Resource temporarily unavailable)\n"},
     7, NoFalseSuccessCase::Report::Absent, "pkg/report.xml", 0, 0, 0,
     {"/bin/bash", "-c",
      "ulimit -u 3 && exec setpriv --reuid=" + UnprivilegedUser() + " --regid=" + UnprivilegedUser() +
          " --clear-groups -- \"$@\"",
      "limited"}},
    // A console whose reader has gone used to kill the run by SIGPIPE after it had flashed.
    {"AGoneConsoleAfterTheFlash", {}, nullptr, kGoneConsole, FlashLog(kBothUpdated, 0, 1), {}, 1,
     NoFalseSuccessCase::Report::Absent, "pkg/report.xml", 0, 0, 0, {}, 2, true},
    {"AReportToAGoneConsoleIsNotDelivered", {"/d", "-"}, nullptr, kGoneConsole, kLoaded + kGenerating + "FAILED!\n",
     {kXmlLibrary, "ERROR! : -: Broken pipe\n"}, 7, NoFalseSuccessCase::Report::Absent, "pkg/report.xml", 0, 0, 0, {}, 0, true},
    // A parent that ignores SIGCHLD (the setting outlives exec) lost every
    // look-up's exit status: the run ended with 7, or flashed nothing.
    {"AParentIgnoringSigchldChangesNoReport", {"/s", "/d", "report.xml"}, nullptr, "",
     kLoaded + kGenerating + "done.\n", {}, 3, NoFalseSuccessCase::Report::New, "pkg/report.xml", 0, 0, 0,
     {"env", "--ignore-signal=CHLD"}},
    {"AParentIgnoringSigchldChangesNoFlash", {"/s"}, nullptr, "", FlashLog(kBothUpdated, 0, 1), {}, 1,
     NoFalseSuccessCase::Report::Absent, "pkg/report.xml", 0, 0, 0, {"env", "--ignore-signal=CHLD"}, 2},
    // With standard output a file, /dev/stdout used to be replaced by a file of its own.
    {"ReportThroughDevStdoutToAFile", {"/s", "/d", "/dev/stdout"}, nullptr, kOwnDev + " && exec >console.xml",
     kLoaded + kGenerating + "done.\n", {}, 3, NoFalseSuccessCase::Report::New, "pkg/console.xml", 0, 0, 0, {}, 0,
     false, OwnDevUntouched},
    {"ReportThroughDevFd", {"/s", "/d", "/dev/fd/3"}, nullptr, kOwnDev + " && exec 3>descriptor.xml",
     kLoaded + kGenerating + "done.\n", {}, 3, NoFalseSuccessCase::Report::New, "pkg/descriptor.xml", 0, 0, 0, {}, 0,
     false, OwnDevUntouched},
    {"ReportThroughProcSelfFd", {"/s", "/d", "/proc/self/fd/3"}, nullptr, "exec 3>descriptor.xml",
     kLoaded + kGenerating + "done.\n", {}, 3, NoFalseSuccessCase::Report::New, "pkg/descriptor.xml"},
    {"NoReportIsCreatedInDev", {"/s", "/d", "/dev/report.xml"}, nullptr, kOwnDev, kLoaded + kGenerating + "FAILED!\n",
     {"ERROR! : /dev/report.xml: no report is made in /dev or /proc\n"}, 7, NoFalseSuccessCase::Report::Absent, "pkg/dev/report.xml", 0, 0, 0, {}, 0, false, OwnDevUntouched},
};

class NoFalseSuccess : public testing::TestWithParam<NoFalseSuccessCase> {};

// Each line of text, with its newline.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

}  // namespace

TEST_P(NoFalseSuccess, StatusLogAndReport)
{
    const NoFalseSuccessCase& c = GetParam();
    sim::SimCase machine(std::string("no-false-success-") + c.name);
    machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
    // Without a shell the log cannot create its folder.
    machine.makeDir("/var/kiv");
    InstallAdapters(machine, kOneOlder);
    InstallToolAndLibrary(machine, Library::Updates, kOneOlder.size());
    if (c.setUp)
        c.setUp(machine);
    std::vector<std::string> argv = c.wrapper;
    argv.push_back(sim::fwcomponentBinary());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (!c.prelude.empty())
        argv.insert(argv.begin(), {"/bin/bash", "-c", "set -e; " + c.prelude + "; exec \"$@\"", "prelude"});

    const sim::RunResult result = machine.run(argv);

    EXPECT_EQ(result.status, c.status);
    const std::string log = machine.componentLog();
    ASSERT_EQ(log.substr(0, c.logHead.size()), c.logHead) << log;
    const std::vector<std::string> tail = LinesOf(log.substr(c.logHead.size()));
    ASSERT_EQ(tail.size(), c.logTail.size()) << log;
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(tail[i].rfind(c.logTail[i], 0), 0u) << tail[i];
    const bool silent = std::find(c.args.begin(), c.args.end(), "/s") != c.args.end();
    // A report on standard output has the echo go to standard error.
    const auto dash = std::find(c.args.begin(), c.args.end(), "-");
    const bool reportToStandardOutput = dash != c.args.begin() && dash != c.args.end() && *(dash - 1) == "/d";
    const std::string echo = silent ? "" : log;
    EXPECT_EQ(result.err, reportToStandardOutput ? echo : "") << "nothing else on standard error, silent or not";
    EXPECT_EQ(result.out, c.consoleElsewhere || reportToStandardOutput ? "" : echo);

    const std::vector<std::string> calls = sim::dqorj::trace(machine);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("adapterUpdateFlash done", 0) == 0; }),
              c.updates)
        << "flashed only where the run was meant to";
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("adapterUpdateFlash {", 0) == 0; }),
              c.updates);

    const std::string report = machine.hostPath(c.reportPath);
    switch (c.report) {
    case NoFalseSuccessCase::Report::Absent:
        EXPECT_FALSE(std::filesystem::exists(report));
        break;
    case NoFalseSuccessCase::Report::Old:
        EXPECT_EQ(machine.readFile(c.reportPath), kOldReport);
        break;
    case NoFalseSuccessCase::Report::Socket:
        EXPECT_TRUE(std::filesystem::is_socket(std::filesystem::symlink_status(report)));
        break;
    case NoFalseSuccessCase::Report::New: {
        EXPECT_EQ(machine.readFile(c.reportPath), Report(kQF2100Upgrade + kQF2200Rewrite));
        const mode_t mask = umask(0);
        umask(mask);
        struct stat status {};
        ASSERT_EQ(stat(report.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode != 0 ? c.mode : 0666 & ~mask);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        break;
    }
    }
    // No temporary file is left beside the report.
    for (const std::filesystem::path& folder : {std::filesystem::path(machine.pkgDir()),
                                                std::filesystem::path(report).parent_path()}) {
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".vexl_rom_discovery.", 0), 0u) << entry.path();
    }
    if (c.check)
        c.check(machine);
}

INSTANTIATE_TEST_SUITE_P(FailuresAndReports, NoFalseSuccess, testing::ValuesIn(kNoFalseSuccessCases),
                         [](const testing::TestParamInfo<NoFalseSuccessCase>& info) { return info.param.name; });
