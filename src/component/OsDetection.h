#ifndef OS_DETECTION_H
#define OS_DETECTION_H

#include <string>

// A release file and the shell command that prints it.
struct ReleaseFile {
    std::string path;
    std::string printCommand;
};

// The short name ("rhel5", "sles11", ...) of the release that the first
// existing file describes: the SuSE file is read only when there is no Red Hat
// file. Empty when the text is not a release the component knows.
std::wstring DetectReleaseName(const ReleaseFile& redHat, const ReleaseFile& suse);

#endif
