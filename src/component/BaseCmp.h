#ifndef BASE_CMP_H
#define BASE_CMP_H

#include "ComponentLog.h"
#include "ComponentRecords.h"
#include "FcHbaAdapterList.h"

#include <functional>
#include <string>

// The vendor-neutral frame of one component run. A vendor handler derives
// from it and fills in the virtual operations; main constructs one handler,
// parses the command line and calls Run, whose result is the exit status.
class CBaseCmp {
public:
    CBaseCmp();
    virtual ~CBaseCmp();

    // Asks the discovery layer for the adapters and matches them; false (after
    // logging why) when there is none or a look-up command could not run.
    virtual bool Discover();
    virtual std::wstring NormalizeVersion(std::wstring installed);
    virtual void MatchAdapters();
    // 0 when the flash engine is ready.
    virtual int PrepareFlashEngine();
    // The program's exit status.
    virtual int Flash();
    // Writes the discovery report to xmlPath, replacing a file there only with a
    // whole report (WriteDiscoveryReport); false when it could not be written,
    // with reportFailure saying why.
    virtual bool WriteDiscoveryXml();
    // Index into catalog.devices of the first entry with that key, case
    // ignored; -1 when there is none.
    virtual int FindReference(std::wstring key);

    // 1 run, 2 usage shown, 0 error (usage shown).
    int ParseCommandLine(int argc, char* argv[]);
    void PrintUsage();
    int Run();
    bool HasDevices();

    // The catalogue key vvvv.dddd.ssss.ssss of adapter record index.
    std::wstring GetDeviceId(int index);
    std::wstring ToUpper(std::wstring text);
    // 1 when first is the newer version, -1 when it is the older, else 0.
    int CompareVersions(std::wstring first, std::wstring second);
    // 1 some item is an upgrade, 4 no upgrade but a downgrade, 2 only
    // rewrites, 0 none of the three words.
    int EvaluateActions();
    // Stores the distribution's short name in report.os.name and returns 0;
    // -1 (after logging it) when the release file's command could not run.
    int DetectOs();

    CComponentLog log;
    bool silent = false;
    bool discovery = false;
    bool force = false;
    FcHbaAdapterList adapters;
    ReferenceCatalog catalog;
    DiscoveryReport report;
    std::string xmlPath;
    // Why WriteDiscoveryXml failed, "<path>: <reason>"; Run empties it before each call.
    std::string reportFailure;

protected:
    // A frame whose log is another file, which the caller has created; for tests.
    explicit CBaseCmp(const std::string& logFile);

    // A discovered device with one "Boot BIOS ROM" item: the catalogue's boot
    // code against the adapter's normalised option-ROM version.
    DiscoveredDevice BootRomDevice(std::wstring deviceId, const ReferenceDevice& reference,
                                   const char* optionROMVersion);
    // Runs a flash tool's command line through the shell and logs its exit code
    // (128 + n when signal n ended the shell).
    int RunFlashEngine(const std::string& command);
    // Logs, on a line of its own, a command run to learn about the machine
    // that could not run; the run then ends with 7.
    void LogCouldNotRun(const CommandFailure& failure);

private:
    // The steps of Run before the report or the flash: the catalogue, the
    // operating system, the adapters; false (after logging why) when one failed.
    bool LoadAndDiscover();
    // A step of Run that uses the XML library: its title, then "done." or
    // "FAILED!", then what the library reported while it ran, then the
    // failure that the step gave, if any.
    bool XmlStep(const char* title, const std::function<bool(std::string& failure)>& step);
};

#endif
