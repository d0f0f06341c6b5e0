/*
 * Gives each test case a private folder that stands in for a machine's file system, maps the
 * machine's paths onto it and runs simrun.sh there as a child process. Every file helper goes
 * through hostPath, so a path outside the mapped tops is refused before anything is touched. A run
 * is startRun (build the words and delete the earlier outputs), then a fork and exec of those
 * words, a wait, and endRun, which reads the stdout, stderr and status files the script left in
 * the case folder. runOnTerminal adds a pseudo-terminal for the child and a deadline after which
 * its whole session is killed.
 */
#include "SimCase.h"

#include "TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace sim {

namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare stops at the end of text, so a text shorter than prefix never matches: "/run" is not
    // under "/run/".
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string slurp(const std::string& path)
{
    // A missing file leaves nothing to read, so the result is "", which componentLog relies on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<char*> argumentVector(std::vector<std::string>& words)
{
    // The pointers point into the strings of words, which must outlive args and stay unchanged
    // until exec.
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    // execv needs the list to end with a null pointer.
    args.push_back(nullptr);
    return args;
}

// A new pseudo-terminal whose master side this process holds.
class PseudoTerminal {
public:
    // O_NOCTTY keeps the master from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps it out of the exec'd program; the slave must be unlocked before the child can open it
    // by name.
    PseudoTerminal()
        : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        char name[128] = {};
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here.
            if (master_ >= 0)
                close(master_);
            throw std::runtime_error("cannot create a pseudo-terminal");
        }
        slaveName_ = name;
    }
    ~PseudoTerminal() { close(master_); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // In a child about to exec: a session of its own whose controlling
    // terminal, standard input and standard output are the slave side.
    void becomeControllingTerminal() const
    {
        // Only a session leader without a controlling terminal can take one with TIOCSCTTY; exit
        // status 125 tells a setup failure apart from 127 for a failed exec, and endRun throws on
        // either.
        if (setsid() < 0)
            _exit(125);
        const int slave = open(slaveName_.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
            _exit(125);
        // Standard error is left as inherited.
        if (dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0)
            _exit(125);
        // When open returned 0 or 1, that descriptor is now the standard stream itself and must
        // stay open.
        if (slave > STDERR_FILENO)
            close(slave);
    }

    // Reads and drops what was written to the terminal, waiting a tenth of a
    // second at most, so that no writer ever waits for room.
    void drain() const
    {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            return;
        char dropped[256];
        // One read of at most 256 bytes per call; the caller's loop repeats it.
        if ((ready.revents & POLLIN) != 0 && read(master_, dropped, sizeof dropped) > 0)
            return;
        // No slave side open (yet, or any more): poll would not wait at all.
        usleep(20000);
    }

private:
    int master_;
    std::string slaveName_;
};

// Forks the child that runs simrun.sh, on the terminal when one is given.
pid_t startChild(std::vector<std::string> words, const PseudoTerminal* terminal)
{
    // The argument list is built before fork, so the child only has to call exec.
    std::vector<char*> args = argumentVector(words);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (terminal != nullptr)
            terminal->becomeControllingTerminal();
        // execv does not search PATH: args[0] is the script path fixed at build time.
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

}  // namespace

SimCase::SimCase(const std::string& name)
{
    dir_ = createTemporaryFolder("fwsim-" + name + "-");
    // create_directories also makes the parents, "root" and "run" among them.
    for (const char* sub : {"root/etc", "root/var", "root/usr", "root/sys", "run/lock", "pkg"})
        fs::create_directories(dir_ + "/" + sub);
    // As on a machine: /run root's, /run/lock open to all (sticky).
    fs::permissions(dir_ + "/run", static_cast<fs::perms>(0755));
    fs::permissions(dir_ + "/run/lock", static_cast<fs::perms>(01777));
}

SimCase::~SimCase()
{
    // SIM_KEEP=1 leaves the case folder in place for inspection.
    const char* keep = std::getenv("SIM_KEEP");
    if (keep != nullptr && std::string(keep) == "1")
        return;
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(dir_, ignored);
}

std::string SimCase::hostPath(const std::string& path) const
{
    // Examples: "/etc/hba.conf" becomes dir_/root/etc/hba.conf, "/lib/cim/x" becomes
    // dir_/root/usr/lib/cim/x and "/run/lock/a" becomes dir_/run/lock/a.
    if (path == "pkg" || startsWith(path, "pkg/"))
        return dir_ + "/" + path;
    // The machine's /run is a folder of the case (see simrun.sh).
    if (startsWith(path, "/run/"))
        return dir_ + path;
    // /lib and /lib64 are links into /usr on the machines this runs on.
    if (startsWith(path, "/lib/") || startsWith(path, "/lib64/"))
        return dir_ + "/root/usr" + path;
    // Each top ends in "/", so "/etc" alone or "/etcx" throws.
    for (const char* top : {"/etc/", "/var/", "/usr/", "/sys/"}) {
        if (startsWith(path, top))
            return dir_ + "/root" + path;
    }
    throw std::invalid_argument("not a path of the simulated machine: " + path);
}

void SimCase::writeFile(const std::string& path, const std::string& content, mode_t mode)
{
    const fs::path target = hostPath(path);
    fs::create_directories(target.parent_path());
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            throw std::runtime_error("cannot write " + target.string());
    }
    // The mode replaces all permission bits, those that umask cleared at creation included.
    fs::permissions(target, static_cast<fs::perms>(mode));
}

void SimCase::copyFile(const std::string& source, const std::string& path, mode_t mode)
{
    const fs::path target = hostPath(path);
    fs::create_directories(target.parent_path());
    // copy_file throws on failure; a file already at the target is replaced.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, static_cast<fs::perms>(mode));
}

void SimCase::symlink(const std::string& target, const std::string& path)
{
    const fs::path link = hostPath(path);
    fs::create_directories(link.parent_path());
    // target is stored as given, not translated by hostPath; create_symlink throws when path
    // already exists.
    fs::create_symlink(target, link);
}

void SimCase::makeDir(const std::string& path)
{
    fs::create_directories(hostPath(path));
}

void SimCase::remove(const std::string& path)
{
    fs::remove_all(hostPath(path));
}

bool SimCase::exists(const std::string& path) const
{
    std::error_code ignored;
    // symlink_status makes a dangling link count as existing; hostPath still throws for a path
    // outside the machine.
    return fs::exists(fs::symlink_status(hostPath(path), ignored));
}

std::string SimCase::readFile(const std::string& path) const
{
    return slurp(hostPath(path));
}

std::vector<std::string> SimCase::startRun(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& env) const
{
    // Example: run({"pkg/tool", "-q"}, {"A=1"}) gives {SIMRUN_SCRIPT, dir_, "A=1", "--",
    // "pkg/tool", "-q"}.
    std::vector<std::string> words{SIMRUN_SCRIPT, dir_};
    words.insert(words.end(), env.begin(), env.end());
    words.push_back("--");
    words.insert(words.end(), argv.begin(), argv.end());
    // Removed so that endRun never reads what an earlier run left; a file that is not there is no
    // error.
    for (const char* name : {"/stdout", "/stderr", "/status"})
        fs::remove(dir_ + name);
    return words;
}

RunResult SimCase::endRun(int waitStatus) const
{
    // A non-zero exit here is the harness failing; the program's own exit status is in the status
    // file.
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0)
        throw std::runtime_error("the simulated machine could not run the case: " +
                                 slurp(dir_ + "/stderr"));
    RunResult result;
    result.out = slurp(dir_ + "/stdout");
    result.err = slurp(dir_ + "/stderr");
    // stoi throws when the status file is missing or empty.
    result.status = std::stoi(slurp(dir_ + "/status"));
    return result;
}

RunResult SimCase::run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const pid_t child = startChild(startRun(argv, env), nullptr);
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0) {
    }
    return endRun(waitStatus);
}

RunResult SimCase::runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 int limitSeconds)
{
    // Held open all along, and never written to: a read of the terminal waits.
    const PseudoTerminal terminal;
    // terminal is declared before the child starts, so the master stays open through the wait and
    // the kill.
    const pid_t child = startChild(startRun(argv, env), &terminal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int waitStatus = 0;
    for (;;) {
        // WNOHANG returns 0 while the child is still running.
        const pid_t ended = waitpid(child, &waitStatus, WNOHANG);
        if (ended == child)
            return endRun(waitStatus);
        if (ended < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed for the run on a terminal");
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        // drain also paces the loop, waiting up to a tenth of a second each time.
        terminal.drain();
    }
    // The child leads its own session: its process group holds all it started there.
    kill(-child, SIGKILL);
    // Reaps the killed child so that no zombie remains.
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("the run on a terminal did not end within " + std::to_string(limitSeconds) +
                             " s and was killed");
}

void writePciIds(SimCase& machine, const std::string& folder, const std::string& vendor,
                 const std::string& device, const std::string& subsystemVendor,
                 const std::string& subsystemDevice)
{
    // folder is a machine path, for example a device folder under /sys, mapped by writeFile.
    machine.writeFile(folder + "/vendor", vendor + "\n");
    machine.writeFile(folder + "/device", device + "\n");
    machine.writeFile(folder + "/subsystem_vendor", subsystemVendor + "\n");
    machine.writeFile(folder + "/subsystem_device", subsystemDevice + "\n");
}

// Paths set as macros when the tests are built.
std::string fwcomponentBinary() { return FWCOMPONENT_BIN; }
std::string mekBootupdateBinary() { return MEK_BOOTUPDATE_BIN; }
std::string referenceCatalogue() { return slurp(SIM_COMPONENT_FIXTURES "/reference.xml"); }
std::string signalLibrary() { return SIM_SIGNAL_LIBRARY; }

}  // namespace sim
