#include "ReferenceCatalog.h"

#include "ComponentPaths.h"
#include "ComponentUtil.h"
#include "XmlDocument.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

using CatalogueExpansion::Budget;
using Limit = CatalogueExpansion::Budget::Limit;

// Appends the text of an attribute's child nodes as xmlNodeListGetString(..., 1)
// would: text as it is, a reference to a declared entity as that entity's own
// nodes, any other reference as its content. A stack of its own stands for the
// recursion, so deep nesting costs no call depth. The limit it ran into, or
// Limit::None when the whole value fits.
Limit AppendExpanded(xmlDoc* document, const xmlNode* first, std::string& text, Budget& catalogue)
{
    const size_t allowed = std::min(CatalogueExpansion::kValueLimit, catalogue.bytes);
    const Limit bytesLimit =
        CatalogueExpansion::kValueLimit <= catalogue.bytes ? Limit::ValueBytes : Limit::CatalogueBytes;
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
            // References to empty text give no bytes, but walking them is work.
            if (catalogue.references == 0)
                return Limit::CatalogueReferences;
            --catalogue.references;
            if (const xmlEntity* entity = xmlGetDocEntity(document, node->name)) {
                pending.push_back(entity->children);
                continue;
            }
            content = node->content;
        }
        if (content == nullptr)
            continue;
        const size_t length = std::strlen(reinterpret_cast<const char*>(content));
        if (length > allowed - text.size())
            return bytesLimit;
        text.append(reinterpret_cast<const char*>(content), length);
    }
    catalogue.bytes -= text.size();
    return Limit::None;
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

// The field element whose value did not fit the budget, or null.
const xmlNode* ReadDevice(xmlNode* element, ReferenceDevice& device, Budget& budget)
{
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        for (const DeviceField& field : kDeviceFields) {
            if (!IsElement(child, field.name))
                continue;
            std::optional<std::wstring> value = GetXmlAttribute(child, "value", budget);
            if (!value)
                return child;
            device.*field.text = std::move(*value);
            if (field.text == &ReferenceDevice::bios && device.bios.empty())
                device.biosKind = 0;
            break;
        }
    }
    return nullptr;
}

const xmlNode* ReadDevices(xmlNode* devices, ReferenceCatalog& catalog, Budget& budget)
{
    for (xmlNode* child = devices->children; child != nullptr; child = child->next) {
        if (!IsElement(child, "device"))
            continue;
        ReferenceDevice device;
        if (const xmlNode* overLimit = ReadDevice(child, device, budget))
            return overLimit;
        catalog.devices.push_back(device);
    }
    return nullptr;
}

// One cursor: entering the root element never comes back to its level, and
// the path and device elements are recognised at whatever level it stands.
// The field element whose value did not fit the budget, or null.
const xmlNode* Walk(xmlNode* cursor, ReferenceCatalog& catalog, Budget& budget)
{
    while (cursor != nullptr) {
        if (IsElement(cursor, "bralto_fchba_reference")) {
            cursor = cursor->children;
            continue;
        }
        if (IsElement(cursor, "discovery_app_path")) {
            catalog.discovery_app_path = FirstCdata(cursor);
        } else if (IsElement(cursor, "installer_app_path")) {
            catalog.installer_app_path = FirstCdata(cursor);
        } else if (IsElement(cursor, "devices")) {
            if (const xmlNode* overLimit = ReadDevices(cursor, catalog, budget))
                return overLimit;
        }
        cursor = cursor->next;
    }
    return nullptr;
}

// Why the value of element did not fit, for a catalogue of that limit.
std::string OverLimit(const xmlNode* element, Limit exceeded, size_t catalogueLimit)
{
    const std::string where =
        std::string(ComponentPaths::kReferenceFile) + ":" + std::to_string(xmlGetLineNo(element)) + ": ";
    const std::string ofThisCatalogue =
        ", the limit of this catalogue: " + std::to_string(CatalogueExpansion::kFileSizeMultiple) +
        " times its size in bytes, at least " + std::to_string(CatalogueExpansion::kCatalogueFloor);
    switch (exceeded) {
    case Limit::ValueBytes:
        return where + "the value of " + reinterpret_cast<const char*>(element->name) + " expands beyond " +
               std::to_string(CatalogueExpansion::kValueLimit) + " bytes, the limit of one value";
    case Limit::CatalogueBytes:
        return where + "the values expand beyond " + std::to_string(catalogueLimit) + " bytes" + ofThisCatalogue;
    case Limit::CatalogueReferences:
    case Limit::None:
        break;
    }
    return where + "the values pass through more than " + std::to_string(catalogueLimit) + " entity references" +
           ofThisCatalogue;
}

// Sets failure (when given) to the path and the reason; false.
bool Failed(std::string* failure, const std::string& reason)
{
    if (failure != nullptr)
        *failure = std::string(ComponentPaths::kReferenceFile) + ": " + reason;
    return false;
}

}  // namespace

size_t CatalogueExpansion::CatalogueLimit(size_t fileSize)
{
    if (fileSize > SIZE_MAX / kFileSizeMultiple)
        return SIZE_MAX;
    return std::max(kCatalogueFloor, fileSize * kFileSizeMultiple);
}

std::optional<std::wstring> GetXmlAttribute(_xmlNode* element, const char* name, Budget& catalogue)
{
    std::wstring value;
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->type != XML_ATTRIBUTE_NODE || attribute->name == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0)
            continue;
        // The whole value: a reference to a declared entity splits it into several child nodes.
        std::string text;
        const Limit exceeded = AppendExpanded(attribute->doc, attribute->children, text, catalogue);
        if (exceeded != Limit::None) {
            catalogue.exceeded = exceeded;
            return std::nullopt;
        }
        value = WidenBytes(text);
    }
    return value;
}

bool ReferenceCatalog::Load(std::string* failure)
{
    // Without blocking, so that a pipe in its place is refused, not waited on.
    const int descriptor = open(ComponentPaths::kReferenceFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Failed(failure, std::strerror(errno));
    struct stat info {};
    const bool known = fstat(descriptor, &info) == 0;
    const int statError = errno;
    close(descriptor);
    if (!known)
        return Failed(failure, std::strerror(statError));
    if (!S_ISREG(info.st_mode))
        return Failed(failure, "not a regular file");

    xmlInitParser();
    XmlDocument document(xmlParseFile(ComponentPaths::kReferenceFile));
    // The XML library's own messages say why.
    if (!document)
        return Failed(failure, "could not be parsed");
    const size_t limit = CatalogueExpansion::CatalogueLimit(static_cast<size_t>(info.st_size));
    Budget budget{limit, limit};
    const xmlNode* overLimit = Walk(document->children, *this, budget);
    if (overLimit != nullptr && failure != nullptr)
        *failure = OverLimit(overLimit, budget.exceeded, limit);
    document.reset();
    xmlCleanupParser();
    return overLimit == nullptr;
}
