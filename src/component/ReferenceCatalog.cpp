#include "ReferenceCatalog.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"
#include "XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <cstring>

namespace {

std::wstring Widen(const xmlChar* text)
{
    if (text == nullptr)
        return std::wstring();
    return WidenBytes(reinterpret_cast<const char*>(text));
}

// Only elements count: a document type declaration carries the root's name too
// and must not be mistaken for the root element.
bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The text of a CDATA section that is the element's first child, else empty text.
std::wstring FirstCdata(const xmlNode* element)
{
    const xmlNode* first = element->children;
    if (first == nullptr || first->type != XML_CDATA_SECTION_NODE)
        return std::wstring();
    return Widen(first->content);
}

ReferenceDevice ReadDevice(xmlNode* element)
{
    ReferenceDevice device;
    for (xmlNode* field = element->children; field != nullptr; field = field->next) {
        if (IsElement(field, "type"))
            device.type = GetXmlAttribute(field, "value");
        else if (IsElement(field, "device_id"))
            device.device_id = GetXmlAttribute(field, "value");
        else if (IsElement(field, "model"))
            device.model = GetXmlAttribute(field, "value");
        else if (IsElement(field, "firmware"))
            device.firmware = GetXmlAttribute(field, "value");
        else if (IsElement(field, "bios")) {
            device.bios = GetXmlAttribute(field, "value");
            if (device.bios.empty())
                device.biosKind = 0;
        } else if (IsElement(field, "boot"))
            device.boot = GetXmlAttribute(field, "value");
        else if (IsElement(field, "duration"))
            device.duration = GetXmlAttribute(field, "value");
    }
    return device;
}

void ReadDevices(xmlNode* devices, ReferenceCatalog& catalog)
{
    for (xmlNode* child = devices->children; child != nullptr; child = child->next) {
        if (IsElement(child, "device"))
            catalog.devices.push_back(ReadDevice(child));
    }
}

// One cursor: entering the root element never comes back to its level, and
// the path and device elements are recognised at whatever level it stands.
void Walk(xmlNode* cursor, ReferenceCatalog& catalog)
{
    while (cursor != nullptr) {
        if (IsElement(cursor, "bralto_fchba_reference")) {
            cursor = cursor->children;
            continue;
        }
        if (IsElement(cursor, "discovery_app_path"))
            catalog.discovery_app_path = FirstCdata(cursor);
        else if (IsElement(cursor, "installer_app_path"))
            catalog.installer_app_path = FirstCdata(cursor);
        else if (IsElement(cursor, "devices"))
            ReadDevices(cursor, catalog);
        cursor = cursor->next;
    }
}

}  // namespace

std::wstring GetXmlAttribute(_xmlNode* element, const char* name)
{
    std::wstring value;
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE || attribute->name == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0)
            continue;
        // The whole value: a reference to a declared entity splits it into several child nodes.
        xmlChar* text = xmlNodeListGetString(attribute->doc, attribute->children, 1);
        value = Widen(text);
        xmlFree(text);
    }
    return value;
}

bool ReferenceCatalog::Load()
{
    struct stat info;
    if (stat(ComponentPaths::kReferenceFile, &info) != 0)
        return false;
    xmlInitParser();
    XmlDocument document(xmlParseFile(ComponentPaths::kReferenceFile));
    if (!document)
        return false;
    Walk(document->children, *this);
    document.reset();
    xmlCleanupParser();
    return true;
}
