#include "ComponentTestSupport.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testing_support {

WorkFolder::WorkFolder()
    : previous_(fs::current_path().string())
{
    std::string pattern = (fs::temp_directory_path() / "fwcomponent-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a work folder");
    path_ = buffer.data();
    fs::current_path(path_);
}

WorkFolder::~WorkFolder()
{
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

FrameUnderTest::FrameUnderTest(const std::string& logFile)
    : CBaseCmp(logFile)
{
    std::ofstream touch(logFile, std::ios::app);
}

TessolanUnderTest::TessolanUnderTest(const std::string& logFile)
    : TessolanComp::CComponent(logFile)
{
    std::ofstream touch(logFile, std::ios::app);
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
