#ifndef TESSOLAN_COMP_H
#define TESSOLAN_COMP_H

#include "BaseCmp.h"

#include <string>

namespace TessolanComp {

// The handler for Tessolan adapters, the one main constructs. It flashes the
// boot code of every adapter with mek_bootupdate.
class CComponent : public CBaseCmp {
public:
    CComponent();
    ~CComponent() override;

    // The last four-part dotted number in the text, whole; the text itself
    // when it holds none.
    std::wstring NormalizeVersion(std::wstring installed) override;
    // One device with one "Boot BIOS ROM" item per adapter the catalogue knows.
    void MatchAdapters() override;
    // Runs the tool for all adapters, its output appended to the log: 1 when
    // it exited with 0, else 7.
    int Flash() override;

    // The running kernel is at least 2.6.32.
    bool CheckKernelVersion();
    // The same test on a release text as uname gives it.
    bool CheckKernelRelease(const std::wstring& release);

protected:
    // A handler whose log is another file, which the caller has created; for tests.
    explicit CComponent(const std::string& logFile);
};

}  // namespace TessolanComp

#endif
