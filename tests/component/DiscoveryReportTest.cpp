// The discovery report, checked by parsing the written file back.
#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>

using testing_support::FrameUnderTest;
using testing_support::WorkFolder;

namespace {

// One line per element, indented by depth: name, then each attribute as name="value".
void Render(const xmlNode* element, int depth, std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + reinterpret_cast<const char*>(element->name);
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        out += std::string(" ") + reinterpret_cast<const char*>(attribute->name) + "=\"" +
               (value != nullptr ? reinterpret_cast<const char*>(value) : "") + "\"";
        xmlFree(value);
    }
    out += "\n";
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            Render(child, depth + 1, out);
        else
            EXPECT_TRUE(xmlIsBlankNode(child)) << "unexpected content in " << element->name;
    }
}

std::string ReadBack(const std::string& path)
{
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, 0);
    if (document == nullptr)
        return "(not well-formed)";
    std::string out = std::string("xml ") + reinterpret_cast<const char*>(document->version) +
                      (document->encoding != nullptr ? " with encoding" : "") + "\n";
    Render(xmlDocGetRootElement(document), 0, out);
    xmlFreeDoc(document);
    return out;
}

const std::string kHead =
    "xml 1.0\n"
    "vexl_rom_discovery version=\"2.0.0.0\"\n";

FwItem Item(const std::wstring& type, const std::wstring& version, const std::wstring& action)
{
    FwItem item;
    item.type = type;
    item.firmware_id = L"fw-id";
    item.version = version;
    item.active_version = L"3.2.1.0";
    item.action = action;
    item.duration = L"120";
    item.message = L"msg";
    item.shared = L"no";
    return item;
}

}  // namespace

TEST(DiscoveryReport, AReportWithoutDevicesHasEveryHeadElementAndAnEmptyDeviceList)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = folder.file("report.xml");
    ASSERT_TRUE(component.WriteDiscoveryXml());
    EXPECT_EQ(ReadBack(component.xmlPath), kHead +
                                               "  type value=\"\"\n"
                                               "  alt_name value=\"\"\n"
                                               "  version value=\"\"\n"
                                               "  takes_effect value=\"\"\n"
                                               "  devices\n");
}

TEST(DiscoveryReport, ListsEveryDeviceAndItemInOrder)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = folder.file("report.xml");
    testing_support::WriteFile(component.xmlPath, "an older report, longer than the new one will be..." +
                                                      std::string(4096, '.'));
    DiscoveryReport& report = component.report;
    report.os.name = L"rhel5";
    report.type = L"FC HBA";
    report.alt_name = L"alt";
    report.version = L"1.0";
    report.takes_effect = L"reboot";

    DiscoveredDevice first;
    first.device_id = L"10df.f100.10df.f100";
    first.product_id = L"Emulex LPe12000";
    first.busnumber = L"5";
    first.devnumber = L"never written";
    first.funcnumber = L"1";
    first.fwItems = {Item(L"Firmware", L"2.01a12", L"upgrade"), Item(L"Boot BIOS ROM", L"5.10a2", L"rewrite")};
    DiscoveredDevice second;
    second.device_id = L"1d2f.2100.1d2f.0101";
    second.fwItems = {Item(L"Boot BIOS ROM", L"3.2.0.0", L"downgrade")};
    report.devices = {first, second};

    ASSERT_TRUE(component.WriteDiscoveryXml());
    const std::string item =
        "        firmware_id value=\"fw-id\"\n"
        "        version value=\"%\"\n"
        "        active_version value=\"3.2.1.0\"\n"
        "        action value=\"%\"\n"
        "        duration value=\"120\"\n"
        "        message value=\"msg\"\n"
        "        shared value=\"no\"\n";
    auto itemWith = [&item](const std::string& type, const std::string& version, const std::string& action) {
        std::string text = "      fw_item\n        type value=\"" + type + "\"\n" + item;
        text.replace(text.find('%'), 1, version);
        text.replace(text.find('%'), 1, action);
        return text;
    };
    EXPECT_EQ(ReadBack(component.xmlPath),
              kHead +
                  "  type value=\"FC HBA\"\n"
                  "  alt_name value=\"alt\"\n"
                  "  version value=\"1.0\"\n"
                  "  takes_effect value=\"reboot\"\n"
                  "  devices\n"
                  "    device\n"
                  "      device_id value=\"10df.f100.10df.f100\"\n"
                  "      product_id value=\"Emulex LPe12000\"\n"
                  "      busnumber value=\"5\"\n"
                  "      funcnumber value=\"1\"\n" +
                  itemWith("Firmware", "2.01a12", "upgrade") + itemWith("Boot BIOS ROM", "5.10a2", "rewrite") +
                  "    device\n"
                  "      device_id value=\"1d2f.2100.1d2f.0101\"\n"
                  "      product_id value=\"\"\n"
                  "      busnumber value=\"\"\n"
                  "      funcnumber value=\"\"\n" +
                  itemWith("Boot BIOS ROM", "3.2.0.0", "downgrade"));
}

TEST(DiscoveryReport, ValuesReadBackUnchangedAfterEscapingAndNarrowing)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = folder.file("report.xml");
    component.report.type = L"a & <b> \"c\" 'd'";
    // UTF-8 bytes widened one by one, as the catalogue reader does, narrow
    // back to the same bytes; a character above 255 keeps its low byte.
    component.report.alt_name = {L'c', L'a', L'f', -61, -87};
    component.report.version = {L'1', 0x4E2E, L'2'};

    ASSERT_TRUE(component.WriteDiscoveryXml());
    EXPECT_EQ(ReadBack(component.xmlPath), kHead +
                                               "  type value=\"a & <b> \"c\" 'd'\"\n"
                                               "  alt_name value=\"caf\xC3\xA9\"\n"
                                               "  version value=\"1.2\"\n"
                                               "  takes_effect value=\"\"\n"
                                               "  devices\n");
}

// A save that fails used to count as a written report.
TEST(DiscoveryReport, APathThatCannotBeWrittenGivesFalse)
{
    WorkFolder folder;
    std::filesystem::create_directory(folder.file("folder"));
    FrameUnderTest component(folder.file("Component.log"));
    for (const std::string& path : {folder.file("missing/report.xml"), folder.file("folder"),
                                    std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        component.xmlPath = path;
        EXPECT_FALSE(component.WriteDiscoveryXml());
    }
}
