/*
 * Gathers libxml2's messages into lines while an XmlMessages object lives. The constructor saves
 * the library's generic and structured error handlers and installs its own, with the object as
 * context; the destructor puts the saved ones back. Generic output arrives in pieces that are
 * joined until a newline ends a line. Each structured error becomes one tagged line. Take flushes
 * any unfinished piece and hands over the lines, leaving the object empty.
 */
#include "XmlMessages.h"

#include "FormatText.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <string>

namespace {

// One generic message can arrive over several calls, so each formatted piece goes to AddPiece,
// which holds it until a newline.
void KeepGeneric(void* context, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string piece = formatTextList(format, arguments);
    va_end(arguments);
    static_cast<XmlMessages*>(context)->AddPiece(piece);
}

// Where the library says the fault is: "file:line: ", or the I/O layer.
std::string Origin(const xmlError& error)
{
    if (error.file != nullptr)
        return std::string(error.file) + ":" + std::to_string(error.line) + ": ";
    if (error.domain == XML_FROM_IO)
        return "I/O error: ";
    return std::string();
}

// Takes the error as libxml2's own handler type passes it (const from 2.12 on).
template <class ErrorPointer>
void KeepStructured(void* context, ErrorPointer error)
{
    if (error == nullptr)
        return;
    const std::string message = error->message != nullptr ? error->message : "unknown error";
    // Only XML_ERR_WARNING is tagged as a warning; every other level, fatal included, is tagged as
    // an error.
    static_cast<XmlMessages*>(context)->Add(error->level == XML_ERR_WARNING, Origin(*error) + message);
}

}  // namespace

XmlMessages::XmlMessages()
    : previousGeneric_(xmlGenericError),
      previousGenericContext_(xmlGenericErrorContext),
      previousStructured_(xmlStructuredError),
      previousStructuredContext_(xmlStructuredErrorContext)
{
    xmlSetGenericErrorFunc(this, KeepGeneric);
    xmlSetStructuredErrorFunc(this, KeepStructured);
}

XmlMessages::~XmlMessages()
{
    // For nested objects, the inner one must end first; otherwise a handler whose context is an
    // ended object is installed again.
    xmlSetGenericErrorFunc(previousGenericContext_, previousGeneric_);
    xmlSetStructuredErrorFunc(previousStructuredContext_, previousStructured_);
}

std::vector<std::string> XmlMessages::Take()
{
    // A generic message that never got its final newline is still kept, as an error.
    if (!pending_.empty())
        Add(false, pending_);
    pending_.clear();
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
}

void XmlMessages::Add(bool warning, const std::string& text)
{
    // One line per message, whatever the message holds.
    std::string message;
    for (const char character : text)
        message.push_back(character == '\n' || character == '\r' ? ' ' : character);
    // For example, "bad tag\r\n" becomes "bad tag  " and then "bad tag".
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    lines_.push_back((warning ? "WARNING! : " : "ERROR! : ") + message + "\n");
}

void XmlMessages::AddPiece(const std::string& piece)
{
    pending_ += piece;
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        // Empty lines are dropped: "a\n\nb" gives the line "a", and "b" waits for its newline.
        if (end > 0)
            Add(false, pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}
