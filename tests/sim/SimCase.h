#ifndef SIM_SIMCASE_H
#define SIM_SIMCASE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// One simulated machine: a private folder whose fixture tree stands in for
// /etc, /var, /usr and /sys, and whose run folder for /run, while a program
// runs in it (see simrun.sh).
// Absolute paths given to it are the machine's own ("/etc/hba.conf",
// "/sys/bus/pci/devices/...", "/lib/cim/..."); "pkg/..." is the package folder,
// the program's working directory.
class SimCase {
public:
    explicit SimCase(const std::string& name);
    ~SimCase();
    SimCase(const SimCase&) = delete;
    SimCase& operator=(const SimCase&) = delete;

    // Where a machine path lives in the case folder.
    std::string hostPath(const std::string& path) const;
    std::string pkgDir() const { return dir_ + "/pkg"; }
    const std::string& dir() const { return dir_; }

    void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644);
    void copyFile(const std::string& source, const std::string& path, mode_t mode = 0755);
    void symlink(const std::string& target, const std::string& path);
    void makeDir(const std::string& path);
    void remove(const std::string& path);
    bool exists(const std::string& path) const;
    std::string readFile(const std::string& path) const;

    // The component log the run left behind ("" when there is none).
    std::string componentLog() const { return readFile("/var/kiv/Component.log"); }

    // Runs argv[0] (absolute, or a relative path as simrun.sh resolves it) on
    // the simulated machine. env holds extra NAME=VALUE settings.
    RunResult run(const std::vector<std::string>& argv,
                  const std::vector<std::string>& env = {});
    // As run, but as the leader of a session of its own whose controlling
    // terminal is a new pseudo-terminal that nobody types on (simrun.sh still
    // gives the command /dev/null and files for its input and output). A run
    // still going after limitSeconds is killed, with all it started in that
    // session, and reported by an exception: a test never hangs.
    RunResult runOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                            int limitSeconds = 60);

private:
    // The words that start simrun.sh; clears the outputs of an earlier run.
    std::vector<std::string> startRun(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& env) const;
    // The result of the run whose simrun.sh ended with waitStatus.
    RunResult endRun(int waitStatus) const;

    std::string dir_;
};

// Writes the PCI identity files of a device folder under /sys (vendor,
// device, subsystem_vendor, subsystem_device), each value on a line.
void writePciIds(SimCase& machine, const std::string& folder, const std::string& vendor,
                 const std::string& device, const std::string& subsystemVendor,
                 const std::string& subsystemDevice);

// Paths of the programs under test and of the harness, fixed at build time.
std::string fwcomponentBinary();
std::string mekBootupdateBinary();

// The package's catalogue that the simulated machines use (component/reference.xml here).
std::string referenceCatalogue();

// The stand-in to preload into a program (signal/SignalAtSync.cpp): a second
// thread, and a signal for the whole process at a given fsync.
std::string signalLibrary();

}  // namespace sim

#endif
