/*
 * Checks DetectReleaseName, which reads a Red Hat release file and then a SuSE one through each
 * file's print command and maps the text to a short release name. A helper writes each file into a
 * fresh WorkFolder only when a case supplies its text, so an absent file is itself a case. The
 * first test covers recognition and file order with commands that run normally. The second swaps
 * in a command that is missing or kills its shell, and checks that the result carries that command
 * and a reason as a failure.
 */
#include "ComponentTestSupport.h"
#include "OsDetection.h"

#include <gtest/gtest.h>

#include <optional>

using testing_support::WorkFolder;

namespace {

// Holds the two release-file records, each a path plus the shell command that prints it, in the
// order DetectReleaseName takes them.
struct ReleaseFiles {
    ReleaseFile redHat;
    ReleaseFile suse;
};

// The two release files in the folder, read with cat; each written when given.
ReleaseFiles WriteReleaseFiles(const WorkFolder& folder, const std::optional<std::string>& redHat,
                               const std::optional<std::string>& suse)
{
    // Both path and command are built even for a file left unwritten, so a missing file is seen
    // through a path that does not exist.
    ReleaseFiles files{{folder.file("redhat-release"), "cat " + folder.file("redhat-release")},
                       {folder.file("SuSE-release"), "cat " + folder.file("SuSE-release")}};
    if (redHat)
        testing_support::WriteFile(files.redHat.path, *redHat);
    if (suse)
        testing_support::WriteFile(files.suse.path, *suse);
    return files;
}

}  // namespace

// An existing Red Hat file is the only one read, even when its text names no known release. The
// name must open the text and later lines are ignored. In this table Red Hat 4 to 6 and SUSE 10
// and 11 are recognised.
TEST(DetectReleaseName, RecognisesTheReleaseFromTheFirstExistingFile)
{
    const std::string rhel5 = "Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n";
    const std::string sles11 = "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n";
    const struct {
        const char* name;
        std::optional<std::string> redHat;
        std::optional<std::string> suse;
        std::wstring release;
    } cases[] = {
        {"rhel5 with its line end", rhel5, std::nullopt, L"rhel5"},
        {"rhel4 without a line end", "Red Hat Enterprise Linux release 4", std::nullopt, L"rhel4"},
        {"rhel4 AS", "Red Hat Enterprise Linux AS release 4 (Nahant Update 8)\n", std::nullopt, L"rhel4"},
        {"rhel6", "Red Hat Enterprise Linux Server release 6.10 (Santiago)\n", std::nullopt, L"rhel6"},
        {"further lines", "Red Hat Enterprise Linux Server release 5.4\nsecond line\n", std::nullopt,
         L"rhel5"},
        {"rhel7 is unknown", "Red Hat Enterprise Linux Server release 7.9 (Maipo)\n", std::nullopt, L""},
        {"the text must begin with the name", " Red Hat Enterprise Linux Server release 5.4\n",
         std::nullopt, L""},
        {"an empty Red Hat file", "", std::nullopt, L""},
        {"Red Hat first, SuSE never read", "CentOS release 5.4 (Final)\n", sles11, L""},
        {"Red Hat wins over SuSE", rhel5, sles11, L"rhel5"},
        {"sles11", std::nullopt, sles11, L"sles11"},
        {"sles10", std::nullopt, "SUSE Linux Enterprise Server 10 (x86_64)\nVERSION = 10\n", L"sles10"},
        {"sles12 is unknown", std::nullopt, "SUSE Linux Enterprise Server 12 SP5\n", L""},
        {"openSUSE is unknown", std::nullopt, "openSUSE 11.1 (x86_64)\n", L""},
        {"no release file", std::nullopt, std::nullopt, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        const ReleaseFiles files = WriteReleaseFiles(folder, c.redHat, c.suse);
        const ReleaseDetection detected = DetectReleaseName(files.redHat, files.suse);
        EXPECT_EQ(detected.name, c.release);
        // Every command here runs normally, so no failure is expected, even with no file or an
        // unknown name.
        EXPECT_FALSE(detected.failure);
    }
}

// A release file whose command could not run used to read as a release the
// component does not know; only a file that exists is read.
TEST(DetectReleaseName, AReleaseFileThatCannotBeReadIsAFailure)
{
    const std::string rhel6 = "Red Hat Enterprise Linux Server release 6.10 (Santiago)\n";
    // Kills the shell that runs it, so the read ends by a signal rather than with an exit code.
    const std::string broken = "kill -KILL $$";
    const struct {
        const char* name;
        std::optional<std::string> redHat;
        std::optional<std::string> suse;
        bool redHatBroken;
        bool suseBroken;
        // The command that could not run, with the folder as FOLDER; none when the read ran.
        std::optional<std::string> failed;
        std::wstring release;
    } cases[] = {
        {"the Red Hat file's command is missing", rhel6, std::nullopt, true, false, "cat-missing FOLDER/redhat-release",
         L""},
        {"the SuSE file's command is killed", std::nullopt, "SUSE Linux Enterprise Server 11\n", false, true, broken,
         L""},
        {"a Red Hat file leaves the SuSE command unrun", rhel6, "SUSE Linux Enterprise Server 11\n", false, true,
         std::nullopt, L"rhel6"},
        {"no release file, no command run", std::nullopt, std::nullopt, true, true, std::nullopt, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        ReleaseFiles files = WriteReleaseFiles(folder, c.redHat, c.suse);
        // Commands are replaced after the files are written, so when a file exists, any failure
        // comes only from running its command.
        if (c.redHatBroken)
            files.redHat.printCommand = "cat-missing " + files.redHat.path;
        if (c.suseBroken)
            files.suse.printCommand = broken;

        const ReleaseDetection detected = DetectReleaseName(files.redHat, files.suse);

        EXPECT_EQ(detected.name, c.release);
        // Only a command that actually ran can fail. An existing Red Hat file stops detection
        // before the broken SuSE command, and a missing file's command is never run.
        ASSERT_EQ(detected.failure.has_value(), c.failed.has_value());
        if (!c.failed)
            continue;
        std::string command = *c.failed;
        // The expected command names the per-case folder, known only once that folder exists, so
        // the FOLDER marker is swapped for its path.
        if (command.find("FOLDER") != std::string::npos)
            command.replace(command.find("FOLDER"), 6, folder.path());
        EXPECT_EQ(detected.failure->command, command);
        EXPECT_FALSE(detected.failure->reason.empty());
    }
}
