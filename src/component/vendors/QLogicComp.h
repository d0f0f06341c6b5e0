#ifndef QLOGIC_COMP_H
#define QLOGIC_COMP_H

#include "BaseCmp.h"

#include <string>

namespace QLogicComp {

// The handler for QLogic adapters: base discovery, one boot-code item per
// adapter the catalogue knows, flashed by the vendor's vexlqlafwupdate.
class CComponent : public CBaseCmp {
public:
    CComponent();
    ~CComponent() override;

    // Cut at the first blank, then without the first "v." marker.
    std::wstring NormalizeVersion(std::wstring installed) override;
    // One device per adapter the catalogue knows, carrying the catalogue's
    // device_id, with one "Boot BIOS ROM" item.
    void MatchAdapters() override;
    // The exact lookup first; else the first entry whose device_id contains
    // the key, case ignored. -1 when neither finds one.
    int FindReference(std::wstring key) override;
    // Runs the tool with its output appended to the log; the component's exit
    // status for the tool's exit code (ExitStatusForToolCode).
    int Flash() override;

protected:
    // A handler whose log is another file, which the caller has created; for tests.
    explicit CComponent(const std::string& logFile);
};

// 0 gives 1, 1 gives 3, 2 to 10, 14, 16 and 17 give 7, any other code is
// passed through.
int ExitStatusForToolCode(int code);

}  // namespace QLogicComp

#endif
