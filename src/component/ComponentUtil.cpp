#include "ComponentUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::string ErrorText(int error)
{
    return std::string("(") + std::strerror(error) + ")";
}

// Why the entry name of folder is not of the kind wanted, as shown; empty
// when it is. A link is never followed to see what it leads to.
std::string WrongKind(int folder, const std::string& name, const std::string& shown, bool wantFolder)
{
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        return shown + " could not be examined " + ErrorText(error);
    }
    if (S_ISLNK(status.st_mode))
        return shown + " is a symbolic link";
    if (wantFolder && !S_ISDIR(status.st_mode))
        return shown + " is not a folder";
    if (!wantFolder && !S_ISREG(status.st_mode))
        return shown + " is not a regular file";
    return std::string();
}

}  // namespace

CommandOutput RunCommand(const std::string& command)
{
    ShellPipeline pipeline(command);
    std::string text = pipeline.output() != nullptr ? ReadStream(pipeline.output()) : std::string();
    return {std::move(text), pipeline.finish()};
}

int RunShell(const std::string& command)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction kept {};
    // The program waits in system() and writes nothing meanwhile, so nothing
    // of its own can meet SIGPIPE while the default is in place.
    sigaction(SIGPIPE, &byDefault, &kept);
    const int status = std::system(command.c_str());
    sigaction(SIGPIPE, &kept, nullptr);
    return status;
}

FileDescriptor::~FileDescriptor()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
{
}

bool FileDescriptor::Close()
{
    return close(std::exchange(descriptor_, -1)) == 0;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

OpenedFile OpenRegularFileInPlace(const std::string& path)
{
    const std::vector<std::string> parts = SplitAt(path, '/');
    if (parts.empty())
        return {FileDescriptor(), "an empty path names no file"};
    // The folder reached so far; the working directory before the first part.
    FileDescriptor reached;
    std::string shown;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        shown += (i == 0 ? "" : "/") + parts[i];
        const int folder = reached ? reached.get() : AT_FDCWD;
        if (std::string problem = WrongKind(folder, parts[i], shown, !last); !problem.empty())
            return {FileDescriptor(), std::move(problem)};
        // O_NOFOLLOW still: the entry may have been replaced since it was looked at.
        // O_NONBLOCK: should it have become a FIFO, opening must not wait for a writer.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
        FileDescriptor opened(openat(folder, parts[i].c_str(), flags));
        if (!opened) {
            const int error = errno;
            return {FileDescriptor(), shown + " could not be opened " + ErrorText(error)};
        }
        reached = std::move(opened);
    }
    struct stat status {};
    if (fstat(reached.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {FileDescriptor(), path + " is not a regular file"};
    return {std::move(reached), std::string()};
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int ShellExitCode(int status)
{
    if (status == -1)
        return 255;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}

std::string ReadStream(FILE* stream)
{
    std::string content;
    char buffer[128];
    // fread returns 0 both at end of file and on a read error, so a stream
    // that keeps failing cannot hold the loop.
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        content.append(buffer, got);
    return content;
}

std::wstring ToWide(const char* text)
{
    if (text == nullptr)
        return std::wstring();
    const size_t length = std::strlen(text);
    std::vector<wchar_t> buffer(length + 1, L'\0');
    std::mbstowcs(buffer.data(), text, length);
    return std::wstring(buffer.data());
}

std::wstring WidenBytes(const std::string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (char byte : text)
        wide.push_back(static_cast<wchar_t>(static_cast<signed char>(byte)));
    return wide;
}

std::string ToNarrow(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t character : text)
        narrow.push_back(static_cast<char>(static_cast<unsigned char>(character & 0xFF)));
    return narrow;
}

std::wstring UpToFirstBlank(std::wstring text)
{
    const size_t blank = text.find(L' ');
    if (blank != std::wstring::npos)
        text.erase(blank);
    return text;
}
