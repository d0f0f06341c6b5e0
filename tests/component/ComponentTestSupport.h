#ifndef COMPONENT_TEST_SUPPORT_H
#define COMPONENT_TEST_SUPPORT_H

#include "BaseCmp.h"
#include "TemporaryFolder.h"
#include "vendors/TessolanComp.h"

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A private folder that is the working directory while the object lives.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return folder_.path(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }

private:
    // Restored by the destructor, before the folder (a member) is removed.
    std::string previous_;
    sim::TemporaryFolder folder_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// Runs body in a forked child, so that limits it sets and mounts it makes stay
// its own, and returns what it wrote to the stream it is given and how it
// ended: the code body returned, or 128 + the number of the signal that ended
// it (an escaped exception ends it with SIGABRT).
struct ChildOutcome {
    std::string output;
    int status;
};
ChildOutcome RunInChild(const std::function<int(FILE* output)>& body);

// For a child: lets its memory grow by at most headroom bytes beyond what it
// uses now, so that a runaway allocation ends it instead of exhausting the
// machine: an address-space limit, or under AddressSanitizer (whose report of
// a failed allocation hangs when it cannot map memory itself) a heap check on
// every allocation that ends the child with kMemoryLimitStatus. False when it
// cannot.
inline constexpr int kMemoryLimitStatus = 99;
bool LimitMemoryGrowth(size_t headroom);

// Sets an environment variable (for a stand-in tool) while it lives.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
};

// The frame or a handler with its log at logFile instead of the machine's log;
// the file is created.
template <class Component>
class UnderTest : public Component {
public:
    explicit UnderTest(const std::string& logFile)
        : Component(logFile)
    {
        std::ofstream touch(logFile, std::ios::app);
    }
};

using FrameUnderTest = UnderTest<CBaseCmp>;
using TessolanUnderTest = UnderTest<TessolanComp::CComponent>;

// A catalogue entry of type "FC HBA" with these texts.
ReferenceDevice CatalogueEntry(const wchar_t* key, const wchar_t* model, const wchar_t* bios,
                               const wchar_t* duration);

// Expects that a tool the handler installed is executable and writable only by its owner.
void ExpectOwnerExecutable(const std::string& path);

// What a test expects of a discovered device and of its items; the other
// texts (bus, device and function numbers, firmware_id, message) are empty.
struct ItemSummary {
    std::wstring type;
    std::wstring version;
    std::wstring installed;
    std::wstring action;
    std::wstring duration;
    std::wstring shared;
};

struct DeviceSummary {
    std::wstring id;
    std::wstring model;
    std::vector<ItemSummary> items;
};

void ExpectDevices(const DiscoveryReport& report, const std::vector<DeviceSummary>& expected);

// How the shell fails for code that RunWithoutShell runs.
enum class ShellFailure {
    // /bin/sh cannot be executed: system() reports exit code 127, and a
    // command whose output is read cannot start.
    CannotStart,
    // SIGCHLD is ignored: the shell runs, but system() cannot wait for it and
    // returns -1. The programs put SIGCHLD back at start (KeepChildStatuses),
    // so only code run without that step meets this.
    StatusLost,
};

// Runs body in a child process where the shell fails that way (CannotStart
// needs root, for a private mount namespace) and returns what body returned.
int RunWithoutShell(ShellFailure failure, const std::function<int()>& body);

// Each way the shell fails, with the code a flash command's status then gives.
struct ShellFailureCase {
    const char* name;
    ShellFailure failure;
    int code;
};
inline constexpr ShellFailureCase kShellFailureCases[] = {
    {"no shell can start", ShellFailure::CannotStart, 127},
    {"the shell's status is lost", ShellFailure::StatusLost, 255},
};

// Appends an adapter record with these PCI texts (and boot-code version) to the frame's list.
void AddAdapter(CBaseCmp& frame, const char* pciVendorDevice, const char* pciSubsystem,
                const char* optionROMVersion = "");

}  // namespace testing_support

#endif
