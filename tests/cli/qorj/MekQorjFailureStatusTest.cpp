// No failure reads as success: which adapter an id names, the identifier an
// update sends, the image checked before any adapter is touched, and the exit
// status of every failed command, on a simulated machine.

#include "MekQorjE2e.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using mek::kAdapterUsage;
using mek::kBootUsage;
using mek::kReboot;
using mek::kUpdateLock;
using mek::kWarning;
using mek::ToolMachine;

const std::string kUpdatedOne = kWarning + "Updating boot code...\n\n" +
                                "\nBoot code updated successfully\n" + kReboot;

std::string incorrectId(const std::string& id)
{
    return "Error: adapter id \"" + id + "\" in command is incorrect\n";
}

std::string unusableImage(const std::string& path, const std::string& reason)
{
    return kWarning + "Error: image file \"" + path + "\" cannot be used: " + reason + "\n";
}

std::vector<std::string> flashed(const std::string& identifier)
{
    return {"adapterUpdateFlash {\"file\":\"qor_boot_fw\",\"indexStr\":\"" + identifier + "\"}",
            "adapterUpdateFlash done " + identifier};
}

// The calls about adapters: everything but starting and closing the library.
std::vector<std::string> adapterCalls(const std::vector<std::string>& trace)
{
    std::vector<std::string> calls;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(calls), [](const std::string& line) {
        return line.rfind("init_hba_lib ", 0) != 0 &&
               line.rfind("getAllAdaptersIndexString ", 0) != 0 && line != "free_hba_lib";
    });
    return calls;
}

std::vector<std::string> updateCalls(const std::vector<std::string>& trace)
{
    std::vector<std::string> calls;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(calls), [](const std::string& line) {
        return line.rfind("adapterUpdateFlash", 0) == 0;
    });
    return calls;
}

// Runs the tool without the capabilities that let root read any file, so a
// file of mode 000 is unreadable to it as it would be to any other user.
const std::vector<std::string> kWithoutDacOverride = {
    "/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};

// The user nobody, who owns nothing on the machine.
const uid_t kNobody = 65534;
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

// Runs the tool (as root) once nobody has tried to take the update lock as
// flock(1) does, creating it if missing. If that worked, nobody holds it
// while the tool runs, until the wrapper has ended and its reading end of
// the holder's output is gone.
const std::vector<std::string> kUserHoldsTheLock = {
    "/bin/bash", "-c",
    "exec {answer}< <(exec \"${@:2:5}\" flock --nonblock \"$1\" -c 'while echo held; do sleep 0.1; done' "
    "2>/dev/null)\n"
    "read -r -u \"$answer\" _ || true\n"
    "\"${@:7}\"",
    "user-holds-the-lock", kUpdateLock, kAsNobody[0], kAsNobody[1], kAsNobody[2], kAsNobody[3], kAsNobody[4]};

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
    // The adapterUpdateFlash calls the run makes.
    std::vector<std::string> updates;
    // False where the run must not ask the library about any adapter.
    bool touchesAdapters = true;
    std::function<void(sim::SimCase&)> prepare = nullptr;
    std::vector<std::string> wrapper = {};
};

TEST(MekFailureStatus, EachCommandGivesItsSoundResult)
{
    // Three adapters; the third's serial number begins with a digit, the
    // second has no WWN and is known by its MAC.
    Json::Value fixture = mek::threeAdapters();
    fixture["adapters"][2]["hbaData"]["serialNumber"] = "1TS30003";

    const auto folder = [](sim::SimCase& machine) { machine.makeDir("pkg/images"); };
    const auto empty = [](sim::SimCase& machine) { machine.writeFile("pkg/empty_fw", ""); };
    const auto locked = [](sim::SimCase& machine) {
        machine.writeFile("pkg/locked_fw", "QORBOOT image\n", 0000);
    };
    const auto linkToFolder = [](sim::SimCase& machine) {
        machine.makeDir("pkg/images");
        machine.symlink("images", "pkg/images_link");
    };
    // A FIFO with a writer (the tool itself, from the wrapper) and bytes in it,
    // so that a check that let it through would read an image from it, not hang.
    const std::vector<std::string> fifoWithBytes = {
        "/bin/bash", "-c", "mkfifo fifo_fw && exec 3<>fifo_fw && printf 'QORBOOT image' >&3 && exec \"$@\"", "fifo"};
    // Standard output a pipe whose reader has gone.
    const std::vector<std::string> goneConsole = {
        "/bin/bash", "-c",
        "mkfifo console && exec 4<>console && exec >console && exec 4<&- && exec \"$@\"", "gone-console"};
    // What root may have left at the lock's path.
    const auto pipeAtLock = [](sim::SimCase& machine) {
        ASSERT_EQ(mkfifo(machine.hostPath(kUpdateLock).c_str(), 0600), 0);
    };
    const auto linkAtLock = [](sim::SimCase& machine) {
        machine.symlink("/etc/dqorj-sim/fixture.json", kUpdateLock);
    };
    const auto othersLock = [](sim::SimCase& machine) {
        machine.writeFile(kUpdateLock, "", 0600);
        ASSERT_EQ(chown(machine.hostPath(kUpdateLock).c_str(), kNobody, kNobody), 0);
    };
    const auto openLock = [](sim::SimCase& machine) { machine.writeFile(kUpdateLock, "", 0644); };
    const auto groupLock = [](sim::SimCase& machine) { machine.writeFile(kUpdateLock, "", 0640); };
    // The lock as an earlier update left it: this one took it, then found no image.
    const auto rootsLock = [](sim::SimCase& machine) {
        ASSERT_EQ(machine.run({sim::mekBootupdateBinary(), "boot", "--update", "missing_fw", "-a"}).status, 2);
        ASSERT_TRUE(machine.exists(kUpdateLock));
    };
    // A minimal container's /run, where /var/lock leads nowhere.
    const auto withoutRunLock = [](sim::SimCase& machine) { machine.remove("/run/lock"); };
    const std::string cannotLock = "Error: cannot lock " + kUpdateLock + ": ";
    // The first adapter's update runs a program of the library's own.
    const auto helperAtFirst = [&fixture](sim::SimCase& machine) {
        Json::Value changed = fixture;
        changed["adapters"][0]["flash"]["mode"] = "helper";
        sim::dqorj::writeFixture(machine, changed);
    };

    const StatusCase cases[] = {
        // An id that only begins with digits is a serial number, not an index.
        {"serial number beginning with a digit", {"boot", "--update", "1TS30003", "qor_boot_fw"},
         kUpdatedOne, 0, flashed("20:00:00:10:9b:1c:2d:03")},
        {"digits then a letter", {"boot", "--update", "2x", "qor_boot_fw"},
         kWarning + incorrectId("2x"), 2, {}},
        // An adapter without a WWN is updated through its MAC.
        {"adapter without a WWN by index", {"boot", "--update", "2", "qor_boot_fw"}, kUpdatedOne, 0,
         flashed("00:10:9b:3e:4f:02")},
        {"adapter without a WWN by serial number", {"boot", "--update", "TS1000002", "qor_boot_fw"},
         kUpdatedOne, 0, flashed("00:10:9b:3e:4f:02")},
        // SIGCHLD ignored by the parent stays so across exec: the library
        // could not wait for a program of its own, and the update failed.
        {"parent that ignores SIGCHLD", {"boot", "--update", "1", "qor_boot_fw"}, kUpdatedOne, 0,
         flashed("20:00:00:10:9b:1c:2d:01"), true, helperAtFirst, {"env", "--ignore-signal=CHLD"}},
        // Failed commands end non-zero.
        {"query of an unknown id", {"adapter", "--query", "qor-z"}, incorrectId("qor-z"), 2, {}},
        {"update of an unknown id", {"boot", "--update", "qor-z", "qor_boot_fw"},
         kWarning + incorrectId("qor-z"), 2, {}},
        {"query without an id", {"adapter", "--query"},
         "Error: Incorrect argument count for command \"--query\"\n" + kAdapterUsage, 2, {}},
        {"query with two ids", {"adapter", "--query", "1", "2"},
         "Error: Incorrect argument count for command \"--query\"\n" + kAdapterUsage, 2, {}},
        {"update without an image", {"boot", "--update", "qor_boot_fw"},
         "Error: Incorrect argument count for command \"--update\"\n" + kBootUsage, 2, {}},
        // An image that cannot be flashed is refused before any adapter is
        // touched, in both forms.
        {"folder as image, all adapters", {"boot", "--update", "images", "-a"},
         unusableImage("images", "not a regular file"), 2, {}, false, folder},
        {"empty image, one adapter", {"boot", "--update", "1", "empty_fw"},
         unusableImage("empty_fw", "empty file"), 2, {}, false, empty},
        {"empty image, all adapters", {"boot", "--update", "empty_fw", "-a"},
         unusableImage("empty_fw", "empty file"), 2, {}, false, empty},
        // A regular file that opens, but whose first read gives EIO.
        {"image whose first read fails, all adapters", {"boot", "--update", "/proc/self/mem", "-a"},
         unusableImage("/proc/self/mem", "Input/output error"), 2, {}, false},
        {"unreadable image, one adapter", {"boot", "--update", "1", "locked_fw"},
         unusableImage("locked_fw", "Permission denied"), 2, {}, false, locked,
         kWithoutDacOverride},
        {"missing image, all adapters", {"boot", "--update", "missing_fw", "-a"},
         unusableImage("missing_fw", "No such file or directory"), 2, {}, false},
        // Only a regular file is an image; none of these is a folder, and each yields bytes.
        {"FIFO as image", {"boot", "--update", "1", "fifo_fw"}, unusableImage("fifo_fw", "not a regular file"), 2, {},
         false, nullptr, fifoWithBytes},
        {"character device as image", {"boot", "--update", "/dev/zero", "-a"},
         unusableImage("/dev/zero", "not a regular file"), 2, {}, false},
        {"link to a folder as image", {"boot", "--update", "1", "images_link"},
         unusableImage("images_link", "not a regular file"), 2, {}, false, linkToFolder},
        // A console that has gone away used to end the update by SIGPIPE half way through its messages.
        {"update with a gone console", {"boot", "--update", "1", "qor_boot_fw"}, "", 0,
         flashed("20:00:00:10:9b:1c:2d:01"), true, nullptr, goneConsole},
        // What sits at the update lock's path neither holds the run nor leads elsewhere.
        {"pipe at the lock", {"boot", "--update", "qor_boot_fw", "-a"}, cannotLock + "not a regular file\n", 2, {},
         false, pipeAtLock},
        {"link at the lock", {"boot", "--update", "1", "qor_boot_fw"},
         cannotLock + "Too many levels of symbolic links\n", 2, {}, false, linkAtLock},
        // No other user can make the lock first, or open root's and hold it,
        // to stop every update.
        {"another user's lock made first", {"boot", "--update", "1", "qor_boot_fw"}, kUpdatedOne, 0,
         flashed("20:00:00:10:9b:1c:2d:01"), true, nullptr, kUserHoldsTheLock},
        {"another user holding root's lock", {"boot", "--update", "1", "qor_boot_fw"}, kUpdatedOne, 0,
         flashed("20:00:00:10:9b:1c:2d:01"), true, rootsLock, kUserHoldsTheLock},
        // A lock that another user may open is refused, not replaced.
        {"lock owned by another user", {"boot", "--update", "1", "qor_boot_fw"},
         cannotLock + "owned by user 65534, not by root\n", 2, {}, false, othersLock},
        {"lock open to other users", {"boot", "--update", "qor_boot_fw", "-a"},
         cannotLock + "mode 0644 lets other users open it\n", 2, {}, false, openLock},
        {"lock its group may open", {"boot", "--update", "1", "qor_boot_fw"},
         cannotLock + "mode 0640 lets other users open it\n", 2, {}, false, groupLock},
        {"machine without /run/lock", {"boot", "--update", "1", "qor_boot_fw"}, kUpdatedOne, 0,
         flashed("20:00:00:10:9b:1c:2d:01"), true, withoutRunLock},
        // Any other failure names the place and the reason.
        {"update by another user", {"boot", "--update", "1", "qor_boot_fw"},
         cannotLock + "Permission denied\n", 2, {}, false, nullptr, kAsNobody},
    };
    for (const StatusCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ToolMachine tool("mek-status", fixture);
        if (testCase.prepare)
            testCase.prepare(tool.machine);
        std::vector<std::string> argv = testCase.wrapper;
        argv.push_back(sim::mekBootupdateBinary());
        argv.insert(argv.end(), testCase.args.begin(), testCase.args.end());
        const sim::RunResult result = tool.machine.run(argv);
        EXPECT_EQ(result.out, testCase.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, testCase.status);
        const std::vector<std::string> trace = tool.trace();
        EXPECT_EQ(updateCalls(trace), testCase.updates);
        if (!testCase.touchesAdapters) {
            EXPECT_EQ(adapterCalls(trace), std::vector<std::string>{});
        }
    }
}

}  // namespace
