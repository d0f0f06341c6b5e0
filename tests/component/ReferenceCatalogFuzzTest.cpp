// Mutated catalogues through the reader: whatever the bytes, Load returns an
// answer, and the sanitizer build sees no bad memory access or leak.
#include "ComponentRecords.h"
#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <libxml/xmlerror.h>

#include <random>

namespace {

void Quiet(void*, const char*, ...)
{
}

std::string Mutate(std::string text, std::mt19937& random)
{
    static const std::string pieces[] = {
        "<devices>", "</devices>", "<device>", "</device>", "<bios value=\"\"/>", "<model value=\"&amp;\"/>",
        "<![CDATA[x]]>", "<!DOCTYPE devices>", "<!-- -->", "&#xE9;", "\xC3\xA9", "\xFF", std::string(1, '\0'),
        "<bralto_fchba_reference>", "value=\"", "\"", "<", ">", "/>",
    };
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const size_t at = random() % text.size();
        switch (random() % 7) {
        case 0:
            text[at] = static_cast<char>(random());
            break;
        case 1:
            text.erase(at, 1 + random() % 16);
            break;
        case 2:
            text.resize(at);
            break;
        // The other draws insert a piece: most edits keep the text near the format.
        default:
            text.insert(at, pieces[random() % std::size(pieces)]);
            break;
        }
    }
    return text;
}

}  // namespace

TEST(ReferenceCatalogFuzz, MutatedCataloguesNeverBreakTheReader)
{
    const std::string seed = testing_support::ReadFile(std::string(COMPONENT_FIXTURES) + "/reference.xml");
    ASSERT_FALSE(seed.empty());

    xmlSetGenericErrorFunc(nullptr, Quiet);
    testing_support::WorkFolder folder;
    std::mt19937 random(20240601);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = Mutate(seed, random);
        testing_support::WriteFile("reference.xml", text);
        ReferenceCatalog catalog;
        if (!catalog.Load())
            continue;
        ++loaded;
        for (const ReferenceDevice& device : catalog.devices)
            EXPECT_TRUE(device.biosKind == 2 || device.biosKind == 0) << text;
    }
    xmlSetGenericErrorFunc(nullptr, nullptr);
    // The mutations leave a fair share of documents well-formed, so the walk itself is exercised.
    EXPECT_GT(loaded, 100);
}
