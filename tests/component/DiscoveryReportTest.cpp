// The discovery report, checked by parsing the written file back.
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"
#include "DiscoveryReport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

using testing_support::FrameUnderTest;
using testing_support::ReadFile;
using testing_support::WorkFolder;
using testing_support::WriteFile;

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

void CollectValues(const xmlNode* element, const char* name, std::vector<std::string>& values)
{
    for (; element != nullptr; element = element->next) {
        if (element->type != XML_ELEMENT_NODE)
            continue;
        if (std::string(reinterpret_cast<const char*>(element->name)) == name) {
            xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>("value"));
            values.push_back(value != nullptr ? reinterpret_cast<const char*>(value) : "(none)");
            xmlFree(value);
        }
        CollectValues(element->children, name, values);
    }
}

// The "value" of every element of that name, in document order, as libxml2 reads the file.
std::vector<std::string> ValuesOf(const std::string& path, const char* name)
{
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, 0);
    if (document == nullptr)
        return {"(not well-formed)"};
    std::vector<std::string> values;
    CollectValues(xmlDocGetRootElement(document), name, values);
    xmlFreeDoc(document);
    return values;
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

// A report of that many devices, each with two items: about 900 bytes a
// device, so that a few devices fill more than one chunk of the writer.
DiscoveryReport ReportOf(size_t devices)
{
    DiscoveryReport report;
    report.type = L"FC HBA";
    for (size_t i = 0; i < devices; ++i) {
        DiscoveredDevice device;
        device.device_id = L"1d2f.2100.1d2f.0101";
        device.product_id = L"Tessolan QF2100 Single Port 16Gb FC HBA";
        device.fwItems = {Item(L"Firmware", L"4.1.2.0", L"upgrade"), Item(L"Boot BIOS ROM", L"3.2.1.0", L"rewrite")};
        report.devices.push_back(device);
    }
    return report;
}

// The file a report becomes when nothing fails, written in a folder of its
// own; empty when it could not be written.
std::string WholeFileOf(const DiscoveryReport& report)
{
    WorkFolder folder;
    ReportFileCalls calls;
    return WriteDiscoveryReport(report, "report.xml", calls) ? ReadFile("report.xml") : std::string();
}

// Every entry under the folder, one line each: a file with its content, a
// link with its target, a folder with its mode.
std::string Snapshot(const std::string& folder)
{
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            lines.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_directory())
            lines.push_back(name + "/ " + std::to_string(static_cast<int>(entry.status().permissions())));
        else
            lines.push_back(name + ": " + ReadFile(entry.path().string()));
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// File calls that fail on purpose: writes from a given byte of the file on
// (the bytes before it are written, as on a file system that fills up), or
// every sync, or the rename.
class FailingCalls : public ReportFileCalls {
public:
    size_t failAtByte = SIZE_MAX;
    bool failSync = false;
    bool failRename = false;

    ssize_t Write(int descriptor, const void* data, size_t size) override
    {
        if (written_ >= failAtByte) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t result = ReportFileCalls::Write(descriptor, data, std::min(size, failAtByte - written_));
        if (result > 0)
            written_ += static_cast<size_t>(result);
        return result;
    }
    int Sync(int descriptor) override
    {
        if (!failSync)
            return ReportFileCalls::Sync(descriptor);
        errno = EIO;
        return -1;
    }
    int Rename(const char* from, const char* to) override
    {
        if (!failRename)
            return ReportFileCalls::Rename(from, to);
        errno = EXDEV;
        return -1;
    }

private:
    size_t written_ = 0;
};

// File calls that send the whole process a signal (as kill from a shell does,
// not to the writing thread) as they enter the given sync: the new file's is
// the first, the folder's, after the rename, the second.
class SignallingCalls : public ReportFileCalls {
public:
    SignallingCalls(int signal, int atSync)
        : signal_(signal)
        , atSync_(atSync)
    {
    }

    int Sync(int descriptor) override
    {
        if (++syncs_ == atSync_)
            kill(getpid(), signal_);
        return ReportFileCalls::Sync(descriptor);
    }

private:
    int signal_;
    int atSync_;
    int syncs_ = 0;
};

// File calls whose sync writes to a page that may only be read.
class FaultingCalls : public ReportFileCalls {
public:
    int Sync(int) override
    {
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED)
            *static_cast<volatile char*>(page) = 1;
        return -1;
    }
};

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

// Vendor libraries hand over texts such as an option ROM version "3.2<0x01>.1.0",
// or a Latin-1 model name; written unchanged, they made a report that no XML
// parser accepts.
TEST(DiscoveryReport, CharactersThatXmlDoesNotAllowAreDropped)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = folder.file("report.xml");
    component.report.type = std::wstring(L"FC") + L'\x1B' + L" HBA";
    component.report.alt_name = L"tab\t, line\n, return\r";
    // A character above 255 narrows to its low byte, here 0x01.
    const std::wstring installed[] = {std::wstring(L"3.2") + L'\x01' + L".1.0",
                                      std::wstring(1, L'\x1F') + L"4.0" + L'\x7F' + L'\0' + L"!",
                                      {wchar_t(0x4E01), L'5', L'\x02'},
                                      // Bytes that are not UTF-8: Latin-1, an overlong form, a surrogate,
                                      // U+FFFF, U+FFFE.
                                      {L'6', wchar_t(0xE9), wchar_t(0xC0), wchar_t(0xAF), wchar_t(0xED), wchar_t(0xA0),
                                       wchar_t(0x80), wchar_t(0xEF), wchar_t(0xBF), wchar_t(0xBF), wchar_t(0xEF),
                                       wchar_t(0xBF), wchar_t(0xBE)},
                                      // Well-formed UTF-8 stays as it is.
                                      {L'7', wchar_t(0xC3), wchar_t(0xA9), wchar_t(0xF0), wchar_t(0x9F), wchar_t(0x98),
                                       wchar_t(0x80)}};
    for (const std::wstring& version : installed) {
        DiscoveredDevice device;
        device.device_id = std::wstring(L"1d2f.2100.1d2f.0101") + L'\x04';
        device.fwItems = {Item(L"Boot BIOS ROM", L"3.2.1.0", L"upgrade")};
        device.fwItems[0].active_version = version;
        component.report.devices.push_back(device);
    }

    ASSERT_TRUE(component.WriteDiscoveryXml());
    EXPECT_EQ(ValuesOf(component.xmlPath, "type"),
              std::vector<std::string>({"FC HBA", "Boot BIOS ROM", "Boot BIOS ROM", "Boot BIOS ROM", "Boot BIOS ROM",
                                        "Boot BIOS ROM"}));
    EXPECT_EQ(ValuesOf(component.xmlPath, "alt_name"), std::vector<std::string>({"tab\t, line\n, return\r"}));
    EXPECT_EQ(ValuesOf(component.xmlPath, "device_id"), std::vector<std::string>(5, "1d2f.2100.1d2f.0101"));
    EXPECT_EQ(ValuesOf(component.xmlPath, "active_version"),
              std::vector<std::string>({"3.2.1.0", "4.0\x7F!", "5",
                                        "6\xC3\xA9\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80\xC3\xAF\xC2\xBF\xC2\xBF"
                                        "\xC3\xAF\xC2\xBF\xC2\xBE",
                                        "7\xC3\xA9\xF0\x9F\x98\x80"}));
}

// A save that fails used to count as a written report; nothing at or around
// the path changes, and the failure says which path and why.
TEST(DiscoveryReport, APathThatCannotBeWrittenGivesFalseAndChangesNothing)
{
    WorkFolder folder;
    fs::create_directory(folder.file("folder"));
    WriteFile(folder.file("folder/inside"), "inside\n");
    WriteFile(folder.file("file"), "a file\n");
    fs::create_symlink("folder", folder.file("link-to-folder"));
    FrameUnderTest component(folder.file("Component.log"));
    const std::string before = Snapshot(folder.path());
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"", "No such file or directory"},
        {folder.file("folder"), "Is a directory"},
        {folder.file("folder/"), "Is a directory"},
        {folder.file("link-to-folder"), "Is a directory"},
        {folder.file("missing/report.xml"), "No such file or directory"},
        {folder.file("file/report.xml"), "Not a directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        component.xmlPath = c.path;
        EXPECT_FALSE(component.WriteDiscoveryXml());
        EXPECT_EQ(component.reportFailure, c.path + ": " + c.reason);
        EXPECT_EQ(Snapshot(folder.path()), before);
    }
}

// The report used to be written over the old one in place, so a failure part
// way left a fragment of the new report.
TEST(DiscoveryReport, AWriteThatFailsKeepsTheOldReportAndLeavesNoTemporaryFile)
{
    const DiscoveryReport report = ReportOf(20);
    const std::string whole = WholeFileOf(report);
    ASSERT_FALSE(whole.empty());
    ASSERT_GT(whole.size(), 12000u) << "several chunks of the writer";

    const std::string old = "<?xml version=\"1.0\"?>\n<vexl_rom_discovery version=\"2.0.0.0\"/>\n";
    const struct {
        const char* name;
        size_t failAtByte;
        bool failSync;
        bool failRename;
        std::string failure;
    } cases[] = {
        {"the first byte", 0, false, false, "report.xml: No space left on device"},
        {"the second byte", 1, false, false, "report.xml: No space left on device"},
        {"within the first chunk", 100, false, false, "report.xml: No space left on device"},
        {"within a later chunk", 9000, false, false, "report.xml: No space left on device"},
        {"the last byte", whole.size() - 1, false, false, "report.xml: No space left on device"},
        {"the sync", SIZE_MAX, true, false, "report.xml: Input/output error"},
        {"the rename", SIZE_MAX, false, true, "report.xml: Invalid cross-device link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        WriteFile("report.xml", old);
        FailingCalls calls;
        calls.failAtByte = c.failAtByte;
        calls.failSync = c.failSync;
        calls.failRename = c.failRename;
        std::string failure;
        EXPECT_FALSE(WriteDiscoveryReport(report, "report.xml", calls, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(Snapshot(folder.path()), "report.xml: " + old + "\n");
    }

    WorkFolder folder;
    WriteFile("report.xml", old);
    FailingCalls calls;
    calls.failAtByte = whole.size();
    EXPECT_TRUE(WriteDiscoveryReport(report, folder.file("report.xml"), calls));
    EXPECT_EQ(Snapshot(folder.path()), "report.xml: " + whole + "\n");
}

// A file system that fills up while the new report is written.
TEST(DiscoveryReport, AFullFileSystemKeepsTheOldReport)
{
    WorkFolder folder;
    const DiscoveryReport report = ReportOf(20);
    const std::string old(3000, 'o');
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([&](FILE* output) {
        // Two pages: the old report takes one, the new one needs more than the other.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=8k") != 0)
            return 77;
        WriteFile(folder.file("report.xml"), old);
        ReportFileCalls calls;
        std::string failure;
        const bool written = WriteDiscoveryReport(report, folder.file("report.xml"), calls, &failure);
        const std::string snapshot = Snapshot(folder.path());
        std::fprintf(output, "%s\n%s", written ? "written" : failure.c_str(),
                     snapshot == "report.xml: " + old + "\n" ? "old report kept\n" : snapshot.c_str());
        return 0;
    });
    if (outcome.status == 77)
        GTEST_SKIP() << "no private mount namespace for a small file system";
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, folder.file("report.xml") + ": No space left on device\nold report kept\n");
}

// A signal for the process goes to any of its threads that does not block it.
// With a second thread (a vendor's HBA library may start one), holding the
// signals back for the writing thread alone let a SIGTERM while the new report
// was synced end the run, its new file left beside the old report.
TEST(DiscoveryReport, ASignalIsHeldBackForEveryThreadOfTheProcess)
{
    const DiscoveryReport report = ReportOf(1);
    const std::string whole = WholeFileOf(report);
    ASSERT_FALSE(whole.empty());
    const std::string old = "yesterday's report\n";
    const struct {
        const char* name;
        int signal;
        // The sync that sends it (see SignallingCalls).
        int atSync;
        // The report is written by a thread of its own while the main thread
        // waits for it, and takes the signal.
        bool writerOnSecondThread;
    } cases[] = {
        {"SIGTERM before the rename", SIGTERM, 1, false},
        {"SIGTERM before the rename, the writer a second thread", SIGTERM, 1, true},
        {"SIGUSR1 before the rename", SIGUSR1, 1, false},
        {"SIGTERM after the rename", SIGTERM, 2, false},
        {"SIGTERM after the rename, the writer a second thread", SIGTERM, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        WriteFile("report.xml", old);
        const testing_support::ChildOutcome outcome = testing_support::RunInChild([&](FILE* output) {
            std::thread([] {
                for (;;)
                    pause();
            }).detach();
            const auto write = [&] {
                SignallingCalls calls(c.signal, c.atSync);
                std::string failure;
                const bool written = WriteDiscoveryReport(report, "report.xml", calls, &failure);
                std::fprintf(output, "%s\n", written ? "written" : failure.c_str());
            };
            if (c.writerOnSecondThread)
                std::thread(write).join();
            else
                write();
            return 0;
        });
        // A second thread's signal is taken by the main thread while the writer
        // goes on, and may come before the rename or after it; the main
        // thread's own is taken before its kill returns.
        const bool beforeTheRename = c.atSync == 1 && (!c.writerOnSecondThread || outcome.status == 0);
        if (beforeTheRename) {
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.output, "report.xml: interrupted by signal " + std::to_string(c.signal) + "\n");
            EXPECT_EQ(Snapshot(folder.path()), "report.xml: " + old + "\n");
        } else {
            EXPECT_EQ(outcome.status, 128 + c.signal) << "the signal ends the run once the report is in place";
            EXPECT_EQ(outcome.output, "");
            EXPECT_EQ(Snapshot(folder.path()), "report.xml: " + whole + "\n");
        }
    }
}

// A fault of the program's own code while signals are held back still ends it,
// instead of running the faulting instruction again for ever.
TEST(DiscoveryReport, AFaultWhileTheReportIsWrittenEndsTheProgram)
{
    WorkFolder folder;
    const DiscoveryReport report = ReportOf(1);
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([&](FILE*) {
        // The sanitizers catch the fault with a handler of their own; here the default stands.
        signal(SIGSEGV, SIG_DFL);
        // Should the fault come back for ever, the limit ends the child with SIGKILL.
        const rlimit cpu{1, 2};
        setrlimit(RLIMIT_CPU, &cpu);
        FaultingCalls calls;
        WriteDiscoveryReport(report, "report.xml", calls);
        return 0;
    });
    EXPECT_EQ(outcome.status, 128 + SIGSEGV);
}

// Only /dev and /proc themselves, and what lies below them, are the system's:
// a package folder whose path merely begins the same way is an ordinary one.
TEST(DiscoveryReport, AFolderThatOnlyBeginsLikeDevOrProcIsOrdinary)
{
    WorkFolder folder;
    const DiscoveryReport report = ReportOf(1);
    const testing_support::ChildOutcome outcome = testing_support::RunInChild([&](FILE* output) {
        // A root of the child's own, on a file system of its own, holding only these folders.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        for (const char* made : {"/devel", "/devel/pkg", "/process"})
            fs::create_directory(folder.path() + made);
        if (chroot(folder.path().c_str()) != 0 || chdir("/devel/pkg") != 0)
            return 77;
        for (const char* path : {"report.xml", "/devel/pkg/absolute.xml", "/process/report.xml"}) {
            ReportFileCalls calls;
            std::string failure;
            std::fprintf(output, "%s: %s\n", path,
                         WriteDiscoveryReport(report, path, calls, &failure) && fs::is_regular_file(path)
                             ? "written"
                             : failure.c_str());
        }
        return 0;
    });
    if (outcome.status == 77)
        GTEST_SKIP() << "no private mount namespace and root of its own (this needs root)";
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "report.xml: written\n/devel/pkg/absolute.xml: written\n/process/report.xml: written\n");
}

// Run as root, a link at the path used to let the report overwrite whatever file it named.
TEST(DiscoveryReport, ALinkAtThePathIsReplacedAndItsTargetLeftAlone)
{
    WorkFolder folder;
    WriteFile(folder.file("target.xml"), "the link's target\n");
    fs::create_symlink("target.xml", folder.file("report.xml"));
    fs::create_symlink("missing.xml", folder.file("dangling.xml"));
    // A loop of links leads nowhere: the link at the path is replaced at once.
    fs::create_symlink("loop-b.xml", folder.file("loop-a.xml"));
    fs::create_symlink("loop-a.xml", folder.file("loop-b.xml"));
    FrameUnderTest component(folder.file("Component.log"));
    for (const char* name : {"report.xml", "dangling.xml", "loop-a.xml"}) {
        SCOPED_TRACE(name);
        component.xmlPath = folder.file(name);
        EXPECT_TRUE(component.WriteDiscoveryXml());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(component.xmlPath)));
        EXPECT_EQ(ReadBack(component.xmlPath).substr(0, kHead.size()), kHead);
    }
    EXPECT_EQ(ReadFile(folder.file("target.xml")), "the link's target\n");
    EXPECT_FALSE(testing_support::FileExists(folder.file("missing.xml")));
    EXPECT_EQ(fs::read_symlink(folder.file("loop-b.xml")), "loop-a.xml");
}

// A new report, or one in place of a link, gets the mode a file created by
// the program gets. One that replaces a file keeps that file's permission bits
// and (run as root) its owner and group: a 0600 report used to become 0644.
TEST(DiscoveryReport, AReplacedReportKeepsTheModeAndOwnerOfTheFileItReplaces)
{
    const struct {
        const char* name;
        // The file at the path before; none when mode is 0.
        mode_t mode;
        uid_t owner;
        gid_t group;
        bool link;
        mode_t expectedMode;
        uid_t expectedOwner;
        gid_t expectedGroup;
    } cases[] = {
        {"a new report", 0, 0, 0, false, 0640, 0, 0},
        {"a private report", 0600, 0, 0, false, 0600, 0, 0},
        {"a read-only report", 0400, 0, 0, false, 0400, 0, 0},
        {"a report open to all", 0666, 0, 0, false, 0666, 0, 0},
        {"another user's report", 0640, 4321, 8765, false, 0640, 4321, 8765},
        // Only the permission bits: set-user-ID and the like stay behind.
        {"an executable set-user-ID file", 04755, 4321, 8765, false, 0755, 4321, 8765},
        {"a link to a private file", 0600, 4321, 8765, true, 0640, 0, 0},
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "owners can be kept only by root";
    const mode_t previous = umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        FrameUnderTest component(folder.file("Component.log"));
        const std::string old = folder.file(c.link ? "target.xml" : "report.xml");
        if (c.mode != 0) {
            WriteFile(old, "old\n");
            ASSERT_EQ(chown(old.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(chmod(old.c_str(), c.mode), 0);
        }
        if (c.link)
            fs::create_symlink("target.xml", folder.file("report.xml"));
        component.xmlPath = folder.file("report.xml");

        EXPECT_TRUE(component.WriteDiscoveryXml());

        struct stat status {};
        ASSERT_EQ(lstat(component.xmlPath.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(status.st_uid, c.expectedOwner);
        EXPECT_EQ(status.st_gid, c.expectedGroup);
        EXPECT_EQ(ReadBack(component.xmlPath).substr(0, kHead.size()), kHead);
        if (c.link) {
            EXPECT_EQ(ReadFile(old), "old\n");
        }
    }
    umask(previous);
}

// A device has no content to lose: it is written in place, as is standard output for "-".
TEST(DiscoveryReport, DevicesAndStandardOutputAreWrittenInPlace)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = "report.xml";
    ASSERT_TRUE(component.WriteDiscoveryXml());
    const std::string whole = ReadFile("report.xml");
    const std::string before = Snapshot(folder.path());

    component.xmlPath = "/dev/null";
    EXPECT_TRUE(component.WriteDiscoveryXml());
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));

    // A named pipe with a reader gets the report, and stays a pipe. The
    // reader is open before the writer, and the report fits into the pipe.
    ASSERT_EQ(mkfifo("report.pipe", 0600), 0);
    const int reader = open("report.pipe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    component.xmlPath = "report.pipe";
    EXPECT_TRUE(component.WriteDiscoveryXml());
    fcntl(reader, F_SETFL, 0);
    FILE* piped = fdopen(reader, "r");
    ASSERT_NE(piped, nullptr);
    EXPECT_EQ(ReadStream(piped), whole);
    std::fclose(piped);
    struct stat pipe {};
    ASSERT_EQ(lstat("report.pipe", &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
    fs::remove("report.pipe");

    component.xmlPath = "-";
    testing::internal::CaptureStdout();
    const bool written = component.WriteDiscoveryXml();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), whole);
    EXPECT_TRUE(written);
    EXPECT_EQ(Snapshot(folder.path()), before);
}

// A path that leads to one of the program's own descriptors is written through
// it, at its offset: with the descriptor on a file, the file behind it used to
// be replaced, and a link on the way with it.
TEST(DiscoveryReport, APathToAnOwnDescriptorIsWrittenThroughIt)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    component.xmlPath = "report.xml";
    ASSERT_TRUE(component.WriteDiscoveryXml());
    const std::string whole = ReadFile("report.xml");
    fs::remove("report.xml");

    const std::string pid = std::to_string(getpid());
    // N stands for the descriptor's number.
    for (const std::string& path : {std::string("/proc/self/fd/N"), "/proc/" + pid + "/task/" + pid + "/fd/N",
                                    std::string("/dev/fd/N"), std::string("link.xml"),
                                    std::string("./sub/../link.xml")}) {
        SCOPED_TRACE(path);
        WriteFile("descriptor.txt", "before\n");
        const int descriptor = open("descriptor.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        const std::string number = std::to_string(descriptor);
        fs::create_directory("sub");
        fs::create_symlink("/proc/self/fd/" + number, "link.xml");
        component.xmlPath = path.substr(0, path.find('N')) + (path.back() == 'N' ? number : "");

        EXPECT_TRUE(component.WriteDiscoveryXml());

        close(descriptor);
        EXPECT_EQ(ReadFile("descriptor.txt"), "before\n" + whole);
        EXPECT_TRUE(fs::is_symlink("link.xml"));
        fs::remove("link.xml");
        fs::remove("sub");
        EXPECT_EQ(Snapshot(folder.path()), "Component.log: \ndescriptor.txt: before\n" + whole + "\n");
    }

    // One that is not open is no report, and nothing is made in its place.
    component.xmlPath = "/proc/self/fd/999";
    EXPECT_FALSE(component.WriteDiscoveryXml());
}
