#ifndef COMPONENT_TEST_SUPPORT_H
#define COMPONENT_TEST_SUPPORT_H

#include "BaseCmp.h"
#include "vendors/TessolanComp.h"

#include <string>

namespace testing_support {

// A private folder that is the working directory while the object lives.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// A frame whose log lives at logFile instead of the machine's log; the file is created.
class FrameUnderTest : public CBaseCmp {
public:
    explicit FrameUnderTest(const std::string& logFile);
};

// The Tessolan handler with its log at logFile; the file is created.
class TessolanUnderTest : public TessolanComp::CComponent {
public:
    explicit TessolanUnderTest(const std::string& logFile);
};

// Appends an adapter record with these PCI texts (and boot-code version) to the frame's list.
void AddAdapter(CBaseCmp& frame, const char* pciVendorDevice, const char* pciSubsystem,
                const char* optionROMVersion = "");

}  // namespace testing_support

#endif
