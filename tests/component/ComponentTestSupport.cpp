/*
 * Provides shared helpers for the component tests. WorkFolder moves the current directory into a
 * fresh temporary folder for a test's lifetime, so relative paths land there, and the file helpers
 * read and write within it. RunInChild and RunWithoutShell fork, run a body in the child and carry
 * its output or result back to the parent. LimitMemoryGrowth caps the memory a process may gain,
 * while the remaining helpers build catalogue entries and adapters and check discovery reports.
 */
#include "ComponentTestSupport.h"

#include "ComponentUtil.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

// Records the current directory, then enters the new folder, so relative file names in the test
// resolve inside it.
WorkFolder::WorkFolder()
    : previous_(fs::current_path().string()), folder_("fwcomponent-test-")
{
    fs::current_path(folder_.path());
}

// Errors are ignored because a destructor must not throw; the directory is left before folder_ is
// destroyed after this body.
WorkFolder::~WorkFolder()
{
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

// A missing or unreadable file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces any earlier content; throws if the file cannot be opened or written.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Any filesystem error counts as not existing.
bool FileExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// The child writes into a temporary file it shares with the parent through fork; after the child
// ends, the parent rewinds it and reads it back. The status follows the shell's convention: an
// exit code, or 128 plus the signal number, so SIGKILL gives 137.
ChildOutcome RunInChild(const std::function<int(FILE* output)>& body)
{
    FILE* captured = std::tmpfile();
    if (captured == nullptr)
        throw std::runtime_error("no temporary file for a child's output");
    // Flushes every stream before fork, so buffered output is not written once by each process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::fclose(captured);
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int code = 0;
        try {
            code = body(captured);
        } catch (...) {
            // A throwing body ends the child with SIGABRT, which the parent reports as 134.
            std::abort();
        }
        std::fflush(captured);
        // Without exit handlers: the test framework and leak checker belong to the parent.
        _exit(code);
    }
    int waitStatus = 0;
    // Retries until waitpid succeeds, for example after an interrupting signal.
    while (waitpid(child, &waitStatus, 0) < 0) {
    }
    ChildOutcome outcome;
    std::rewind(captured);
    outcome.output = ReadStream(captured);
    std::fclose(captured);
    outcome.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return outcome;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" {
size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
}

namespace {

// Set by LimitMemoryGrowth; read on every allocation.
size_t heapCeiling = 0;

// Runs on each malloc; once the live heap passes the ceiling, the process ends with
// kMemoryLimitStatus, skipping exit handlers.
void EndWhenOverTheCeiling(const volatile void*, size_t)
{
    if (__sanitizer_get_current_allocated_bytes() > heapCeiling)
        _exit(kMemoryLimitStatus);
}

// The hooks come in pairs.
void IgnoreFree(const volatile void*)
{
}

}  // namespace

bool LimitMemoryGrowth(size_t headroom)
{
    // The ceiling is the heap in use now plus headroom; returns whether the hooks were installed.
    heapCeiling = __sanitizer_get_current_allocated_bytes() + headroom;
    return __sanitizer_install_malloc_and_free_hooks(EndWhenOverTheCeiling, IgnoreFree) != 0;
}
#else
bool LimitMemoryGrowth(size_t headroom)
{
    // The first field of statm is the virtual size in pages; the soft address-space limit becomes
    // that size in bytes plus headroom, e.g. 50000 pages of 4096 bytes gives 204800000 + headroom.
    // Returns false if statm cannot be read or setrlimit fails.
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages))
        return false;
    const struct rlimit limit = {
        static_cast<rlim_t>(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + headroom),
        RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

ScopedVariable::ScopedVariable(const std::string& name, const std::string& value)
    : name_(name)
{
    // Overwrites any existing value; the destructor unsets the name instead of restoring an
    // earlier value.
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable()
{
    unsetenv(name_.c_str());
}

ReferenceDevice CatalogueEntry(const wchar_t* key, const wchar_t* model, const wchar_t* bios,
                               const wchar_t* duration)
{
    ReferenceDevice device;
    device.type = L"FC HBA";
    device.device_id = key;
    device.model = model;
    device.bios = bios;
    device.duration = duration;
    return device;
}

void ExpectOwnerExecutable(const std::string& path)
{
    // The mode must be exactly 0755, with no setuid, setgid or sticky bit.
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_mode & 07777, 0755u) << path << " made executable, writable only by its owner";
}

// Compares devices and items in order; bus, device and function numbers, firmware ids and messages
// must be empty throughout.
void ExpectDevices(const DiscoveryReport& report, const std::vector<DeviceSummary>& expected)
{
    ASSERT_EQ(report.devices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const DiscoveredDevice& device = report.devices[i];
        EXPECT_EQ(device.device_id, expected[i].id);
        EXPECT_EQ(device.product_id, expected[i].model);
        EXPECT_EQ(device.busnumber, L"");
        EXPECT_EQ(device.devnumber, L"");
        EXPECT_EQ(device.funcnumber, L"");
        ASSERT_EQ(device.fwItems.size(), expected[i].items.size());
        for (size_t j = 0; j < expected[i].items.size(); ++j) {
            SCOPED_TRACE(j);
            const FwItem& item = device.fwItems[j];
            const ItemSummary& want = expected[i].items[j];
            EXPECT_EQ(item.type, want.type);
            EXPECT_EQ(item.firmware_id, L"");
            EXPECT_EQ(item.version, want.version);
            EXPECT_EQ(item.active_version, want.installed);
            EXPECT_EQ(item.action, want.action);
            EXPECT_EQ(item.duration, want.duration);
            EXPECT_EQ(item.message, L"");
            EXPECT_EQ(item.shared, want.shared);
        }
    }
}

namespace {

bool BreakShell(ShellFailure failure)
{
    // With SIGCHLD ignored, children are reaped on exit, so waiting for a child's status fails.
    if (failure == ShellFailure::StatusLost)
        return std::signal(SIGCHLD, SIG_IGN) != SIG_ERR;
    // /bin/sh becomes /dev/null, which cannot be executed, in this process only.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("/dev/null", "/bin/sh", nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace

// The child breaks the shell, runs the body and writes two ints through the pipe: how the body
// ended and what it returned. The parent throws if fewer bytes arrive, if the shell could not be
// broken or if the body threw; otherwise it returns the body's value.
int RunWithoutShell(ShellFailure failure, const std::function<int()>& body)
{
    enum Outcome : int { kReturned, kShellKept, kThrew };
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("RunWithoutShell: pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("RunWithoutShell: fork failed");
    if (child == 0) {
        close(channel[0]);
        // Stays kShellKept when BreakShell fails, and then the body never runs.
        int answer[2] = {kShellKept, 0};
        try {
            if (BreakShell(failure)) {
                answer[1] = body();
                answer[0] = kReturned;
            }
        } catch (...) {
            answer[0] = kThrew;
        }
        [[maybe_unused]] const ssize_t written = write(channel[1], answer, sizeof answer);
        // Not exit: the test program's exit handlers are not the child's to run.
        _exit(0);
    }
    close(channel[1]);
    int answer[2] = {};
    // One read of both ints; a short read means the child died before it wrote them.
    const ssize_t got = read(channel[0], answer, sizeof answer);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof answer))
        throw std::runtime_error("RunWithoutShell: the child process died");
    if (answer[0] == kShellKept)
        throw std::runtime_error("RunWithoutShell: the shell could not be taken away (this needs root)");
    if (answer[0] == kThrew)
        throw std::runtime_error("RunWithoutShell: the code under test threw");
    return answer[1];
}

void AddAdapter(CBaseCmp& frame, const char* pciVendorDevice, const char* pciSubsystem,
                const char* optionROMVersion)
{
    auto record = std::make_unique<FcHbaAdapterInfo>();
    std::strncpy(record->pciVendorDevice, pciVendorDevice, sizeof record->pciVendorDevice - 1);
    std::strncpy(record->pciSubsystem, pciSubsystem, sizeof record->pciSubsystem - 1);
    std::strncpy(record->optionROMVersion, optionROMVersion, sizeof record->optionROMVersion - 1);
    // The list deletes its records.
    frame.adapters.records.push_back(record.get());
    record.release();
}

}  // namespace testing_support
