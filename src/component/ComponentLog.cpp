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
    // Failures show up later, as the message of each insertion that cannot open the file.
    [[maybe_unused]] int ignored = RunShell(ComponentPaths::kMakeLogDirectoryCommand);
    ignored = RunShell(ComponentPaths::kTouchLogFileCommand);
}

CComponentLog::CComponentLog(std::string file)
    : path(std::move(file))
{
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
    std::ostream& console = consoleToStandardError ? std::cerr : std::cout;
    if (!silent)
        console.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (noFile)
        return;
    std::ofstream file(path, std::ios::out | std::ios::app | std::ios::binary);
    if (file.is_open()) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // A full or failing disk shows only when the text reaches it.
        file.close();
    }
    if (file.fail())
        console << "ERROR : Unable to write to log file" << std::endl;
}
