#include "ComponentUtil.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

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
