#include "ReferenceCatalog.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"
#include "XmlDocument.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

// The budget has room for this many more bytes; it shrinks by them when it has.
bool Spend(size_t& budget, size_t bytes)
{
    if (bytes > budget)
        return false;
    budget -= bytes;
    return true;
}

// Appends the text of an attribute's child nodes as xmlNodeListGetString(..., 1)
// would: text as it is, a reference to a declared entity as that entity's own
// nodes, any other reference as its content. A stack of its own stands for the
// recursion, so deep nesting costs no call depth; false once the budget runs out.
bool AppendExpanded(xmlDoc* document, const xmlNode* first, std::string& text, size_t& budget)
{
    // The next node of each node list being walked, the innermost last.
    std::vector<const xmlNode*> pending{first};
    while (!pending.empty()) {
        const xmlNode* node = pending.back();
        if (node == nullptr) {
            pending.pop_back();
            continue;
        }
        pending.back() = node->next;
        const xmlChar* content = nullptr;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            content = node->content;
        } else if (node->type == XML_ENTITY_REF_NODE) {
            // Every reference costs a byte, so references to empty text run the budget down too.
            if (!Spend(budget, 1))
                return false;
            if (const xmlEntity* entity = xmlGetDocEntity(document, node->name)) {
                pending.push_back(entity->children);
                continue;
            }
            content = node->content;
        }
        if (content == nullptr)
            continue;
        const size_t length = std::strlen(reinterpret_cast<const char*>(content));
        if (!Spend(budget, length))
            return false;
        text.append(reinterpret_cast<const char*>(content), length);
    }
    return true;
}

struct DeviceField {
    const char* name;
    std::wstring ReferenceDevice::*text;
};

const DeviceField kDeviceFields[] = {
    {"type", &ReferenceDevice::type},         {"device_id", &ReferenceDevice::device_id},
    {"model", &ReferenceDevice::model},       {"firmware", &ReferenceDevice::firmware},
    {"bios", &ReferenceDevice::bios},         {"boot", &ReferenceDevice::boot},
    {"duration", &ReferenceDevice::duration},
};

// False when a value would expand beyond the budget.
bool ReadDevice(xmlNode* element, ReferenceDevice& device, size_t& budget)
{
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        for (const DeviceField& field : kDeviceFields) {
            if (!IsElement(child, field.name))
                continue;
            std::optional<std::wstring> value = GetXmlAttribute(child, "value", budget);
            if (!value)
                return false;
            device.*field.text = std::move(*value);
            if (field.text == &ReferenceDevice::bios && device.bios.empty())
                device.biosKind = 0;
            break;
        }
    }
    return true;
}

bool ReadDevices(xmlNode* devices, ReferenceCatalog& catalog, size_t& budget)
{
    for (xmlNode* child = devices->children; child != nullptr; child = child->next) {
        if (!IsElement(child, "device"))
            continue;
        ReferenceDevice device;
        if (!ReadDevice(child, device, budget))
            return false;
        catalog.devices.push_back(device);
    }
    return true;
}

// One cursor: entering the root element never comes back to its level, and
// the path and device elements are recognised at whatever level it stands.
// False when the values would expand beyond the budget.
bool Walk(xmlNode* cursor, ReferenceCatalog& catalog, size_t& budget)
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
        else if (IsElement(cursor, "devices") && !ReadDevices(cursor, catalog, budget))
            return false;
        cursor = cursor->next;
    }
    return true;
}

}  // namespace

size_t CatalogueExpansion::CatalogueLimit(size_t fileSize)
{
    if (fileSize > SIZE_MAX / kFileSizeMultiple)
        return SIZE_MAX;
    return std::max(kCatalogueFloor, fileSize * kFileSizeMultiple);
}

std::optional<std::wstring> GetXmlAttribute(_xmlNode* element, const char* name, size_t& catalogueBudget)
{
    std::wstring value;
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE || attribute->name == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0)
            continue;
        const size_t allowed = std::min(CatalogueExpansion::kValueLimit, catalogueBudget);
        size_t left = allowed;
        // The whole value: a reference to a declared entity splits it into several child nodes.
        std::string text;
        if (!AppendExpanded(attribute->doc, attribute->children, text, left))
            return std::nullopt;
        catalogueBudget -= allowed - left;
        value = WidenBytes(text);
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
    size_t budget = CatalogueExpansion::CatalogueLimit(static_cast<size_t>(info.st_size));
    const bool withinBudget = Walk(document->children, *this, budget);
    document.reset();
    xmlCleanupParser();
    return withinBudget;
}
