#ifndef HBA_TEST_MACHINE_H
#define HBA_TEST_MACHINE_H

#include "SimHbaFixture.h"

#include <string>
#include <vector>

// A machine for in-process tests of the discovery layer: a fixture folder
// that the layer's machine paths (hba.conf, vendor libraries, /sys) are
// rerouted into, stand-in library copies, and one shared call trace. The
// HBA API tables are reset when it goes.
class HbaTestMachine {
public:
    HbaTestMachine();
    ~HbaTestMachine();
    HbaTestMachine(const HbaTestMachine&) = delete;
    HbaTestMachine& operator=(const HbaTestMachine&) = delete;

    // Where a machine path lies on the host.
    std::string hostPath(const std::string& machinePath) const { return root_ + machinePath; }

    // Places a copy of the stand-in (or of the variant without missingExport)
    // at the machine path with its fixture, tracing under its label (by
    // default the file name); returns the host path.
    std::string installLibrary(const std::string& machinePath, simhba::Library library,
                               const std::string& missingExport = "");
    void writeFile(const std::string& machinePath, const std::string& content) const;
    void removeFile(const std::string& machinePath) const;
    void writeHbaConf(const std::string& text) const { writeFile("/etc/hba.conf", text); }

    std::vector<std::string> trace() const;
    void clearTrace() const;

private:
    std::string root_;
};

// Trace lines of one library: each call after the library's label.
std::vector<std::string> labelled(const std::string& label, const std::vector<std::string>& calls);

#endif
