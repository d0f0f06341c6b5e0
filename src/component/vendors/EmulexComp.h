#ifndef EMULEX_COMP_H
#define EMULEX_COMP_H

#include "BaseCmp.h"

#include <string>
#include <vector>

namespace EmulexComp {

// The handler for Emulex adapters. It never asks the FC HBA layer: the
// adapters come from the inventory that the vendor's flash kit prints, and
// the kit's script flashes them.
class CComponent : public CBaseCmp {
public:
    CComponent();
    ~CComponent() override;

    // Unpacks the kit and fills the report from its inventory; true also when
    // no line matched. False (after logging why) when the kit could not be
    // prepared or its script could not run.
    bool Discover() override;
    // Cut at the first blank.
    std::wstring NormalizeVersion(std::wstring installed) override;
    // Unpacks the kit into the package folder, without a terminal, and makes
    // its script executable; 0 when ready, 1 (after logging why) when there is
    // not exactly one archive, unzip could not list or unpack it, or afterwards
    // there is not exactly one kit folder with the script, a regular file
    // reached without a symbolic link and the archive's own, or it could not
    // be made executable.
    int PrepareFlashEngine() override;
    // Runs the kit's script with its output appended to the log; the
    // component's exit status for the script's exit code.
    int Flash() override;

    // One device per inventory line that the catalogue knows, in line order;
    // other lines are passed over.
    void ReadInventory(const std::string& inventory);

    // "0" characters in front up to four characters; longer ids unchanged.
    static std::string PadHex4(const std::string& id);

protected:
    // A handler whose log is another file, which the caller has created; for tests.
    explicit CComponent(const std::string& logFile);

private:
    // The seven groups of a matching inventory line, in pattern order.
    void AddDevice(const std::vector<std::string>& fields);
};

// What the component makes of an exit code of the kit's script: its exit
// status, and the message (followed by the advice line) to log, if any.
struct ScriptOutcome {
    int status;
    const char* message;
};
ScriptOutcome OutcomeForScriptCode(int code);

// Logged after each message: where to find the tool for the CNAs the kit skips.
extern const char kAdviceLine[];

}  // namespace EmulexComp

#endif
