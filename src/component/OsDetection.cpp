/*
 * Finds the short name of the running distribution and stores it in the report. The Red Hat
 * release file is checked first and the SUSE one only when it is absent. The file's print command
 * is run, and its whole output is matched against that family's patterns.
 */
#include "OsDetection.h"

#include "BaseCmp.h"
#include "ComponentPaths.h"
#include "ComponentPatterns.h"
#include "ComponentUtil.h"

#include <sys/stat.h>

#include <utility>

namespace {

struct ReleasePattern {
    const char* pattern;
    const wchar_t* name;
};

// Tried in order; the first pattern matching the whole output gives the name.
const ReleasePattern kRedHatReleases[] = {
    {"Red Hat Enterprise Linux.*release 4.*", L"rhel4"},
    {"Red Hat Enterprise Linux.*release 5.*", L"rhel5"},
    {"Red Hat Enterprise Linux.*release 6.*", L"rhel6"},
};

const ReleasePattern kSuseReleases[] = {
    {"SUSE Linux Enterprise Server 10.*", L"sles10"},
    {"SUSE Linux Enterprise Server 11.*", L"sles11"},
};

// stat follows links, and any failure, not only absence, counts as no file.
bool Exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

template <size_t Count>
std::wstring NameOf(const std::string& release, const ReleasePattern (&patterns)[Count])
{
    // With DOT_ALL the trailing ".*" also takes the line end and any further lines.
    constexpr unsigned int kFlags = ComponentPatterns::kMultiline | ComponentPatterns::kDotAll;
    for (const ReleasePattern& candidate : patterns) {
        if (ComponentPatterns::MatchesWhole(candidate.pattern, release, kFlags))
            return candidate.name;
    }
    return std::wstring();
}

template <size_t Count>
ReleaseDetection ReadRelease(const ReleaseFile& file, const ReleasePattern (&patterns)[Count])
{
    CommandOutput release = RunCommand(file.printCommand);
    if (release.failure)
        return {std::wstring(), std::move(release.failure)};
    return {NameOf(release.text, patterns), std::nullopt};
}

}  // namespace

ReleaseDetection DetectReleaseName(const ReleaseFile& redHat, const ReleaseFile& suse)
{
    if (Exists(redHat.path))
        return ReadRelease(redHat, kRedHatReleases);
    if (Exists(suse.path))
        return ReadRelease(suse, kSuseReleases);
    return {std::wstring(), std::nullopt};
}

int CBaseCmp::DetectOs()
{
    const ReleaseDetection detected =
        DetectReleaseName({ComponentPaths::kRedHatReleaseFile, ComponentPaths::kRedHatReleaseCommand},
                          {ComponentPaths::kSuseReleaseFile, ComponentPaths::kSuseReleaseCommand});
    // A print command that could not run is logged and ends detection with -1.
    if (detected.failure) {
        LogCouldNotRun(*detected.failure);
        return -1;
    }
    // An unknown release leaves any earlier os.name unchanged.
    if (!detected.name.empty())
        report.os.name = detected.name;
    return 0;
}
