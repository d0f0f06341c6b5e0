#include "ComponentLog.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <utility>

CComponentLog::CComponentLog()
    : path(ComponentPaths::kLogFile)
{
    // Failures show up later, as the line after each message that cannot be written.
    [[maybe_unused]] int ignored = RunShell(ComponentPaths::kMakeLogDirectoryCommand);
    ignored = RunShell(ComponentPaths::kTouchLogFileCommand);
}

CComponentLog::CComponentLog(std::string file)
    : path(std::move(file))
{
}

CComponentLog::~CComponentLog()
{
    if (!messageUnwritten)
        return;
    if (lineOpen && !silent)
        console() << '\n';
    reportUnwritten();
}

CComponentLog& CComponentLog::operator<<(int value)
{
    insert(std::to_string(value));
    return *this;
}

CComponentLog& CComponentLog::operator<<(const std::wstring& text)
{
    insert(ToNarrow(text));
    return *this;
}

CComponentLog& CComponentLog::operator<<(const std::string& text)
{
    insert(text);
    return *this;
}

void CComponentLog::finishLine()
{
    if (stepOpen)
        insert("FAILED!\n");
    else if (lineOpen)
        insert("\n");
}

void CComponentLog::insert(const std::string& text)
{
    if (!text.empty()) {
        lineOpen = text.back() != '\n';
        stepOpen = text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
    }
    const bool written = noFile || appendToFile(text);
    messageUnwritten = messageUnwritten || !written;
    const size_t lastNewline = text.rfind('\n');
    if (lastNewline == std::string::npos || !messageUnwritten) {
        echo(text);
        return;
    }
    // The failure line follows the lines this insertion completes, and never
    // splits the line it leaves open, which starts a message of its own.
    const std::string::size_type tail = lastNewline + 1;
    echo(text.substr(0, tail));
    reportUnwritten();
    echo(text.substr(tail));
    messageUnwritten = !written && tail < text.size();
}

bool CComponentLog::appendToFile(const std::string& text) const
{
    std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file.is_open())
        return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A full or failing disk shows only when the text reaches it.
    file.close();
    return !file.fail();
}

std::ostream& CComponentLog::console() const
{
    return consoleToStandardError ? std::cerr : std::cout;
}

void CComponentLog::echo(const std::string& text) const
{
    if (!silent)
        console().write(text.data(), static_cast<std::streamsize>(text.size()));
}

void CComponentLog::reportUnwritten() const
{
    console() << "ERROR : Unable to write to log file" << std::endl;
}
