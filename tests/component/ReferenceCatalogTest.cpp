/*
 * Tests the catalogue reader: ReferenceCatalog::Load reads the file named reference.xml, and
 * Describe flattens the result into one string so each case can compare a whole catalogue at once.
 * The cases cover which elements are walked and which are passed over, and how attribute and CDATA
 * text is widened. They also cover which files fail and with what message, and how entity
 * expansion is charged against a limit per value and a budget per catalogue that grows with the
 * file's size. GetXmlAttribute and CatalogueLimit are also tested directly, with a budget passed
 * in and read back afterwards.
 */
#include "ComponentRecords.h"
#include "ComponentTestSupport.h"
#include "ComponentUtil.h"
#include "ReferenceCatalog.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

using testing_support::ChildOutcome;
using testing_support::RunInChild;
using testing_support::WorkFolder;
using testing_support::WriteFile;

namespace {

// One line for the two paths, then one line per device:
// type|device_id|model|firmware|bios|boot|duration|biosKind
std::string Describe(const ReferenceCatalog& catalog)
{
    // The two paths come first, each in brackets, so a catalogue with neither paths nor devices
    // describes as "[][]" and a newline, the expected text of every case below that keeps nothing.
    std::string text = "[" + ToNarrow(catalog.discovery_app_path) + "][" +
                       ToNarrow(catalog.installer_app_path) + "]\n";
    for (const ReferenceDevice& device : catalog.devices) {
        // Fields are written in this fixed order whatever their order in the XML, each followed by
        // a bar, so an absent field is an empty slot: a device with only a model gives "||m|||||"
        // before biosKind.
        for (const std::wstring* field : {&device.type, &device.device_id, &device.model,
                                          &device.firmware, &device.bios, &device.boot, &device.duration})
            text += ToNarrow(*field) + "|";
        // The cases below expect 2 when no bios element was read or only non-empty ones were, and
        // 0 once a bios element that is empty or has no value was read.
        text += std::to_string(device.biosKind) + "\n";
    }
    return text;
}

std::string Catalogue(const std::string& body)
{
    // Load accepts this root name; the "another root name" case shows that a different root yields
    // no devices.
    return "<?xml version=\"1.0\"?>\n<bralto_fchba_reference>" + body + "</bralto_fchba_reference>\n";
}

// A catalogue whose document type declares the entity "e" as that text.
std::string WithEntity(const std::string& entity, const std::string& body)
{
    // The entity is declared in an internal subset before the root, so each &e; in a model value
    // expands to this text during the load.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE bralto_fchba_reference [\n<!ENTITY e \"" + entity + "\">\n]>\n" +
           "<bralto_fchba_reference>" + body + "</bralto_fchba_reference>\n";
}

// Devices whose model values each reference the entity "e" that many times.
std::string DevicesReferencing(size_t devices, size_t references)
{
    // value holds as many copies of &e; as references asks for, so each model expands to
    // references times the entity's length: 3 references to a 30,000-byte entity give 90,000
    // bytes.
    std::string value;
    for (size_t i = 0; i < references; ++i)
        value += "&e;";
    std::string body = "<devices>";
    // Every device repeats the same value, so the whole catalogue expands to devices times
    // references times the entity's length, which lets the tests below cross the catalogue budget
    // one device at a time.
    for (size_t i = 0; i < devices; ++i)
        body += "<device><model value=\"" + value + "\"/></device>";
    return body + "</devices>";
}

}  // namespace

TEST(ReferenceCatalog, ReadsThePackageFixture)
{
    WorkFolder folder;
    // The fixture is copied under the relative name reference.xml, the name Load reads when called
    // without arguments, as the failure messages in the later tests show.
    std::filesystem::copy_file(std::string(COMPONENT_FIXTURES) + "/reference.xml", "reference.xml");
    ReferenceCatalog catalog;
    ASSERT_TRUE(catalog.Load());
    // The fixture's three devices come back in document order with both app paths, each line in
    // Describe's field order.
    EXPECT_EQ(Describe(catalog),
              "[./fwcomponent][./mek_bootupdate]\n"
              "FC HBA|1d2f.2100.1d2f.0101|Tessolan QF2100 Single Port 16Gb FC HBA|4.1.2.0|3.2.1.0|qor_boot_fw|120|2\n"
              "FC HBA|1d2f.2200.1d2f.0102|Tessolan QF2200 Dual Port 16Gb FC HBA|4.1.2.0|3.2.1.0|qor_boot_fw|180|2\n"
              "FC HBA|1d2f.3200.1d2f.0201|Tessolan QF3200 Dual Port 32Gb FC HBA|5.0.1.4|4.0.0.7|qor_boot_fw|240|2\n");
}

TEST(ReferenceCatalog, WalksTheDocumentAsTheFormatSays)
{
    // Every case here loads successfully and only what is kept differs. Only a root of the
    // catalogue's name, or a devices root, is entered. Paths are read only from a CDATA section
    // that is the element's first child. Only device elements directly under a devices element
    // count, each field comes from its value attribute, and the last repeat wins. A DOCTYPE's
    // entities are expanded in values.
    const struct {
        const char* name;
        std::string xml;
        std::string catalog;
    } cases[] = {
        {"root's first child is devices", Catalogue("<devices><device><model value=\"m\"/></device></devices>"),
         "[][]\n||m|||||2\n"},
        {"another root name",
         "<other><devices><device><model value=\"m\"/></device></devices></other>", "[][]\n"},
        {"no recognised element", Catalogue("<note>x</note>"), "[][]\n"},
        {"devices as the root element", "<devices><device><model value=\"m\"/></device></devices>",
         "[][]\n||m|||||2\n"},
        {"paths from a leading CDATA section",
         Catalogue("<discovery_app_path><![CDATA[./d & <x>]]></discovery_app_path>"
                   "<installer_app_path><![CDATA[]]></installer_app_path>"),
         "[./d & <x>][]\n"},
        {"paths as plain text or after a line break",
         Catalogue("<discovery_app_path>./d</discovery_app_path>"
                   "<installer_app_path>\n<![CDATA[./i]]></installer_app_path>"),
         "[][]\n"},
        {"repeated path: the last one wins",
         Catalogue("<installer_app_path><![CDATA[a]]></installer_app_path>"
                   "<installer_app_path><![CDATA[b]]></installer_app_path>"),
         "[][b]\n"},
        {"every field, in any order",
         Catalogue("<devices><device><duration value=\"9\"/><boot value=\"img\"/><bios value=\"1.2\"/>"
                   "<firmware value=\"3.4\"/><model value=\"M\"/><device_id value=\"a.b\"/>"
                   "<type value=\"T\"/></device></devices>"),
         "[][]\nT|a.b|M|3.4|1.2|img|9|2\n"},
        {"a device without children", Catalogue("<devices><device/></devices>"), "[][]\n|||||||2\n"},
        {"repeated element: the last one wins",
         Catalogue("<devices><device><model value=\"first\"/><model value=\"second\"/></device></devices>"),
         "[][]\n||second|||||2\n"},
        {"values only from the value attribute",
         Catalogue("<devices><device><model>text</model><type Value=\"x\" name=\"y\"/>"
                   "<firmware value=\"\"/></device></devices>"),
         "[][]\n|||||||2\n"},
        {"an empty bios", Catalogue("<devices><device><bios value=\"\"/></device></devices>"),
         "[][]\n|||||||0\n"},
        {"a bios without value", Catalogue("<devices><device><bios/></device></devices>"), "[][]\n|||||||0\n"},
        {"an empty bios stays remembered",
         Catalogue("<devices><device><bios value=\"\"/><bios value=\"2.0\"/></device></devices>"),
         "[][]\n||||2.0|||0\n"},
        {"several devices in document order, others passed over",
         Catalogue("<device><model value=\"under root\"/></device>"
                   "<devices><!-- c --><device><model value=\"1\"/></device><?pi x?>"
                   "<other><device><model value=\"nested\"/></device></other>"
                   "text<device><model value=\"2\"/><extra><model value=\"deep\"/></extra></device>"
                   "</devices>"),
         "[][]\n||1|||||2\n||2|||||2\n"},
        {"two devices lists", Catalogue("<devices><device><model value=\"1\"/></device></devices>"
                                        "<devices><device><model value=\"2\"/></device></devices>"),
         "[][]\n||1|||||2\n||2|||||2\n"},
        {"a value with markup characters",
         Catalogue("<devices><device><model value=\"a &amp; &lt;b&gt; &quot;c&quot;\"/></device></devices>"),
         "[][]\n||a & <b> \"c\"|||||2\n"},
        // A document type declaration carries the root's name; it used to be
        // entered instead of the root element, leaving the catalogue empty.
        {"a document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE bralto_fchba_reference [\n"
         "<!ELEMENT devices (device*)>\n<!ENTITY vendor \"1d2f\">\n]>\n"
         "<bralto_fchba_reference><devices><device><device_id value=\"&vendor;.2100\"/>"
         "</device></devices></bralto_fchba_reference>",
         "[][]\n|1d2f.2100||||||2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        WriteFile("reference.xml", c.xml);
        ReferenceCatalog catalog;
        // Even documents that yield nothing, such as one with another root name, must load: an
        // unrecognised document gives an empty catalogue, not a failure.
        EXPECT_TRUE(catalog.Load());
        EXPECT_EQ(Describe(catalog), c.catalog);
    }
}

// The reader widens the UTF-8 bytes one by one, each as a signed char, so
// that narrowing gives the same bytes back.
TEST(ReferenceCatalog, NonAsciiBytesBecomeNegativeWideCharacters)
{
    WorkFolder folder;
    WriteFile("reference.xml",
              Catalogue("<installer_app_path><![CDATA[\xC3\xA9]]></installer_app_path>"
                        "<devices><device><model value=\"caf\xC3\xA9 &#x4E2D;\"/></device></devices>"));
    ReferenceCatalog catalog;
    ASSERT_TRUE(catalog.Load());
    ASSERT_EQ(catalog.devices.size(), 1u);
    // Each UTF-8 byte is widened as a signed char: 0xC3 is 195, which as signed is 195 - 256 =
    // -61, and 0xA9 gives -87. The character reference reaches the reader as three UTF-8 bytes,
    // which are widened the same way.
    const std::wstring expected = {L'c', L'a', L'f', -61, -87, L' ', -28, -72, -83};
    EXPECT_EQ(catalog.devices[0].model, expected);
    // Path text taken from CDATA is widened byte by byte just like attribute values.
    EXPECT_EQ(catalog.installer_app_path, std::wstring({-61, -87}));
}

// Each failure says why, after the XML library's own messages if any.
TEST(ReferenceCatalog, AMissingOrBrokenFileFails)
{
    // Every content the parser rejects, from an empty file to raw binary, must yield exactly this
    // message and leave devices empty.
    const std::string unparsed = "reference.xml: could not be parsed";
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"blank", " \n"},
        {"not closed", "<bralto_fchba_reference><devices>"},
        {"mismatched", Catalogue("<devices></device>")},
        {"two roots", "<a/><b/>"},
        {"bad bytes", std::string("<a>\xFF\xFE</a>")},
        {"binary", std::string("\x00\x01\x02\x03", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        WriteFile("reference.xml", c.content);
        ReferenceCatalog catalog;
        std::string failure;
        EXPECT_FALSE(catalog.Load(&failure));
        EXPECT_EQ(failure, unparsed);
        EXPECT_TRUE(catalog.devices.empty());
    }

    // Here there is nothing to parse: make prepares the path before loading, and the message names
    // the system error or the file's kind. A dangling link is followed, so it reports the missing
    // target.
    const struct {
        const char* name;
        std::function<void()> make;
        std::string failure;
    } notFiles[] = {
        {"missing", [] {}, "reference.xml: No such file or directory"},
        {"a folder", [] { std::filesystem::create_directory("reference.xml"); }, "reference.xml: not a regular file"},
        // Read, it used to wait for a writer for ever.
        {"a pipe", [] { ASSERT_EQ(mkfifo("reference.xml", 0644), 0); }, "reference.xml: not a regular file"},
        {"a dangling link", [] { std::filesystem::create_symlink("gone.xml", "reference.xml"); },
         "reference.xml: No such file or directory"},
    };
    for (const auto& c : notFiles) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        // The pipe must be refused by its type before any read, because opening a FIFO for reading
        // blocks until some process opens it for writing, which never happens in this test.
        c.make();
        ReferenceCatalog catalog;
        std::string failure;
        EXPECT_FALSE(catalog.Load(&failure));
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(GetXmlAttribute, ReturnsTheNamedAttributeWidenedOrEmptyText)
{
    const char xml[] = "<e value=\"v\" Value=\"case\" other=\"o\" empty=\"\"/>";
    // sizeof xml - 1 drops the terminating NUL so the parser sees only the markup.
    xmlDoc* document = xmlReadMemory(xml, sizeof xml - 1, nullptr, nullptr, 0);
    ASSERT_NE(document, nullptr);
    xmlNode* element = xmlDocGetRootElement(document);
    // Budget is {bytes, references}, and each byte read is taken from bytes. The four reads below
    // spend 1 + 4 + 0 + 0 = 5, leaving 95, and since they meet no entity reference, references
    // stays at 100.
    CatalogueExpansion::Budget budget{100, 100};
    EXPECT_EQ(GetXmlAttribute(element, "value", budget), L"v");
    // Attribute names are matched case-sensitively, so value and Value are separate attributes.
    EXPECT_EQ(GetXmlAttribute(element, "Value", budget), L"case");
    EXPECT_EQ(GetXmlAttribute(element, "empty", budget), L"");
    // A missing attribute gives empty text, the same as an empty one.
    EXPECT_EQ(GetXmlAttribute(element, "missing", budget), L"");
    EXPECT_EQ(budget.bytes, 95u) << "each byte of the values read";
    EXPECT_EQ(budget.references, 100u);
    xmlFreeDoc(document);
}

// Entity references are expanded as the library would. Each byte they give
// costs one of the value's and of the catalogue's bytes, each reference one of
// the catalogue's references.
TEST(GetXmlAttribute, ExpandsEntityReferencesWithinTheBudget)
{
    using Limit = CatalogueExpansion::Budget::Limit;
    // The load failure message further down gives this per-value cap as 65536 bytes, which makes
    // quarter 16384 bytes.
    const size_t kLimit = CatalogueExpansion::kValueLimit;
    const std::string quarter(kLimit / 4, 'q');
    // Entities used by the cases: m gives 5 bytes and empty gives none. nested mixes two m
    // references with a character reference and a predefined one. quarter and whole give a quarter
    // of the value limit and exactly the limit.
    const std::string dtd = "<!DOCTYPE e [\n<!ENTITY m \"FC 8G\">\n<!ENTITY empty \"\">\n"
                            "<!ENTITY nested \"&m; &#x41;&amp;&m;\">\n<!ENTITY quarter \"" + quarter + "\">\n" +
                            "<!ENTITY whole \"" + std::string(kLimit, 'w') + "\">\n]>\n";
    const std::string fourQuarters = "&quarter;&quarter;&quarter;&quarter;";
    // For "[&nested;]" the result is 15 bytes: the two brackets, two copies of m's 5 bytes, a
    // space, A and &. It costs 3 references, nested and two m, because character and predefined
    // references cost none.
    const struct {
        const char* name;
        std::string value;
        CatalogueExpansion::Budget budget;
        // expected is nullopt when the read must fail, and exceeded names the limit that stopped
        // it; bytes and references are the amounts spent, checked only on success.
        std::optional<std::wstring> expected;
        size_t bytes;
        size_t references;
        // The value limit covers the whole expanded value, literal text included: four quarters
        // reach it exactly, and one more byte, whether from text or an entity, exceeds it.
        Limit exceeded;
    } cases[] = {
        {"plain text", "FC 8G", {100, 100}, L"FC 8G", 5, 0, Limit::None},
        {"a declared entity", "&m;", {100, 100}, L"FC 8G", 5, 1, Limit::None},
        {"nested entities, character and predefined references", "[&nested;]", {100, 100}, L"[FC 8G A&FC 8G]", 15,
         3, Limit::None},
        {"references to empty text cost references only", "&empty;&empty;", {100, 100}, L"", 0, 2, Limit::None},
        {"exactly the catalogue's bytes", "&m;", {5, 100}, L"FC 8G", 5, 1, Limit::None},
        {"beyond the catalogue's bytes", "&m;", {4, 100}, std::nullopt, 0, 0, Limit::CatalogueBytes},
        {"exactly the catalogue's references", "&empty;&m;", {100, 2}, L"FC 8G", 5, 2, Limit::None},
        {"beyond the catalogue's references", "&empty;&m;", {100, 1}, std::nullopt, 0, 0,
         Limit::CatalogueReferences},
        // A value of exactly 64 KiB used to fail: each reference cost a byte too.
        {"exactly the value limit in four references", fourQuarters, {SIZE_MAX, SIZE_MAX},
         WidenBytes(quarter + quarter + quarter + quarter), kLimit, 4, Limit::None},
        {"exactly the value limit in one entity", "&whole;", {SIZE_MAX, SIZE_MAX}, WidenBytes(std::string(kLimit, 'w')),
         kLimit, 1, Limit::None},
        {"beyond the value limit", fourQuarters + "x", {SIZE_MAX, SIZE_MAX}, std::nullopt, 0, 0, Limit::ValueBytes},
        {"plain text beyond the value limit", std::string(kLimit + 1, 'p'), {SIZE_MAX, SIZE_MAX}, std::nullopt, 0, 0,
         Limit::ValueBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = dtd + "<e value=\"" + c.value + "\"/>";
        xmlDoc* document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, 0);
        ASSERT_NE(document, nullptr);
        // Copied, so c.budget keeps the starting amounts and the amounts spent are the
        // differences.
        CatalogueExpansion::Budget budget = c.budget;
        EXPECT_EQ(GetXmlAttribute(xmlDocGetRootElement(document), "value", budget), c.expected);
        EXPECT_EQ(budget.exceeded, c.exceeded);
        // After a failure the partial spending is not checked; only exceeded is.
        if (c.expected) {
            EXPECT_EQ(c.budget.bytes - budget.bytes, c.bytes);
            EXPECT_EQ(c.budget.references - budget.references, c.references);
        }
        xmlFreeDoc(document);
    }
}

TEST(ReferenceCatalog, ExpansionBeyondTheBoundsFailsTheLoad)
{
    // 60,000 bytes of entity text a device: 17 devices fit the 1 MiB floor, 18 do not.
    const std::string entity(60000, 'e');
    // padding is a comment of 524,288 spaces. It pushes the file past 512 KiB, so four times its
    // size is over 2 MiB, room for the 1,080,000 bytes of 18 devices that the 1,048,576-byte floor
    // refuses.
    const std::string padding = "<!--" + std::string(512 * 1024, ' ') + "-->";
    const std::string ofTheFloor = ", the limit of this catalogue: 4 times its size in bytes, at least 1048576";
    // An empty failure means the load must succeed. Each failure message names the file and which
    // limit was hit: 3 references to a 30,000-byte entity in one model make 90,000 bytes, beyond
    // one value's 65,536.
    const struct {
        const char* name;
        std::string xml;
        std::string failure;
    } cases[] = {
        {"a value at the value limit",
         Catalogue("<devices><device><model value=\"" + std::string(CatalogueExpansion::kValueLimit, 'v') +
                   "\"/></device></devices>"),
         ""},
        {"an entity at the value limit",
         WithEntity(std::string(CatalogueExpansion::kValueLimit, 'e'), DevicesReferencing(1, 1)), ""},
        {"a value beyond the value limit", WithEntity(std::string(30000, 'e'), DevicesReferencing(1, 3)),
         "reference.xml:5: the value of model expands beyond 65536 bytes, the limit of one value"},
        {"values within the catalogue floor", WithEntity(entity, DevicesReferencing(17, 1)), ""},
        {"values beyond the catalogue floor", WithEntity(entity, DevicesReferencing(18, 1)),
         "reference.xml:5: the values expand beyond 1048576 bytes" + ofTheFloor},
        // Four times its size, a file of more than 512 KiB has room for more.
        {"values within a large file's budget", WithEntity(entity, padding + DevicesReferencing(18, 1)), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        WriteFile("reference.xml", c.xml);
        ReferenceCatalog catalog;
        std::string failure;
        // Load's result must match whether a failure is expected, and failure must stay empty on
        // success.
        EXPECT_EQ(catalog.Load(&failure), c.failure.empty());
        EXPECT_EQ(failure, c.failure);
    }
}

TEST(CatalogueExpansion, TheCatalogueLimitIsAMultipleOfTheFileSizeWithAFloor)
{
    using namespace CatalogueExpansion;
    // Size 0 gives the floor, and floor / multiple gives exactly the floor again. The floor itself
    // gives floor times multiple. SIZE_MAX / 2 times the multiple would overflow, so the result
    // saturates at SIZE_MAX instead of wrapping.
    EXPECT_EQ(CatalogueLimit(0), kCatalogueFloor);
    EXPECT_EQ(CatalogueLimit(kCatalogueFloor / kFileSizeMultiple), kCatalogueFloor);
    EXPECT_EQ(CatalogueLimit(kCatalogueFloor), kCatalogueFloor * kFileSizeMultiple);
    EXPECT_EQ(CatalogueLimit(SIZE_MAX / 2), SIZE_MAX);
}

// A 45 KB catalogue whose one model value references a 30,000-byte entity
// 3,000 times used to expand to 90 MB, taking seconds and most of a GB. Read
// in a child whose memory may grow by 64 MiB only, a regression fails here
// instead of exhausting the machine.
TEST(ReferenceCatalog, AnAmplifyingCatalogueFailsInLittleMemory)
{
    WorkFolder folder;
    std::string entity;
    // "FC 8G " is 6 bytes, so the loop stops at exactly 30,000 bytes after 5,000 copies; 3,000
    // references would expand to 90,000,000 bytes.
    while (entity.size() < 30000)
        entity += "FC 8G ";
    WriteFile("reference.xml", WithEntity(entity, DevicesReferencing(1, 3000)));
    // The load runs in a child process so the 64 MiB cap applies to it alone. The child exits 0
    // only if Load refuses the catalogue, 1 if it loaded, and 2 if the cap could not be set.
    const ChildOutcome outcome = RunInChild([](FILE*) {
        if (!testing_support::LimitMemoryGrowth(64 << 20))
            return 2;
        ReferenceCatalog catalog;
        return catalog.Load() ? 1 : 0;
    });
    EXPECT_EQ(outcome.status, 0) << "1: loaded, 2: no limit set, " << testing_support::kMemoryLimitStatus
                                 << ": over the limit, above 128: ended by a signal";
}
