#ifndef COMPONENT_UTIL_H
#define COMPONENT_UTIL_H

#include "ShellCommand.h"

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// What a command run through the shell printed, and whether it could run.
struct CommandOutput {
    // Its whole standard output, newlines included; its standard error is not captured.
    std::string text;
    // Set when it could not run (see ShellPipeline::finish): text is then no answer.
    std::optional<CommandFailure> failure;
};

// Runs a command through the shell in the working directory, to its end.
CommandOutput RunCommand(const std::string& command);

// std::system, with SIGPIPE at its default for the command: the program
// ignores it, and a command must not inherit that.
int RunShell(const std::string& command);

// An open file descriptor, closed when its owner goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : descriptor_(descriptor)
    {
    }
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }
    // Closes it now, for a close that can report a write failure.
    bool Close();

private:
    int descriptor_ = -1;
};

// A regular file opened for reading, or why it was not.
struct OpenedFile {
    FileDescriptor file;
    // Empty when file is open: otherwise the part of the path at fault and
    // what it is ("kit/lx is a symbolic link").
    std::string problem;
};

// Opens path, relative to the working directory, following no symbolic link
// on the way: each folder on it must be a real folder and the file itself a
// regular file, so that what is opened lies where the path says.
OpenedFile OpenRegularFileInPlace(const std::string& path);

// text as one word for the shell: in single quotes, each quote in it closed,
// escaped and reopened ('\'').
std::string ShellQuoted(const std::string& text);

// The exit code of a command from the status word that system() returned:
// the code it exited with; 128 + the signal's number, as a shell reports it,
// when it was killed (an interrupt is a failure, never a 0); 255 when the
// shell could not be started at all.
int ShellExitCode(int status);

// Reads a stream to its end; a read error ends the reading like end of file.
std::string ReadStream(FILE* stream);

// Narrow to wide with mbstowcs in the process's locale (the program never sets
// one): the characters converted before the conversion stopped.
std::wstring ToWide(const char* text);

// Byte by byte, each byte taken as a signed char: bytes above 0x7F become
// negative wide characters, so ToNarrow gives the same bytes back.
std::wstring WidenBytes(const std::string& text);

// Wide to narrow by keeping the low eight bits of each character.
std::string ToNarrow(const std::wstring& text);

// The pieces of text between delimiters: an empty piece between two
// delimiters in a row, none after a final delimiter.
template <class String>
std::vector<String> SplitAt(const String& text, typename String::value_type delimiter)
{
    std::vector<String> pieces;
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != String::npos; found = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

// The text before its first blank; all of it when it has none.
std::wstring UpToFirstBlank(std::wstring text);

#endif
