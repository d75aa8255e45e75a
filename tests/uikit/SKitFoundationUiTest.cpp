/*
 * Checks the adapter that lets foundation code show texts and tip boxes through the UI kit.
 * Constructing an SKitFoundationUi makes it the object FoundationUi() returns, and its destruction
 * brings the earlier one back. With an application, texts pass through its translator and a tip
 * box becomes a modal dialog. Without one, texts come back unchanged and tip boxes go to the
 * earlier interface.
 */
#include "SKitFoundationUi.h"

#include <gtest/gtest.h>

#include "CDlgModalStack.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDlgTipChina.h"
#include "TestWindow.h"
#include "RecordingFoundationUi.h"

using testing_support::RecordingFoundationUi;

TEST(SKitFoundationUiTest, TextsGoThroughTheKitsTranslator) {
    uikit_testing::KitTestApp kit;
    // The same source text has a different translation in each context, so the results show that
    // the context takes part in the lookup. A text missing from the table comes back as it was.
    kit.AddXml("lang", "test", R"(<language name="test">
        <context name="text"><item src="提示" dst="Tip"/></context>
        <context name="menu"><item src="提示" dst="Hint"/></context></language>)");
    ASSERT_TRUE(kit.App().LoadLanguage(L"LANG:test"));
    SOUI::SKitFoundationUi ui;
    const struct {
        const wchar_t* text;
        const wchar_t* context;
        const wchar_t* want;
    } kCases[] = {{L"提示", L"text", L"Tip"}, {L"提示", L"menu", L"Hint"}, {L"其他", L"text", L"其他"},
                  {L"", L"text", L""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(FoundationUi().Translate(c.text, c.context), c.want);
    }
}

TEST(SKitFoundationUiTest, WithoutAnApplicationTextsStayAsWritten) {
    SOUI::SKitFoundationUi ui;
    EXPECT_EQ(FoundationUi().Translate(L"确定", L"text"), L"确定");
}

TEST(SKitFoundationUiTest, WithoutAnApplicationTipBoxesGoToTheEarlierInterfaceWhichComesBackAfterwards) {
    // Must be constructed before ui, so that it is the earlier interface ui falls back on and
    // later restores.
    RecordingFoundationUi recorder;
    {
        SOUI::SKitFoundationUi ui;
        EXPECT_EQ(&FoundationUi(), &ui);
        EXPECT_EQ(FoundationUi().ShowTipBox(L"title", {L"line"}, L"ok", L"cancel"), 1);
        ASSERT_EQ(recorder.tipBoxes.size(), 1u);
        EXPECT_EQ(recorder.tipBoxes[0].lines, std::vector<std::wstring>{L"line"});
    }
    EXPECT_EQ(&FoundationUi(), &recorder);
}

TEST(SKitFoundationUiTest, TipBoxesAreTheMessageBoxOverTheTopOwner) {
    uikit_testing::KitTestApp kit;
    SOUI::GlobalUiResources resources;
    SOUI::LoadGlobalUiResources(resources, nullptr, L"default");
    testing_support::TestWindow main;
    ShowWindow(main.Handle(), SW_SHOW);
    CDlgModalStack::Instance().RegisterWindow(main.Handle());
    SOUI::SStringW layout;
    std::vector<std::wstring> texts;
    bool mainDisabledMeanwhile = false;
    // The hook stands in for the modal loop: it looks at the finished dialog, and the 2 it returns
    // becomes the result of ShowTipBox.
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dlg, const SOUI::SStringW& name) -> std::optional<INT_PTR> {
        layout = name;
        mainDisabledMeanwhile = IsWindowEnabled(main.Handle()) == FALSE;
        const SOUI::SWindow* tip = dlg->FindChildByName(L"wnd_tip");
        // Children are numbered from 1, so the loop includes the count itself: two lines are
        // children 1 and 2.
        for (int i = 1; tip != nullptr && i <= tip->GetChildrenCount(); ++i)
            texts.push_back(tip->GetChild(i)->GetWindowText().str());
        texts.push_back(dlg->FindChildByName(L"btn_ok")->GetWindowText().str());
        return 2;
    });
    {
        SOUI::SKitFoundationUi ui;
        testing_support::LoopWatchdog watchdog;
        EXPECT_EQ(FoundationUi().ShowTipBox(L"提示", {L"/tmp/out", L"该目录不存在"}, L"确认", L"取消"), 2);
    }
    // The hook is shared by all dialogs and refers to this test's local variables, so it has to be
    // removed before they go out of scope.
    SOUI::SHostDialog::SetModalHook(nullptr);
    CDlgModalStack::ResetForTesting();
    SOUI::ReleaseGlobalUiResources(resources);
    EXPECT_EQ(layout, SOUI::SStringW(L"LAYOUT:XML_TIP"));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"/tmp/out", L"该目录不存在", L"确认"}));
    // Modal over the main window, which is enabled again afterwards.
    EXPECT_TRUE(mainDisabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
}
