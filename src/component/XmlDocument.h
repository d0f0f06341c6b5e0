#ifndef XML_DOCUMENT_H
#define XML_DOCUMENT_H

#include <libxml/tree.h>

#include <memory>

// A libxml2 document, freed with everything in it when its owner goes.
struct XmlDocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

#endif
