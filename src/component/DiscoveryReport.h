#ifndef DISCOVERY_REPORT_H
#define DISCOVERY_REPORT_H

#include "ComponentRecords.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

// The system calls through which a report reaches its file; a test overrides
// one of them to make it fail.
class ReportFileCalls {
public:
    virtual ~ReportFileCalls() = default;
    virtual ssize_t Write(int descriptor, const void* data, size_t size);
    virtual int Sync(int descriptor);
    virtual int Rename(const char* from, const char* to);
};

// Writes the report as an XML document to path; false when it was not written,
// with failure (when given) set to "<path>: <reason>".
// A file at path (or a symbolic link to one, a dangling link, or nothing) is
// replaced only by a whole report: the document goes to a new file in the same
// folder, which is synced and renamed over path, and then the folder is synced.
// On any failure path is left as it was and the new file removed; a signal
// that would end the process (hangup, interrupt, quit, termination, a user
// signal, ...) and comes before the rename is such a failure (it is taken, and
// the run goes on to report it), one after it ends the run as usual. A link is
// replaced, its target left untouched. A report that replaces a file keeps
// that file's permission bits (and, run as root, its owner and group); any
// other gets the mode of a new file. A character device or a pipe (also behind
// a link) is written in place. A path that leads to one of the program's own
// descriptors (/dev/stdout, /dev/fd/<n>, /proc/self/fd/<n>, a link to one of
// them) is written through that descriptor, and "-" is standard output. Nothing
// in /dev or /proc is created, renamed or replaced. An empty path, a folder and
// a path in a missing folder give false.
bool WriteDiscoveryReport(const DiscoveryReport& report, const std::string& path, ReportFileCalls& calls,
                          std::string* failure = nullptr);

// The program's own descriptor that a report at path is written through:
// standard output for "-", else the descriptor that path leads to
// (/dev/stdout, /dev/fd/<n>, /proc/self/fd/<n>, a link to one of them);
// nothing for any other path.
std::optional<int> ReportDescriptor(const std::string& path);

#endif
