#ifndef XML_MESSAGES_H
#define XML_MESSAGES_H

#include <libxml/xmlerror.h>

#include <string>
#include <vector>

// While it lives, what libxml2 reports on its two error channels (which it
// would otherwise print on standard error, even in a silent run) is kept here
// as log lines, for the run to log once the step that caused it has ended.
// The library's earlier handlers come back when it goes.
class XmlMessages {
public:
    XmlMessages();
    ~XmlMessages();
    XmlMessages(const XmlMessages&) = delete;
    XmlMessages& operator=(const XmlMessages&) = delete;

    // The messages so far, in order, each one line with the log's prefix
    // ("ERROR! : " or "WARNING! : ") and its newline; they are no longer kept.
    std::vector<std::string> Take();

    // One message of the library; text may end in newlines, which are dropped.
    void Add(bool warning, const std::string& text);
    // A piece of a message of the generic channel, which may come in several.
    void AddPiece(const std::string& piece);

private:
    std::vector<std::string> lines_;
    // The generic channel's text since its last newline.
    std::string pending_;
    xmlGenericErrorFunc previousGeneric_;
    void* previousGenericContext_;
    xmlStructuredErrorFunc previousStructured_;
    void* previousStructuredContext_;
};

#endif
