#include "BaseCmp.h"

#include "ComponentUtil.h"
#include "XmlDocument.h"

#include <libxml/tree.h>

namespace {

const xmlChar* Xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// An empty element whose only content is its "value" attribute.
void AddValue(xmlNode* parent, const char* name, const std::wstring& value)
{
    xmlNode* element = xmlNewChild(parent, nullptr, Xml(name), nullptr);
    xmlNewProp(element, Xml("value"), Xml(ToNarrow(value).c_str()));
}

void AddItem(xmlNode* device, const FwItem& item)
{
    xmlNode* element = xmlNewChild(device, nullptr, Xml("fw_item"), nullptr);
    AddValue(element, "type", item.type);
    AddValue(element, "firmware_id", item.firmware_id);
    AddValue(element, "version", item.version);
    AddValue(element, "active_version", item.active_version);
    AddValue(element, "action", item.action);
    AddValue(element, "duration", item.duration);
    AddValue(element, "message", item.message);
    AddValue(element, "shared", item.shared);
}

void AddDevice(xmlNode* devices, const DiscoveredDevice& device)
{
    xmlNode* element = xmlNewChild(devices, nullptr, Xml("device"), nullptr);
    AddValue(element, "device_id", device.device_id);
    AddValue(element, "product_id", device.product_id);
    AddValue(element, "busnumber", device.busnumber);
    AddValue(element, "funcnumber", device.funcnumber);
    for (const FwItem& item : device.fwItems)
        AddItem(element, item);
}

}  // namespace

bool CBaseCmp::WriteDiscoveryXml()
{
    XmlDocument document(xmlNewDoc(nullptr));
    if (!document)
        return false;
    xmlNode* root = xmlNewNode(nullptr, Xml("vexl_rom_discovery"));
    xmlNewProp(root, Xml("version"), Xml("2.0.0.0"));
    xmlDocSetRootElement(document.get(), root);

    AddValue(root, "type", report.type);
    AddValue(root, "alt_name", report.alt_name);
    AddValue(root, "version", report.version);
    AddValue(root, "takes_effect", report.takes_effect);
    xmlNode* devices = xmlNewChild(root, nullptr, Xml("devices"), nullptr);
    for (const DiscoveredDevice& device : report.devices)
        AddDevice(devices, device);

    // A save that fails (no such folder, no permission, full disk) is a failed report.
    return xmlSaveFormatFile(xmlPath.c_str(), document.get(), 1) >= 0;
}
