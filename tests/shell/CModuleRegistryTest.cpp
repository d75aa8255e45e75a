/*
 * Checks how the module registry builds its pages, titles them and switches between them in a main
 * window with a live handle. The fixture supplies the window, the registry and recording modules
 * keyed by id, while a usage sink collects the names reported on a switch. The main test brings a
 * known page to the front, drains what that caused, switches once and compares the current page,
 * OnInit count, posted notices, fan-out membership and usage. Id 0 is the home page, where current
 * is null.
 */
#include "CModuleRegistry.h"

#include <gtest/gtest.h>

#include "MainWindowFixture.h"

namespace {

using shell_testing::MainWindowFixture;

class CModuleRegistryTest : public MainWindowFixture {
protected:
    CModuleRegistryTest() {
        // The sink is static and captures this, so the destructor has to clear it; otherwise a
        // later switch would write into a destroyed usage vector.
        CModuleRegistry::SetUsageModuleSink([this](const std::wstring& name) { usage.push_back(name); });
    }
    ~CModuleRegistryTest() override { CModuleRegistry::SetUsageModuleSink(nullptr); }
    bool Registered(int id) { return Main()->GetParts().Contains(modules.at(id)->partWindow); }

    std::vector<std::wstring> usage;
};

TEST_F(CModuleRegistryTest, BuildsTheFivePagesOnTheirPartWindows) {
    CModuleRegistry& registry = Registry();
    const struct {
        int id;
        const wchar_t* part;
        const wchar_t* usage;
    } kRows[] = {{1, L"part_image", L"Image_compression"},
                 {2, L"part_video", L"Video_compression"},
                 {4, L"part_pdf", L"PDF_compression"},
                 {9, L"part_pdf2image", L"PDF_image"},
                 {10, L"part_image2pdf", L"image_PDF"}};
    ASSERT_EQ(registry.parts.size(), 5u);
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(modules.at(row.id)->partWindow, nullptr);
        EXPECT_EQ(modules.at(row.id)->partWindow->GetName(), row.part);
        EXPECT_EQ(registry.usageNames.at(row.id), row.usage);
    }
    EXPECT_EQ(registry.current, nullptr);
    EXPECT_EQ(registry.currentId, 0);
}

TEST_F(CModuleRegistryTest, ModuleTitlesGiveHomeForIdsWithoutModule) {
    const struct {
        int id;
        const wchar_t* title;
    } kRows[] = {{1, L"图片压缩"}, {2, L"视频压缩"}, {4, L"PDF压缩"}, {9, L"PDF转图片"},
                 {10, L"图片转PDF"}, {0, L"首页"},   {7, L"首页"},    {-1, L"首页"}};
    for (const auto& row : kRows) EXPECT_EQ(CModuleRegistry::ModuleTitle(row.id), row.title) << row.id;
}

// Each row starts with module 4 current (or the home page for from = 0) and switches once.
TEST_F(CModuleRegistryTest, SwitchToFollowsTheCurrentPagesAnswerAndTheTarget) {
    const struct {
        const char* name;
        int from;
        bool confirm;
        int to;
        bool result;
        int currentId;
        int currentModule;  // -1: none
        int targetInits;    // OnInit calls of the target during the switch
        int notices;        // 1337 posted
        bool asked;         // the page being left was asked
    } kRows[] = {
        {"home to a module", 0, true, 4, true, 4, 4, 1, 1, false},
        {"same id again", 4, true, 4, true, 4, 4, 1, 1, true},
        // Nothing to switch to: the page is neither asked nor taken out of the fan-out.
        {"unbuilt id", 4, true, 3, false, 4, 4, 0, 0, false},
        {"refused confirm", 4, false, 1, false, 4, 4, 0, 0, true},
        {"back home", 4, true, 0, true, 0, -1, 0, 0, true},
        {"home to home", 0, true, 0, true, 0, -1, 0, 0, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        CModuleRegistry& registry = Registry();
        // Going to the start page is itself a switch that may post a notice and report usage, so
        // both are drained before the one under test.
        ASSERT_TRUE(registry.SwitchTo(row.from));
        TakeSwitchNotices();
        usage.clear();
        for (auto& [id, module] : modules) module->confirmAnswer = row.confirm;
        // Counts are taken after the set-up switch. For "same id again" module 4 has already had
        // its OnInit, and the expected difference of 1 shows that choosing the current page again
        // initialises it anew.
        const int initsBefore = modules.count(row.to) != 0 ? modules.at(row.to)->initCount : 0;
        const size_t askedBefore = row.from != 0 ? modules.at(row.from)->confirmTitles.size() : 0;

        EXPECT_EQ(registry.SwitchTo(row.to), row.result);

        EXPECT_EQ(registry.currentId, row.currentId);
        EXPECT_EQ(registry.current, row.currentModule < 0 ? nullptr : modules.at(row.currentModule));
        if (modules.count(row.to) != 0) {
            EXPECT_EQ(modules.at(row.to)->initCount - initsBefore, row.targetInits);
        }
        EXPECT_EQ(TakeSwitchNotices(), row.notices);
        // Exactly the current page hears the fan-out.
        for (auto& [id, module] : modules) {
            EXPECT_EQ(Registered(id), registry.current == module) << "module " << id;
        }
        if (row.from != 0) {
            const std::vector<std::wstring>& titles = modules.at(row.from)->confirmTitles;
            ASSERT_EQ(titles.size() - askedBefore, row.asked ? 1u : 0u);
            if (row.asked) {
                EXPECT_EQ(titles.back(), CModuleRegistry::ModuleTitle(row.to));
            }
        }
        // A successful switch reports usage exactly once, home included; a refused or impossible
        // one reports nothing.
        if (row.result) {
            ASSERT_EQ(usage.size(), 1u);
            EXPECT_EQ(usage.back(), row.to == 0 ? L"" : registry.usageNames.at(row.to));
        } else {
            EXPECT_TRUE(usage.empty());
        }
        // The "refused confirm" row leaves module 4 current with a refusing answer. Unless the
        // answer is restored first, the return home fails and the next row starts on the wrong
        // page.
        for (auto& [id, module] : modules) module->confirmAnswer = true;
        ASSERT_TRUE(registry.SwitchTo(0));
    }
}

TEST_F(CModuleRegistryTest, OnlyTheCurrentPageHearsProgramMessagesAndNeverTheKitsOwn) {
    ASSERT_TRUE(Registry().SwitchTo(9));
    const HWND hwnd = Main()->GetHwnd();
    // SendMessageW to a window of the same thread returns after its procedure has run, so the
    // recorded messages can be read without pumping. 1045 is expected on page 9, the two host
    // messages on no page.
    SendMessageW(hwnd, 1045, 0, 0);
    SendMessageW(hwnd, SOUI::kHostMsgFirst + 0x80, 0, 0);
    SendMessageW(hwnd, SOUI::UM_HOST_RELAYOUT, 0, 0);
    const std::vector<UINT>& heard = modules.at(9)->messages;
    EXPECT_NE(std::find(heard.begin(), heard.end(), 1045u), heard.end());
    for (UINT msg : heard) EXPECT_FALSE(SOUI::IsHostPrivateMsg(msg)) << msg;
    EXPECT_TRUE(modules.at(4)->messages.empty());
}

}  // namespace
