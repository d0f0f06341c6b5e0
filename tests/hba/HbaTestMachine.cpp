#include "HbaTestMachine.h"

#include "HbaApiLibrary.h"
#include "HbaPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

HbaTestMachine::HbaTestMachine()
{
    // Only letters and digits: hba.conf paths lose everything from a "-" on.
    char pattern[] = "/tmp/hbatestXXXXXX";
    // mkdtemp replaces the XXXXXX in place in the writable array, so pattern holds the created
    // folder's name afterwards.
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("cannot create a test machine folder");
    root_ = pattern;
    // Resetting before the root is set means tables filled under an earlier machine's root cannot
    // carry over into this one.
    resetHbaApiForTesting();
    hbapaths::setMachineRootForTesting(root_);
}

HbaTestMachine::~HbaTestMachine()
{
    resetHbaApiForTesting();
    hbapaths::setMachineRootForTesting("");
    // Errors are caught through the error_code form so that a failed delete does not throw out of
    // the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// The library is taken by value, so the caller's object keeps its own label and trace. For
// "/usr/lib/full.so" with no label the trace label becomes "full.so", and the fixture lands at
// "/usr/lib/full.so.fixture".
std::string HbaTestMachine::installLibrary(const std::string& machinePath, simhba::Library library,
                                           const std::string& missingExport)
{
    const fs::path target = hostPath(machinePath);
    fs::create_directories(target.parent_path());
    fs::copy_file(simhba::libraryFile(missingExport), target, fs::copy_options::overwrite_existing);
    if (library.label.empty())
        library.label = target.filename().string();
    library.trace = root_ + "/trace";
    writeFile(machinePath + ".fixture", simhba::fixtureText(library));
    return target.string();
}

void HbaTestMachine::writeFile(const std::string& machinePath, const std::string& content) const
{
    const fs::path target = hostPath(machinePath);
    fs::create_directories(target.parent_path());
    // Binary mode with truncation writes the bytes exactly as given, including NUL or carriage
    // returns, over any earlier content.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
}

void HbaTestMachine::removeFile(const std::string& machinePath) const
{
    fs::remove(hostPath(machinePath));
}

std::vector<std::string> HbaTestMachine::trace() const
{
    std::vector<std::string> lines;
    // If no library has traced yet the file is absent, the stream fails, and an empty vector
    // results.
    std::ifstream in(root_ + "/trace");
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void HbaTestMachine::clearTrace() const
{
    fs::remove(root_ + "/trace");
}

// For example ("reg", {"KIVFC_FreeLibrary"}) gives {"reg KIVFC_FreeLibrary"}, and an empty call
// list gives an empty result.
std::vector<std::string> labelled(const std::string& label, const std::vector<std::string>& calls)
{
    std::vector<std::string> lines;
    for (const std::string& call : calls)
        lines.push_back(label + " " + call);
    return lines;
}
