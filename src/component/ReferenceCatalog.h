#ifndef REFERENCE_CATALOG_H
#define REFERENCE_CATALOG_H

#include "ComponentRecords.h"

#include <string>

struct _xmlNode;

// The value of the element's attribute of that name, widened byte by byte;
// empty text when there is none (the last one wins when it repeats).
std::wstring GetXmlAttribute(_xmlNode* element, const char* name);

#endif
