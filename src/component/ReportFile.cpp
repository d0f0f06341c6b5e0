// The safe replacement of a report file, and the other ways a report reaches
// its path; the contract is in ReportFile.h.
#include "ReportFile.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {


struct Output {
    int descriptor;
    ReportFileCalls& calls;
    bool failed = false;
    // errno of the write that failed.
    int error = 0;
};

// libxml2's write callback: all of the chunk, or -1.
int WriteChunk(void* context, const char* chunk, int length)
{
    Output& output = *static_cast<Output*>(context);
    size_t done = 0;
    while (done < static_cast<size_t>(length)) {
        const ssize_t written = output.calls.Write(output.descriptor, chunk + done, static_cast<size_t>(length) - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            output.failed = true;
            output.error = written < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return length;
}

// The descriptor belongs to the caller.
int LeaveOpen(void*)
{
    return 0;
}

// Sets reason to why the report was not written; false.
bool Failed(std::string& reason, std::string why)
{
    reason = std::move(why);
    return false;
}

bool Failed(std::string& reason, int error)
{
    return Failed(reason, std::strerror(error));
}

// The document as xmlSaveFormatFile formats it, to an open file.
bool SaveTo(xmlDoc* document, int descriptor, ReportFileCalls& calls, std::string& reason)
{
    Output output{descriptor, calls};
    xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(WriteChunk, LeaveOpen, &output, nullptr);
    if (buffer == nullptr)
        return Failed(reason, ENOMEM);
    // Frees the buffer, whatever happens.
    const int saved = xmlSaveFormatFileTo(buffer, document, nullptr, 1);
    if (output.failed)
        return Failed(reason, output.error);
    if (saved < 0)
        return Failed(reason, "the XML library could not save the document");
    return true;
}

bool IsStream(mode_t mode)
{
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

enum class Target { Replace, WriteInPlace, Refuse };

const char kNeitherFileNorStream[] = "not a regular file, a character device or a pipe";

// A file, a link to one, a dangling link (a loop of links among them) or
// nothing is replaced; a device or a pipe is a stream with no content to lose;
// a folder, a disk or a socket is neither replaced nor written (reason says why).
Target Classify(const std::string& path, std::string& reason)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT)
            return Target::Replace;
        Failed(reason, errno);
        return Target::Refuse;
    }
    struct stat followed {};
    if (stat(path.c_str(), &followed) != 0) {
        if (S_ISLNK(link.st_mode))
            return Target::Replace;
        Failed(reason, errno);
        return Target::Refuse;
    }
    if (S_ISREG(followed.st_mode))
        return Target::Replace;
    if (IsStream(followed.st_mode))
        return Target::WriteInPlace;
    Failed(reason, S_ISDIR(followed.st_mode) ? std::strerror(EISDIR) : kNeitherFileNorStream);
    return Target::Refuse;
}

bool WriteInPlace(xmlDoc* document, const std::string& path, ReportFileCalls& calls, std::string& reason)
{
    FileDescriptor stream(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!stream)
        return Failed(reason, errno);
    struct stat opened {};
    if (fstat(stream.get(), &opened) != 0)
        return Failed(reason, errno);
    if (!IsStream(opened.st_mode))
        return Failed(reason, kNeitherFileNorStream);
    if (!SaveTo(document, stream.get(), calls, reason))
        return false;
    return stream.Close() || Failed(reason, errno);
}

// One of the program's own descriptors (standard output for "-"): the report
// goes where it points, from where it stands, and nothing is replaced.
bool WriteThrough(xmlDoc* document, int descriptor, ReportFileCalls& calls, std::string& reason)
{
    // Whatever went to standard output before comes first.
    std::fflush(stdout);
    if (fcntl(descriptor, F_GETFD) < 0)
        return Failed(reason, errno);
    return SaveTo(document, descriptor, calls, reason);
}

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The descriptor of this process that a path of /proc names:
// "/proc/<pid>/fd/<n>" or "/proc/<pid>/task/<tid>/fd/<n>".
std::optional<int> DescriptorEntry(const std::string& path)
{
    const std::string process = std::string(ComponentPaths::kProcessFolder) + "/" + std::to_string(getpid()) + "/";
    if (path.compare(0, process.size(), process) != 0)
        return std::nullopt;
    std::string rest = path.substr(process.size());
    const std::string task = "task/";
    if (rest.compare(0, task.size(), task) == 0) {
        const size_t slash = rest.find('/', task.size());
        if (slash == std::string::npos || !AllDigits(rest.substr(task.size(), slash - task.size())))
            return std::nullopt;
        rest.erase(0, slash + 1);
    }
    const std::string fd = "fd/";
    const std::string number = rest.substr(std::min(rest.size(), fd.size()));
    if (rest.compare(0, fd.size(), fd) != 0 || !AllDigits(number) || number.size() > 9)
        return std::nullopt;
    return std::stoi(number);
}

// Puts the names of a path on the stack of names still to walk, its first name on top.
void PushNames(std::vector<std::string>& ahead, const std::string& path)
{
    const std::vector<std::string> names = SplitAt(path, '/');
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!name->empty() && *name != ".")
            ahead.push_back(*name);
    }
}

// The descriptor of this process that path leads to, following every link on
// the way as the kernel would (/dev/stdout, /dev/fd/<n>, /proc/self/fd/<n>, or
// a link to one of them); nothing for any other path.
std::optional<int> OwnDescriptorAt(const std::string& path)
{
    constexpr int kMostLinks = 40;
    // The part walked so far, its links followed; "" is the root.
    std::string walked;
    if (path.empty())
        return std::nullopt;
    if (path[0] != '/') {
        const std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
        if (!current)
            return std::nullopt;
        walked = current.get();
        if (walked == "/")
            walked.clear();
    }
    std::vector<std::string> ahead;
    PushNames(ahead, path);
    for (int links = 0; !ahead.empty();) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        if (name == "..") {
            walked.erase(std::min(walked.size(), walked.rfind('/')));
            continue;
        }
        const std::string next = walked + "/" + name;
        if (ahead.empty()) {
            if (const std::optional<int> descriptor = DescriptorEntry(next))
                return descriptor;
        }
        struct stat status {};
        if (lstat(next.c_str(), &status) != 0)
            return std::nullopt;
        if (!S_ISLNK(status.st_mode)) {
            walked = next;
            continue;
        }
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(next, error).string();
        if (error || target.empty() || ++links > kMostLinks)
            return std::nullopt;
        if (target[0] == '/')
            walked.clear();
        PushNames(ahead, target);
    }
    return std::nullopt;
}

// True for a folder in /dev or /proc (or one of them), where the system keeps
// its devices and links to open descriptors.
bool InSystemFolder(const std::string& folder)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                               &std::free);
    if (!resolved)
        return false;
    const std::string path = resolved.get();
    for (const std::string systemFolder : {ComponentPaths::kDeviceFolder, ComponentPaths::kProcessFolder}) {
        if (path == systemFolder || path.compare(0, systemFolder.size() + 1, systemFolder + "/") == 0)
            return true;
    }
    return false;
}

// The mode a file created with open(..., 0666) gets: what xmlSaveFormatFile gave a new report.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the new report what the file it replaces had: its permission bits and,
// run as root, its owner and group, so that a report kept private stays so. A
// new report, or one in place of a link, gets the mode of a new file.
bool TakeOverAttributes(int descriptor, const std::string& path)
{
    struct stat replaced {};
    if (lstat(path.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode))
        return fchmod(descriptor, NewFileMode()) == 0;
    // The owner first: a change of owner may clear mode bits.
    if (geteuid() == 0 && fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0)
        return false;
    return fchmod(descriptor, replaced.st_mode & 0777) == 0;
}

// True for a signal whose default action stops or continues the process, or leaves it alone.
bool DefaultKeepsTheProcess(int signal)
{
    switch (signal) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
        return true;
    default:
        return false;
    }
}

// The first held-back signal that came, 0 for none: set by the recorder on
// whichever thread the signal reached.
std::atomic<int> arrivedSignal{0};
// Set when the hold ends: a recorder still running then ends the process
// itself, as the signal would have without the hold.
std::atomic<bool> holdOver{true};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read and written in a signal handler");

// True for the kernel's report of a fault in the process's own code (an access
// to a bad address, an illegal instruction, ...): the faulting instruction
// would only run again after the recorder.
bool IsFault(int signal, const siginfo_t* info)
{
    switch (signal) {
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGSEGV:
    case SIGSYS:
    case SIGTRAP:
        return info != nullptr && info->si_code > 0;
    default:
        return false;
    }
}

// Ends the process with signal by its default action. Async-signal-safe.
void EndWith(int signal)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    // From a handler it is delivered as the handler returns.
    raise(signal);
}

void RecordSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const bool fault = IsFault(signal, info);
    if (!fault) {
        int none = 0;
        arrivedSignal.compare_exchange_strong(none, signal);
    }
    if (fault || holdOver.load())
        EndWith(signal);
    errno = savedErrno;
}

// Holds back, for the whole process, every signal that would end it while the
// new report is made (the mechanism is told in ReportFile.h): none of them can
// end the run with the new file left beside the report. The writing thread's
// mask stays as it was, so nothing waits pending for the end of the hold.
class DeferredSignals {
public:
    DeferredSignals()
    {
        arrivedSignal.store(0);
        holdOver.store(false);
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        for (int signal = 1; signal < NSIG; ++signal) {
            if (EndsTheProcess(signal, blocked))
                Hold(signal);
        }
    }
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
    // Gives every signal its own action back. One that came and was not
    // discarded (it came after the rename, or after a failure) ends the run
    // now, as it would have anyway.
    ~DeferredSignals()
    {
        for (const auto& [signal, previous] : held_)
            sigaction(signal, &previous, nullptr);
        // A recorder that has not yet recorded by the load below finds the hold
        // over and ends the process itself: no signal is lost in between.
        holdOver.store(true);
        if (const int signal = arrivedSignal.load())
            EndWith(signal);
    }

    // The number of one that came, or 0.
    int Arrived() const { return arrivedSignal.load(); }

    // Forgets those that came: the abandoned report is their answer, and the
    // run ends with its failure.
    void Discard() { arrivedSignal.store(0); }

private:
    // True for a signal whose action now is its default, which ends the process.
    static bool EndsTheProcess(int signal, const sigset_t& blocked)
    {
        struct sigaction action {};
        // SIGKILL cannot be held back; the C library keeps some signals of its own.
        if (signal == SIGKILL || DefaultKeepsTheProcess(signal) || sigismember(&blocked, signal) == 1 ||
            sigaction(signal, nullptr, &action) != 0)
            return false;
        return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
    }

    void Hold(int signal)
    {
        struct sigaction recorder {};
        recorder.sa_sigaction = RecordSignal;
        recorder.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&recorder.sa_mask);
        struct sigaction previous {};
        if (sigaction(signal, &recorder, &previous) == 0)
            held_.emplace_back(signal, previous);
    }

    // Each held signal with the action it had.
    std::vector<std::pair<int, struct sigaction>> held_;
};

// Writes the document to the new file and closes it: the replaced file's
// attributes first, then the content, synced.
bool FillTemporary(xmlDoc* document, FileDescriptor& file, const std::string& path, ReportFileCalls& calls,
                   std::string& reason)
{
    if (!TakeOverAttributes(file.get(), path))
        return Failed(reason, errno);
    if (!SaveTo(document, file.get(), calls, reason))
        return false;
    if (calls.Sync(file.get()) != 0)
        return Failed(reason, errno);
    return file.Close() || Failed(reason, errno);
}

bool Replace(xmlDoc* document, const std::string& path, ReportFileCalls& calls, std::string& reason)
{
    // The folder as written in path, with its final slash: "" for the working directory.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (folder.size() == path.size())
        return Failed(reason, EISDIR);
    if (InSystemFolder(folder))
        return Failed(reason, std::string("no report is made in ") + ComponentPaths::kDeviceFolder + " or " +
                                  ComponentPaths::kProcessFolder);
    const FileDescriptor folderDescriptor(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderDescriptor)
        return Failed(reason, errno);
    DeferredSignals signals;
    std::string temporary = folder + ComponentPaths::kReportTemporaryName;
    FileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return Failed(reason, errno);
    bool written = FillTemporary(document, file, path, calls, reason);
    if (written) {
        if (const int signal = signals.Arrived())
            written = Failed(reason, "interrupted by signal " + std::to_string(signal));
        else if (calls.Rename(temporary.c_str(), path.c_str()) != 0)
            written = Failed(reason, errno);
    }
    if (!written) {
        unlink(temporary.c_str());
        signals.Discard();
        return false;
    }
    // The report is in place by now; a folder that cannot be synced (some file
    // systems refuse) leaves it there, so the result is not looked at.
    calls.Sync(folderDescriptor.get());
    return true;
}

}  // namespace

ssize_t ReportFileCalls::Write(int descriptor, const void* data, size_t size)
{
    return write(descriptor, data, size);
}

int ReportFileCalls::Sync(int descriptor)
{
    return fsync(descriptor);
}

int ReportFileCalls::Rename(const char* from, const char* to)
{
    return rename(from, to);
}

std::optional<int> ReportDescriptor(const std::string& path)
{
    if (path == ComponentPaths::kReportToStandardOutput)
        return STDOUT_FILENO;
    return OwnDescriptorAt(path);
}

bool WriteReportFile(xmlDoc* document, const std::string& path, ReportFileCalls& calls, std::string& reason)
{
    if (path.empty())
        return Failed(reason, ENOENT);
    if (const std::optional<int> descriptor = ReportDescriptor(path))
        return WriteThrough(document, *descriptor, calls, reason);
    switch (Classify(path, reason)) {
    case Target::Replace:
        return Replace(document, path, calls, reason);
    case Target::WriteInPlace:
        return WriteInPlace(document, path, calls, reason);
    case Target::Refuse:
        break;
    }
    return false;
}
