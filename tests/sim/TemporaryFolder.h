#ifndef SIM_TEMPORARY_FOLDER_H
#define SIM_TEMPORARY_FOLDER_H

// Private folders under the system's temporary folder, for the harness, the
// stand-ins' helpers and the tests.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// Creates a new folder named prefix followed by six random characters;
// throws when it cannot.
inline std::string createTemporaryFolder(const std::string& prefix)
{
    const std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a folder " + pattern);
    return buffer.data();
}

// A new folder, removed with everything in it when the object goes.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix)
        : path_(createTemporaryFolder(prefix))
    {
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace sim

#endif
