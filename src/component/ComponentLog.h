#ifndef COMPONENT_LOG_H
#define COMPONENT_LOG_H

#include <iosfwd>
#include <string>

// The component's only diagnostic channel. Every insertion is echoed to the
// console (standard output, or standard error when so set) unless silent, then
// appended to the log file, which is opened and closed around each insertion
// so that the flash tools can append to it in between. A message (the text up
// to and including its newline) that could not all be written to the file is
// followed on the console by one line saying so, also when silent.
class CComponentLog {
public:
    // The machine's log: creates its folder and file through the shell.
    CComponentLog();
    // A log at another file, created by the caller; for tests.
    explicit CComponentLog(std::string file);
    // Reports a message left open whose file write failed.
    ~CComponentLog();

    CComponentLog(const CComponentLog&) = delete;
    CComponentLog& operator=(const CComponentLog&) = delete;

    void setSilent(bool value) { silent = value; }
    // For a run whose standard output carries the report: the echo, and the
    // message about a log file that cannot be written, go to standard error.
    void setConsoleToStandardError(bool value) { consoleToStandardError = value; }

    CComponentLog& operator<<(int value);
    // Wide text is narrowed to its low bytes first: a wide console stream on
    // the same stdout would swallow later narrow output, and a wide file
    // stream in the C locale fails on any character above 0x7F.
    CComponentLog& operator<<(const std::wstring& text);
    CComponentLog& operator<<(const std::string& text);

    const std::string& filePath() const { return path; }

    // For a run that stops part way: completes a step in progress (logged
    // without a newline, ending in "...") with "FAILED!\n" and any other
    // unfinished line with a newline, so that the next message has its own line.
    void finishLine();

private:
    void insert(const std::string& text);
    // False when the text did not reach the file.
    bool appendToFile(const std::string& text) const;
    std::ostream& console() const;
    void echo(const std::string& text) const;
    void reportUnwritten() const;

    std::string path;
    bool silent = false;
    bool noFile = false;
    bool consoleToStandardError = false;
    // What the last insertion left open.
    bool lineOpen = false;
    bool stepOpen = false;
    // Some insertion of the message in progress did not reach the file.
    bool messageUnwritten = false;
};

#endif
