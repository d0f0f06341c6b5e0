#include "SimCase.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Runs the command on the machine in a child of its own mount namespace, where
// the host's /etc and /var are the folders host/etc and host/var (bound, not
// laid over the real ones: the machine's own overlays could not stack on a
// second overlay); the host itself is not touched. The child's exit status: 0
// when the command ran, 77 when no such namespace could be made.
int runOnHost(sim::SimCase& machine, const std::string& host, const std::vector<std::string>& argv)
{
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        for (const char* dir : {"/etc", "/var"}) {
            if (mount((host + dir).c_str(), dir, nullptr, MS_BIND, nullptr) != 0)
                _exit(77);
        }
        try {
            machine.run(argv);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// While it lives, the process works in another folder.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path)
        : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(before_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path before_;
};

}  // namespace

// The harness itself: fixtures appear at the machine's own paths, written
// files land in the case, and the host stays untouched.
TEST(SimHarness, FixturesAppearAtMachinePathsAndWritesStayInTheCase)
{
    sim::SimCase machine("harness");
    machine.writeFile("/etc/hba.conf", "lib /usr/lib/libsim.so\n");
    machine.writeFile("/sys/bus/pci/devices/0000:05:00.1/vendor", "0x1077\n");
    machine.writeFile("/lib/cim/marker", "cim\n");
    machine.writeFile("pkg/reference.xml", "<x/>\n");
    machine.writeFile("/run/marker", "run\n");

    const sim::RunResult result = machine.run(
        {"/bin/sh", "-c",
         "cat /etc/hba.conf /sys/bus/pci/devices/0000:05:00.1/vendor /lib/cim/marker "
         "reference.xml /run/marker; mkdir -p /var/kiv && echo logged > /var/kiv/Component.log; "
         "echo locked > /run/lock/fwsim-harness.lock; echo oops >&2; exit 3"});

    EXPECT_EQ(result.out, "lib /usr/lib/libsim.so\n0x1077\ncim\n<x/>\nrun\n");
    EXPECT_EQ(result.err, "oops\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(machine.componentLog(), "logged\n");
    EXPECT_NE(access("/lib/cim/marker", F_OK), 0);
    EXPECT_NE(access("/run/marker", F_OK), 0);
    EXPECT_EQ(machine.readFile("/run/lock/fwsim-harness.lock"), "locked\n");
    EXPECT_NE(access("/run/lock/fwsim-harness.lock", F_OK), 0);
}

// A host where fwcomponent ran before holds its log, and the servers it runs
// on hold a release file and hba.conf: none of them may reach a case, while
// the case's own files, and the rest of the host, are seen as they are.
TEST(SimHarness, TheHostsLogReleaseFilesAndHbaConfNeverShowThrough)
{
    const sim::TemporaryFolder host("fwsim-host-");
    writeFile(host.path() + "/etc/fwsim-host-file", "the rest of the host\n");
    writeFile(host.path() + "/etc/hba.conf", "qlogic /usr/lib/libqlsdm.so\n");
    writeFile(host.path() + "/etc/redhat-release", "Red Hat Enterprise Linux Server release 6.10 (Santiago)\n");
    writeFile(host.path() + "/etc/SuSE-release", "SUSE Linux Enterprise Server 11 (x86_64)\n");
    writeFile(host.path() + "/var/kiv/Component.log", "an earlier run's log\n");

    const std::string look =
        "cat /etc/fwsim-host-file; "
        "for path in /etc/hba.conf /etc/redhat-release /etc/SuSE-release /var/kiv; do "
        "if [ -d \"$path\" ]; then echo \"$path:\" $(ls -A \"$path\"); "
        "elif [ -e \"$path\" ]; then cat \"$path\"; else echo \"no $path\"; fi; done";
    const struct {
        const char* name;
        std::function<void(sim::SimCase&)> setUp;
        std::string out;
    } cases[] = {
        {"a bare machine", nullptr,
         "the rest of the host\nno /etc/hba.conf\nno /etc/redhat-release\nno /etc/SuSE-release\nno /var/kiv\n"},
        {"a case with files of its own",
         [](sim::SimCase& machine) {
             machine.writeFile("/etc/hba.conf", "tessolan /usr/lib/qorhbaapi.so\n");
             machine.writeFile("/etc/SuSE-release", "the case's release\n");
             machine.writeFile("/var/kiv/own.log", "the case's log\n");
         },
         "the rest of the host\ntessolan /usr/lib/qorhbaapi.so\nno /etc/redhat-release\nthe case's release\n"
         "/var/kiv: own.log\n"},
        {"a case with an empty log folder", [](sim::SimCase& machine) { machine.makeDir("/var/kiv"); },
         "the rest of the host\nno /etc/hba.conf\nno /etc/redhat-release\nno /etc/SuSE-release\n/var/kiv:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimCase machine("harness-host");
        if (c.setUp)
            c.setUp(machine);
        const int ran = runOnHost(machine, host.path(), {"/bin/sh", "-c", look});
        if (ran == 77)
            GTEST_SKIP() << "no mount namespace with a host's /etc and /var of the test's own";
        ASSERT_EQ(ran, 0) << slurp(machine.dir() + "/stderr");
        EXPECT_EQ(slurp(machine.dir() + "/stdout"), c.out);
        EXPECT_EQ(slurp(machine.dir() + "/stderr"), "");
    }
}

TEST(SimHarness, StdinIsEmptyAndExtraEnvironmentReachesTheProgram)
{
    sim::SimCase machine("harness-env");
    const sim::RunResult result =
        machine.run({"/bin/sh", "-c", "cat; echo \"$SIM_FLAG\""}, {"SIM_FLAG=on"});
    EXPECT_EQ(result.out, "on\n");
    EXPECT_EQ(result.status, 0);
}

// A command named by a relative path is the caller's file when the caller's
// folder holds it, as a shell would run it there, and the package's otherwise.
TEST(SimHarness, ARelativeCommandPathIsTheCallersFileWhenTheCallerHasIt)
{
    const sim::TemporaryFolder caller("fwsim-caller-");
    writeFile(caller.path() + "/tools/probe", "#!/bin/sh\necho caller\n");
    std::filesystem::permissions(caller.path() + "/tools/probe", static_cast<std::filesystem::perms>(0755));
    const struct {
        const char* command;
        std::string out;
    } cases[] = {
        {"tools/probe", "caller\n"},
        {"./tools/probe", "caller\n"},
        {"kit/probe", "package\n"},
    };
    const WorkingDirectory inCaller(caller.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        sim::SimCase machine("harness-relative");
        machine.writeFile("pkg/tools/probe", "#!/bin/sh\necho package\n", 0755);
        machine.writeFile("pkg/kit/probe", "#!/bin/sh\necho package\n", 0755);
        const sim::RunResult result = machine.run({c.command});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST(SimHarness, AnUnknownMachinePathIsRefused)
{
    sim::SimCase machine("harness-path");
    EXPECT_THROW(machine.hostPath("/home/x"), std::invalid_argument);
}
