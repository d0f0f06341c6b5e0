/*
 * Exercises the generic component's matching helpers on a FrameUnderTest that logs into a fresh
 * WorkFolder. The helpers covered build a dotted device key from two PCI texts, look that key up
 * in the reference catalogue, summarise the action words of discovered items, and split and
 * compare version strings. Each test fills the component's adapters, catalogue or report directly,
 * calls one method and checks the answer against a table of cases. The version tests feed
 * CompareVersions into ActionForComparison and also check that swapping the arguments negates the
 * result.
 */
#include "ComponentTestSupport.h"
#include "Versions.h"

#include <gtest/gtest.h>

using testing_support::FrameUnderTest;
using testing_support::WorkFolder;

// An N/A text in either case is dropped from the key. Each remaining text is cut into groups of
// four joined by dots, and a short last group is kept, so "1a2b3" gives "1a2b.3" and "abc" stays
// whole.
TEST(GetDeviceId, JoinsThePciTextsIntoDottedGroupsOfFour)
{
    const struct {
        const char* vendorDevice;
        const char* subsystem;
        std::wstring key;
    } cases[] = {
        {"1a2b3c4d", "1a2b5e6f", L"1a2b.3c4d.1a2b.5e6f"},
        {"N/A", "1a2b5e6f", L"1a2b.5e6f"},
        {"n/a", "1a2b5e6f", L"1a2b.5e6f"},
        {"1a2b3c4d", "N/A", L"1a2b.3c4d"},
        {"N/A", "N/A", L""},
        {"abc", "", L"abc"},
        {"1a2b", "", L"1a2b"},
        {"1a2b3", "", L"1a2b.3"},
    };
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    // All adapters are added before any key is read, so that adapter index i lines up with
    // cases[i] in the second loop.
    for (const auto& c : cases)
        testing_support::AddAdapter(component, c.vendorDevice, c.subsystem);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(component.GetDeviceId(static_cast<int>(i)), cases[i].key) << cases[i].vendorDevice;
}

TEST(FindReference, FindsTheFirstEntryWithTheKeyIgnoringCase)
{
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    for (const wchar_t* key : {L"1d2f.2100.1d2f.0101", L"1d2f.2200.1d2f.0102", L"1D2F.2200.1D2F.0102"}) {
        ReferenceDevice device;
        device.device_id = key;
        component.catalog.devices.push_back(device);
    }
    // Case is ignored in both directions. The lower-case query for the key stored twice gives 1,
    // the earlier of entries 1 and 2.
    EXPECT_EQ(component.FindReference(L"1D2F.2100.1D2F.0101"), 0);
    EXPECT_EQ(component.FindReference(L"1d2f.2200.1d2f.0102"), 1);
    // A prefix of a stored key does not match here, and neither does the empty key.
    EXPECT_EQ(component.FindReference(L"1d2f.2200"), -1);
    EXPECT_EQ(component.FindReference(L""), -1);
}

// The summary is a code rather than a count. In the table, rewrite alone gives 2, rewrite with
// downgrade gives 4, and a set that also holds upgrade gives 1. Words that differ in case or carry
// a trailing blank are not recognised and give 0, as no items do.
TEST(EvaluateActions, SummarisesTheActionWordsOfEveryItem)
{
    const struct {
        std::vector<std::vector<std::wstring>> devices;
        int summary;
    } cases[] = {
        {{}, 0},
        {{{}}, 0},
        {{{L"rewrite"}, {L"downgrade", L"upgrade"}}, 1},
        {{{L"rewrite"}, {L"downgrade"}}, 4},
        {{{L"rewrite", L"rewrite"}}, 2},
        {{{L"Rewrite", L"UPGRADE", L"upgrade "}}, 0},
    };
    // Each case gets its own folder and component, so no report keeps devices from an earlier
    // case.
    for (const auto& c : cases) {
        WorkFolder folder;
        FrameUnderTest component(folder.file("Component.log"));
        for (const auto& actions : c.devices) {
            DiscoveredDevice device;
            for (const std::wstring& action : actions) {
                FwItem item;
                item.action = action;
                device.fwItems.push_back(item);
            }
            component.report.devices.push_back(device);
        }
        EXPECT_EQ(component.EvaluateActions(), c.summary);
    }
}

// Only a single trailing empty piece is dropped. "1.2." gives two parts, but "1.2.." keeps one
// empty piece, "." gives one empty piece and the empty text gives none.
TEST(VersionParts, SplitsAtTheDelimiterKeepingEmptyPiecesButATrailingOne)
{
    const struct {
        std::wstring text;
        std::vector<std::wstring> parts;
    } cases[] = {
        {L"1.2.3", {L"1", L"2", L"3"}},
        {L"1..2", {L"1", L"", L"2"}},
        {L".5", {L"", L"5"}},
        {L"1.2.", {L"1", L"2"}},
        {L"1.2..", {L"1", L"2", L""}},
        {L".", {L""}},
        {L"", {}},
        {L"12a", {L"12a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionParts(c.text, L'.').parts(), c.parts) << std::string(c.text.begin(), c.text.end());
}

// Catalogue version first, installed second, as the handlers compare them.
TEST(CompareVersions, GivesTheActionForCatalogueAgainstInstalled)
{
    // An absent piece ranks below 0, so "2.1" is below "2.1.0". An empty piece ranks below 0 too,
    // so "1..2" is below "1.0.2". Leading zeros are ignored, so "007" equals "7", and the dropped
    // trailing piece makes "1.2." equal "1.2".
    const struct {
        std::wstring catalogue;
        std::wstring installed;
        std::wstring action;
    } cases[] = {
        {L"3.2.1.0", L"3.2.1.0", L"rewrite"},
        {L"3.2.2.0", L"3.2.1.0", L"upgrade"},
        {L"3.2.0.0", L"3.2.1.0", L"downgrade"},
        {L"2.1.10", L"2.1.9", L"upgrade"},
        {L"2.1", L"2.1.0", L"downgrade"},
        {L"2.1.0", L"2.1", L"upgrade"},
        {L"1.2.", L"1.2", L"rewrite"},
        {L"1..2", L"1.0.2", L"downgrade"},
        {L"1.010", L"1.10", L"rewrite"},
        {L"007", L"7", L"rewrite"},
        // Pieces that are not all digits compare as text.
        {L"1.9b", L"1.10b", L"upgrade"},
        {L"1.10a", L"1.9", L"downgrade"},
        {L"1.-1", L"1.0", L"downgrade"},
        {L"", L"", L"rewrite"},
        {L"", L"1", L"downgrade"},
        {L"1", L"", L"upgrade"},
        // Numbers beyond 32 bits compare by value, not wrapped or overflowed.
        {L"1.2147483648", L"1.2147483647", L"upgrade"},
        {L"1.4294967296", L"1.1", L"upgrade"},
        {L"12345678901234567890123", L"12345678901234567890122", L"upgrade"},
        {L"1.000000000000000000000009", L"1.9", L"rewrite"},
        {L"99999999999", L"100000000000", L"downgrade"},
    };
    WorkFolder folder;
    FrameUnderTest component(folder.file("Component.log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.catalogue.begin(), c.catalogue.end()) + " against " +
                     std::string(c.installed.begin(), c.installed.end()));
        const int order = component.CompareVersions(c.catalogue, c.installed);
        EXPECT_EQ(ActionForComparison(order), c.action);
        // The reverse comparison must give exactly the negated order, which pins the result to a
        // symmetric sign.
        EXPECT_EQ(component.CompareVersions(c.installed, c.catalogue), -order);
    }
}
