// The discovery report's content: the XML document of what discovery and
// matching found. How it reaches its path is ReportFile's.
#include "DiscoveryReport.h"

#include "BaseCmp.h"
#include "ComponentUtil.h"
#include "XmlDocument.h"

#include <libxml/tree.h>

#include <string>

namespace {

const xmlChar* Xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// The length of the well-formed UTF-8 sequence of an XML character at text[at]
// (no overlong form, surrogate, U+FFFE or U+FFFF, nothing above U+10FFFF), or 0.
size_t Utf8CharacterLength(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    if (lead == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE)
        return 0;
    return length;
}

// The value narrowed, with only characters that XML 1.0 allows: the control
// characters below 0x20 but TAB, LF and CR are dropped, and a byte that does
// not begin well-formed UTF-8 stands for the Latin-1 character of its value.
// Vendor libraries hand over all of these.
std::string XmlText(const std::wstring& value)
{
    const std::string narrow = ToNarrow(value);
    std::string text;
    text.reserve(narrow.size());
    for (size_t at = 0; at < narrow.size();) {
        const unsigned char byte = static_cast<unsigned char>(narrow[at]);
        if (byte < 0x80) {
            if (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r')
                text.push_back(narrow[at]);
            ++at;
            continue;
        }
        const size_t length = Utf8CharacterLength(narrow, at);
        if (length > 0) {
            text.append(narrow, at, length);
            at += length;
            continue;
        }
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        ++at;
    }
    return text;
}

// An empty element whose only content is its "value" attribute.
void AddValue(xmlNode* parent, const char* name, const std::wstring& value)
{
    xmlNode* element = xmlNewChild(parent, nullptr, Xml(name), nullptr);
    xmlNewProp(element, Xml("value"), Xml(XmlText(value).c_str()));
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

XmlDocument BuildDocument(const DiscoveryReport& report)
{
    XmlDocument document(xmlNewDoc(nullptr));
    if (!document)
        return document;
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
    return document;
}

}  // namespace

bool WriteDiscoveryReport(const DiscoveryReport& report, const std::string& path, ReportFileCalls& calls,
                          std::string* failure)
{
    std::string reason;
    const XmlDocument document = BuildDocument(report);
    if (!document)
        reason = "the report document could not be created";
    const bool written = document && WriteReportFile(document.get(), path, calls, reason);
    if (!written && failure != nullptr)
        *failure = path + ": " + reason;
    return written;
}

bool CBaseCmp::WriteDiscoveryXml()
{
    ReportFileCalls calls;
    return WriteDiscoveryReport(report, xmlPath, calls, &reportFailure);
}
