#ifndef COMPONENT_PATHS_H
#define COMPONENT_PATHS_H

// Everything the component touches on the machine, in one place: absolute
// paths, files of the package folder and the shell command texts it runs.
namespace ComponentPaths {

// The component log; the flash tools append to it by shell redirection.
inline constexpr char kLogFile[] = "/var/kiv/Component.log";
inline constexpr char kMakeLogDirectoryCommand[] = "mkdir -p /var/kiv";
inline constexpr char kTouchLogFileCommand[] = "touch /var/kiv/Component.log";

// The reference catalogue, read from the working directory (the package folder).
inline constexpr char kReferenceFile[] = "reference.xml";

// Release files for operating-system detection, and the commands that read them.
inline constexpr char kRedHatReleaseFile[] = "/etc/redhat-release";
inline constexpr char kRedHatReleaseCommand[] = "cat /etc/redhat-release";
inline constexpr char kSuseReleaseFile[] = "/etc/SuSE-release";
inline constexpr char kSuseReleaseCommand[] = "cat /etc/SuSE-release";

}  // namespace ComponentPaths

#endif
