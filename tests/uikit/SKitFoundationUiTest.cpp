#include "SKitFoundationUi.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "RecordingFoundationUi.h"

using testing_support::RecordingFoundationUi;

TEST(SKitFoundationUiTest, TextsGoThroughTheKitsTranslator) {
    uikit_testing::KitTestApp kit;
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

TEST(SKitFoundationUiTest, TipBoxesStillGoToTheEarlierInterfaceWhichComesBackAfterwards) {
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
