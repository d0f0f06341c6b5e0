// The real fwcomponent on the simulated machine: command lines against
// console output, component log and exit status.
#include "ComponentTexts.h"
#include "SimCase.h"

#include <gtest/gtest.h>

namespace {

using testing_support::kSeparator;
using testing_support::kUsage;

const std::string kParseError = "ERROR! : Failed to parse command line\n";
const std::string kNoAdapters = testing_support::kLoaded + testing_support::kNoAdaptersWarning;
const std::string kNoCatalogue = kSeparator + "Loading references...FAILED!\n";

// Each way the catalogue cannot be loaded ends the step with the line that says why.
const std::string kUnparsed = "ERROR! : reference.xml: could not be parsed\n";
const std::string kNoCatalogueFile = kNoCatalogue + "ERROR! : reference.xml: No such file or directory\n";

enum class Catalogue { Fixture, Missing, Empty, Malformed, Folder, Unreadable, Amplifying, AmplifyingInAll };

// Devices whose model values reference a 30,000-byte entity that many times:
// well-formed, but beyond what one value may expand to (3 times in one
// device), or what all values together may (36 devices).
std::string AmplifyingCatalogue(int devices, int references)
{
    std::string value;
    for (int i = 0; i < references; ++i)
        value += "&m;";
    std::string body;
    for (int i = 0; i < devices; ++i)
        body += "<device><model value=\"" + value + "\"/></device>";
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE bralto_fchba_reference [\n<!ENTITY m \"" +
           std::string(30000, 'm') + "\">\n]>\n<bralto_fchba_reference><devices>" + body +
           "</devices></bralto_fchba_reference>\n";
}

// Runs the command without the capabilities that let root read any file.
const std::vector<std::string> kWithoutReadingAnyFile = {
    "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-dac_override,-dac_read_search"};

struct Case {
    const char* name;
    std::vector<std::string> args;
    Catalogue catalogue;
    std::string console;
    std::string log;
    int status;
    // The XML library's messages follow in the log (and on the console unless
    // silent), and then this line.
    bool libraryMessages = false;
    std::string lastLine = "";
};

const Case kCases[] = {
    {"NoSwitches", {}, Catalogue::Fixture, kNoAdapters, kNoAdapters, 7},
    {"Silent", {"/s"}, Catalogue::Fixture, "", kNoAdapters, 7},
    {"SilentDash", {"-s"}, Catalogue::Fixture, "", kNoAdapters, 7},
    {"Force", {"/f", "-e", "/g"}, Catalogue::Fixture, kNoAdapters, kNoAdapters, 7},
    {"SwitchesMatchOnlyExactly", {"/S", "/F", "-S", "/sx", "s"}, Catalogue::Fixture, kNoAdapters,
     kNoAdapters, 7},
    {"DiscoveryWithoutAdapters", {"/d", "report.xml"}, Catalogue::Fixture, kNoAdapters, kNoAdapters, 7},
    {"DiscoveryPathLooksLikeASwitch", {"/d", "/s"}, Catalogue::Fixture, kNoAdapters, kNoAdapters, 7},
    {"Usage", {"/h"}, Catalogue::Fixture, kUsage, "", 3},
    {"UsageDash", {"-h"}, Catalogue::Missing, kUsage, "", 3},
    {"UsageIsNeverSilent", {"/s", "/h"}, Catalogue::Fixture, kUsage, "", 3},
    {"UsageEndsTheArguments", {"/h", "/d"}, Catalogue::Fixture, kUsage, "", 3},
    {"UsageAfterDiscovery", {"/d", "report.xml", "/h"}, Catalogue::Fixture, kUsage, "", 3},
    {"DiscoveryWithoutPath", {"/d"}, Catalogue::Fixture, kUsage + kParseError, "", 7},
    {"DiscoveryWithoutPathSilent", {"/s", "-d"}, Catalogue::Fixture, kUsage + kParseError, "", 7},
    // A missing catalogue, or one beyond the expansion limits, used to fail
    // without a word of why.
    {"CatalogueMissing", {}, Catalogue::Missing, kNoCatalogueFile, kNoCatalogueFile, 7},
    {"CatalogueMissingSilent", {"/s"}, Catalogue::Missing, "", kNoCatalogueFile, 7},
    {"CatalogueEmpty", {}, Catalogue::Empty, kNoCatalogue, kNoCatalogue, 7, true, kUnparsed},
    {"CatalogueMalformed", {"/d", "report.xml"}, Catalogue::Malformed, kNoCatalogue, kNoCatalogue, 7, true,
     kUnparsed},
    // The library's messages used to reach standard error even in a silent run.
    {"CatalogueMalformedSilent", {"/s"}, Catalogue::Malformed, "", kNoCatalogue, 7, true, kUnparsed},
    {"CatalogueIsAFolder", {}, Catalogue::Folder, kNoCatalogue + "ERROR! : reference.xml: not a regular file\n",
     kNoCatalogue + "ERROR! : reference.xml: not a regular file\n", 7},
    {"CatalogueUnreadable", {}, Catalogue::Unreadable, kNoCatalogue + "ERROR! : reference.xml: Permission denied\n",
     kNoCatalogue + "ERROR! : reference.xml: Permission denied\n", 7},
    {"CatalogueExpandsBeyondTheValueLimit",
     {"/d", "report.xml"},
     Catalogue::Amplifying,
     kNoCatalogue + "ERROR! : reference.xml:5: the value of model expands beyond 65536 bytes, the limit of one value\n",
     kNoCatalogue + "ERROR! : reference.xml:5: the value of model expands beyond 65536 bytes, the limit of one value\n",
     7},
    {"CatalogueExpandsBeyondItsOwnLimitSilent",
     {"/s"},
     Catalogue::AmplifyingInAll,
     "",
     kNoCatalogue + "ERROR! : reference.xml:5: the values expand beyond 1048576 bytes, the limit of this catalogue: "
                    "4 times its size in bytes, at least 1048576\n",
     7},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class FwcomponentRun : public testing::TestWithParam<Case> {};

// The lines after the expected head, which must all be the XML library's
// messages as the log gives them; "(no head)" when text does not begin with it.
std::vector<std::string> LibraryLinesAfter(const std::string& text, const std::string& head)
{
    if (text.compare(0, head.size(), head) != 0)
        return {"(no head)"};
    std::vector<std::string> lines;
    for (size_t start = head.size(); start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void ExpectLibraryMessages(const std::string& text, const std::string& head)
{
    const std::vector<std::string> lines = LibraryLinesAfter(text, head);
    EXPECT_FALSE(lines.empty()) << text;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("ERROR! : ", 0), 0u) << line;
        EXPECT_EQ(line.back(), '\n') << line;
    }
}

}  // namespace

TEST_P(FwcomponentRun, ConsoleLogAndStatus)
{
    const Case& c = GetParam();
    sim::SimCase machine(std::string("component-") + c.name);
    switch (c.catalogue) {
    case Catalogue::Fixture:
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        break;
    case Catalogue::Missing:
        break;
    case Catalogue::Empty:
        machine.writeFile("pkg/reference.xml", "");
        break;
    case Catalogue::Malformed:
        machine.writeFile("pkg/reference.xml", "<bralto_fchba_reference><devices></bralto_fchba_reference>");
        break;
    case Catalogue::Folder:
        machine.makeDir("pkg/reference.xml");
        break;
    case Catalogue::Unreadable:
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue(), 0);
        break;
    case Catalogue::Amplifying:
        machine.writeFile("pkg/reference.xml", AmplifyingCatalogue(1, 3));
        break;
    case Catalogue::AmplifyingInAll:
        machine.writeFile("pkg/reference.xml", AmplifyingCatalogue(36, 1));
        break;
    }
    std::vector<std::string> argv;
    if (c.catalogue == Catalogue::Unreadable)
        argv = kWithoutReadingAnyFile;
    argv.push_back(sim::fwcomponentBinary());
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    const sim::RunResult result = machine.run(argv);

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, "");
    // The log folder and file exist from construction on, whatever the command line.
    ASSERT_TRUE(machine.exists("/var/kiv/Component.log"));
    if (c.libraryMessages) {
        const std::string log = machine.componentLog();
        ASSERT_GE(log.size(), c.lastLine.size());
        EXPECT_EQ(log.substr(log.size() - c.lastLine.size()), c.lastLine);
        ExpectLibraryMessages(log.substr(0, log.size() - c.lastLine.size()), c.log);
        EXPECT_EQ(result.out, c.console.empty() ? "" : machine.componentLog());
    } else {
        EXPECT_EQ(result.out, c.console);
        EXPECT_EQ(machine.componentLog(), c.log);
    }
    // Nothing but a report run writes a report, and none of these reaches the writer.
    EXPECT_FALSE(machine.exists("pkg/report.xml"));
    EXPECT_FALSE(machine.exists("pkg/-s"));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, FwcomponentRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FwcomponentLog, EachRunAppendsToTheLogOfEarlierRuns)
{
    sim::SimCase machine("component-append");
    machine.writeFile("/var/kiv/Component.log", "flash tool output\n");
    machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
    machine.run({sim::fwcomponentBinary()});
    machine.run({sim::fwcomponentBinary(), "/s"});
    EXPECT_EQ(machine.componentLog(), "flash tool output\n" + kNoAdapters + kNoAdapters);
}

// A log that cannot be opened, or whose writes fail, costs one line after each
// message, on the console even in a silent run, and the run goes on to its
// usual end. A full disk used to lose every line without a word.
TEST(FwcomponentLog, AnUnwritableLogIsReportedAndTheRunCarriesOn)
{
    const std::string failure = "ERROR : Unable to write to log file\n";
    const std::string messages[] = {kSeparator, "Loading references...done.\n", "Performing discovery...\n",
                                    "WARNING! : No supported adapters found.\n"};
    std::string noisy;
    std::string quiet;
    for (const std::string& message : messages) {
        noisy += message + failure;
        quiet += failure;
    }

    const struct {
        const char* name;
        // Shell commands run in the machine's namespace just before fwcomponent.
        std::string prelude;
    } cases[] = {
        {"a folder in place of the file", "mkdir -p /var/kiv/Component.log"},
        // One page, taken by a filler; the log file itself needs no page until written.
        {"a full file system", "mkdir -p /var/kiv && mount -t tmpfs -o size=4k sim-kiv /var/kiv && "
                               "{ head -c 8192 /dev/zero >/var/kiv/filler 2>/dev/null || true; } && "
                               "touch /var/kiv/Component.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine("component-unwritable");
        machine.writeFile("pkg/reference.xml", sim::referenceCatalogue());
        for (const bool silent : {false, true}) {
            std::vector<std::string> argv{"/bin/bash", "-c", "set -e; " + c.prelude + "; exec \"$@\"", "prelude",
                                          sim::fwcomponentBinary()};
            if (silent)
                argv.push_back("/s");
            const sim::RunResult result = machine.run(argv);
            EXPECT_EQ(result.out, silent ? quiet : noisy);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 7);
        }
    }
}
