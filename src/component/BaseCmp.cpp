/*
 * Frames one component run. ParseCommandLine sets the switches, and Run then loads the catalogue,
 * detects the system and discovers adapters. After that it either writes the discovery report or
 * weighs the actions and calls Flash. Vendor handlers override the virtual steps; the defaults
 * here match nothing and flash nothing. While the object lives, its log receives the pattern
 * engine's limit warnings.
 */
#include "BaseCmp.h"

#include "ComponentPatterns.h"
#include "ComponentUtil.h"
#include "ReportFile.h"
#include "XmlMessages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// While it lives, if asked to, descriptor 1 is a copy of descriptor 2: what
// anyone in the process prints on standard output (the discovery layer, an HBA
// library) goes to standard error instead.
class StandardOutputOnStandardError {
public:
    // With wanted false nothing changes and saved_ stays -1, so the destructor does nothing.
    explicit StandardOutputOnStandardError(bool wanted)
    {
        if (!wanted)
            return;
        // Text already buffered for standard output is flushed first, so it reaches the real
        // output before the descriptor is swapped.
        std::fflush(stdout);
        // The saved copy is numbered 3 or above, clear of descriptors 0 to 2, and is closed on
        // exec, so commands started meanwhile do not inherit it.
        saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        // If the swap fails, the copy is dropped so that the destructor restores nothing.
        if (saved_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
    }
    ~StandardOutputOnStandardError()
    {
        if (saved_ < 0)
            return;
        // Flushing before restoring sends what was printed during the redirection to standard
        // error, where it was meant to go.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StandardOutputOnStandardError(const StandardOutputOnStandardError&) = delete;
    StandardOutputOnStandardError& operator=(const StandardOutputOnStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

CBaseCmp::CBaseCmp()
{
    ComponentPatterns::SetLimitLog(&log);
}

CBaseCmp::CBaseCmp(const std::string& logFile)
    : log(logFile)
{
    ComponentPatterns::SetLimitLog(&log);
}

CBaseCmp::~CBaseCmp()
{
    // Clears the registration only if it still points at this log, so that of another live
    // component stays.
    if (ComponentPatterns::LimitLog() == &log)
        ComponentPatterns::SetLimitLog(nullptr);
}

// Unknown arguments are skipped. For example, "-s -d out.xml" sets silent and discovery, sets
// xmlPath to "out.xml" and returns 1. "/h" returns 2 at once, and no later argument is read.
int CBaseCmp::ParseCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "/s" || argument == "-s") {
            silent = true;
            log.setSilent(true);
        } else if (argument == "/f" || argument == "-f" || argument == "/e" || argument == "-e" ||
                   argument == "/g" || argument == "-g") {
            force = true;
        } else if (argument == "/h" || argument == "-h") {
            PrintUsage();
            return 2;
        } else if (argument == "/d" || argument == "-d") {
            discovery = true;
            // "/d" as the last argument has no path: usage is shown and the result is 0.
            if (i + 1 >= argc) {
                PrintUsage();
                return 0;
            }
            xmlPath = argv[++i];
        }
    }
    return 1;
}

void CBaseCmp::PrintUsage()
{
    std::cout << "RUXXXXXX.pkrun [options]" << std::endl;
    std::cout << "    options" << std::endl;
    std::cout << "    --------------------------" << std::endl;
    std::cout << "    /f = Force the installation" << std::endl;
    std::cout << "    /s = Execute silently" << std::endl;
    std::cout << "    /d [path] = Perform self-discovery and output to [path]" << std::endl;
}

int CBaseCmp::Run()
{
    // Standard output carries the report alone, so that it stays XML.
    const bool reportToStandardOutput = discovery && ReportDescriptor(xmlPath) == STDOUT_FILENO;
    if (reportToStandardOutput)
        log.setConsoleToStandardError(true);
    bool discovered = false;
    {
        // What the discovery layer or an HBA library prints would come before the report.
        const StandardOutputOnStandardError aside(reportToStandardOutput);
        // The redirection ends with this block, so standard output is the real one again before
        // WriteDiscoveryXml writes the report.
        discovered = LoadAndDiscover();
    }
    if (!discovered)
        return 7;

    // A report that was not written leaves the old one in place; success would
    // pass it off as this run's.
    if (discovery) {
        const bool written = XmlStep("Generating self-discovery XML...", [this](std::string& failure) {
            // Emptied first, so that a reason left by an earlier call is never reported for this
            // one.
            reportFailure.clear();
            const bool saved = WriteDiscoveryXml();
            if (!saved)
                failure = reportFailure;
            return saved;
        });
        // A written report ends the run with 3; no flash follows discovery.
        return written ? 3 : 7;
    }
    // Without an upgrade (result 1), only /f lets the flash go on; for example, rewrites alone (2)
    // without /f end with the notice and 3.
    if (EvaluateActions() != 1 && !force) {
        log << "NOTICE : No operation was done.\n";
        return 3;
    }
    // Reached also under /f, so a forced run with nothing matched still stops with 3.
    if (!HasDevices()) {
        log << "ERROR! : No supported hardware was found.\n";
        return 3;
    }
    log << "Performing flash -- DO NOT INTERRUPT!\n";
    // Flash's result becomes the exit status.
    const int status = Flash();
    log << "Flash complete [" << status << "]\n";
    return status;
}

bool CBaseCmp::LoadAndDiscover()
{
    log << "---------------------------------------------------\n";
    // The catalogue's failure text goes to XmlStep, which logs it after "FAILED!".
    if (!XmlStep("Loading references...", [this](std::string& failure) { return catalog.Load(&failure); }))
        return false;
    log << "Performing discovery...\n";
    // Each logs why it failed.
    return DetectOs() == 0 && Discover();
}

bool CBaseCmp::XmlStep(const char* title, const std::function<bool(std::string& failure)>& step)
{
    log << title;
    XmlMessages messages;
    std::string failure;
    const bool succeeded = step(failure);
    // The outcome completes the title's line before the library's messages follow.
    log << (succeeded ? "done.\n" : "FAILED!\n");
    for (const std::string& line : messages.Take())
        log << line;
    if (!failure.empty())
        log << "ERROR! : " + failure + "\n";
    return succeeded;
}

bool CBaseCmp::HasDevices()
{
    return !report.devices.empty();
}

bool CBaseCmp::Discover()
{
    // A result of 0 means a look-up command could not run, and commandFailure then says which one.
    if (adapters.discover() == 0) {
        LogCouldNotRun(*adapters.commandFailure);
        return false;
    }
    if (adapters.records.empty()) {
        log << "WARNING! : No supported adapters found.\n";
        return false;
    }
    // The report takes its type from the first catalogue entry, and is empty when the catalogue
    // is.
    report.type = catalog.devices.empty() ? std::wstring() : catalog.devices.front().type;
    // Cleared before MatchAdapters, so nothing is carried over from an earlier discovery.
    report.alt_name.clear();
    report.version.clear();
    report.takes_effect.clear();
    MatchAdapters();
    return true;
}

// By default the installed version is kept as given.
std::wstring CBaseCmp::NormalizeVersion(std::wstring installed)
{
    return installed;
}

void CBaseCmp::MatchAdapters()
{
}

int CBaseCmp::PrepareFlashEngine()
{
    return 0;
}

// By default nothing is flashed and the run ends with 0.
int CBaseCmp::Flash()
{
    return 0;
}

void CBaseCmp::LogCouldNotRun(const CommandFailure& failure)
{
    // Any step left at "..." is closed with "FAILED!" first, so that the error line stands alone.
    log.finishLine();
    log << "ERROR! : could not run " + failure.command + ": " + failure.reason + "\n";
}

int CBaseCmp::RunFlashEngine(const std::string& command)
{
    const int code = ShellExitCode(RunShell(command));
    log << "Flash Engine exit code: " << code << "\n";
    return code;
}
