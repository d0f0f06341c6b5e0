#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

using testing_support::FrameUnderTest;
using testing_support::WorkFolder;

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
    EXPECT_EQ(component.FindReference(L"1D2F.2100.1D2F.0101"), 0);
    EXPECT_EQ(component.FindReference(L"1d2f.2200.1d2f.0102"), 1);
    EXPECT_EQ(component.FindReference(L"1d2f.2200"), -1);
    EXPECT_EQ(component.FindReference(L""), -1);
}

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
