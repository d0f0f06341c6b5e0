#ifndef REPORT_FILE_H
#define REPORT_FILE_H

// How a report document reaches its path, so that a run never leaves a part
// of a report, or a stray file, where the old report stood:
//
// - Replaced: a regular file, a symbolic link (dangling, or in a loop of
//   links), or nothing. The document goes to a new file in the same folder
//   (ComponentPaths::kReportTemporaryName), which is synced and renamed over
//   the path; then the folder is synced. A link is replaced, its target left
//   alone. The new file keeps the replaced file's permission bits (and, run as
//   root, its owner and group); in place of a link or of nothing it gets the
//   mode of a new file. On any failure the path is left as it was and the new
//   file removed.
// - Written in place: a character device or a pipe (also behind a link); it
//   has no content to lose.
// - Written through: one of the program's own descriptors, from where it
//   stands: "-" is standard output, and /dev/stdout, /dev/fd/<n>,
//   /proc/self/fd/<n> (or a link to one of them) the descriptor they lead to.
// - Refused: a folder, a socket, a block device, a path in /dev or /proc
//   (nothing there is created, renamed or replaced), an empty path, a path in
//   a missing folder.
//
// Signals while a file is replaced: one that would end the process (hangup,
// interrupt, quit, termination, a user signal, a real-time one, ...) and comes
// before the rename is a failure of the write ("interrupted by signal <n>"):
// the new file is removed, the old one kept, and the run goes on to report it.
// One that comes after the rename ends the run, as it would have anyway, once
// the folder is synced. Signals that the caller ignores, blocks or handles,
// and those whose default action leaves the process alone (stop, continue,
// window change, child, urgent data), are left to it; so is the kernel's
// report of a fault in the program's own code, which ends it at once.
//
// The hold covers the whole process: a signal sent to the process goes to any
// of its threads that does not block it (an HBA library may have started
// one), so a thread's mask cannot hold it. For the hold each such signal gets
// a process-wide handler (SA_RESTART, so that every thread's calls go on) that
// only records the first that came; the writer asks for it before the rename.
// At the end the previous actions come back first, then the hold is marked
// over, then the record is read: one that came and was not discarded (after
// the rename, or after a failure was decided) is raised again with its
// default action. A handler still running by then finds the hold over and
// does the same itself, so no signal is lost in between. A signal counts from
// when a thread takes it: one that another thread is still taking as the
// writer asks counts as after the rename. One hold at a time.

#include <libxml/tree.h>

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

// Writes document, formatted as xmlSaveFormatFile formats it, to path as
// above; false when it was not written, with reason saying why.
bool WriteReportFile(xmlDoc* document, const std::string& path, ReportFileCalls& calls, std::string& reason);

// The program's own descriptor that a report at path is written through:
// standard output for "-", else the descriptor that path leads to
// (/dev/stdout, /dev/fd/<n>, /proc/self/fd/<n>, a link to one of them);
// nothing for any other path.
std::optional<int> ReportDescriptor(const std::string& path);

#endif
