#ifndef COMPONENT_TEXTS_H
#define COMPONENT_TEXTS_H

// What fwcomponent prints whole, as the tests expect it on the console and in
// the component log.

#include <string>

namespace testing_support {

inline const std::string kUsage =
    "RUXXXXXX.pkrun [options]\n"
    "    options\n"
    "    --------------------------\n"
    "    /f = Force the installation\n"
    "    /s = Execute silently\n"
    "    /d [path] = Perform self-discovery and output to [path]\n";

inline const std::string kSeparator = "---------------------------------------------------\n";

// How every run that read the catalogue begins.
inline const std::string kLoaded = kSeparator +
                                   "Loading references...done.\n"
                                   "Performing discovery...\n";

inline const std::string kNoAdaptersWarning = "WARNING! : No supported adapters found.\n";
inline const std::string kNoOperation = "NOTICE : No operation was done.\n";

}  // namespace testing_support

#endif
