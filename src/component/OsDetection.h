#ifndef OS_DETECTION_H
#define OS_DETECTION_H

#include "ShellCommand.h"

#include <optional>
#include <string>

// A release file and the shell command that prints it.
struct ReleaseFile {
    std::string path;
    std::string printCommand;
};

struct ReleaseDetection {
    // Empty when the text is not a release the component knows, or there is no release file.
    std::wstring name;
    // Set when the release file's command could not run.
    std::optional<CommandFailure> failure;
};

// The short name ("rhel5", "sles11", ...) of the release that the first
// existing file describes: the SuSE file is read only when there is no Red Hat file.
ReleaseDetection DetectReleaseName(const ReleaseFile& redHat, const ReleaseFile& suse);

#endif
