#include "SDlgVideoCompressSetting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DialogDriver.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "ListText.h"
#include "RecordingFoundationUi.h"
#include "SEvents.h"
#include "SSliderBar.h"
#include "TestOutput.h"
#include "TestWindow.h"
#include "WidgetRegistration.h"

using SOUI::SDlgVideoCompressSetting;
using SOUI::SHostDialog;
using SOUI::SStringW;

namespace {

using Dlg = SDlgVideoCompressSetting;
using Inside = std::function<std::optional<INT_PTR>(Dlg&)>;

// Builds the expected box texts with the recorder's own Marked(), so the tests need not know how
// it marks a string.
std::wstring Tr(const std::wstring& text) { return testing_support::RecordingFoundationUi::Marked(text, L"text"); }

// A 3000 kbit/s row of 60 s with 128 kbit/s audio, at 70 % (2100 kbit/s), balanced.
std::shared_ptr<CPInfoItem> Row(int64_t sourceKbps = 3000) {
    auto row = std::make_shared<CPInfoItem>(L"");
    row->videoKbps = sourceKbps;
    row->targetAudioBitRate = 128000;
    row->duration = 60;
    row->percent = 70;
    // The source rate is in kbit/s and the target in bit/s, so 70 percent is kbps * 1000 * 0.7, or
    // kbps * 700: 3000 gives 2100000.
    row->targetVideoBitRate = sourceKbps * 700;
    row->mode = 1;
    return row;
}

// The members are built before the constructor body, which needs the kit's app and the resources,
// and they are still alive when the destructor body releases those resources.
class SDlgVideoCompressSettingTest : public ::testing::Test {
protected:
    SDlgVideoCompressSettingTest() {
        SOUI::RegisterWidgetFactories(m_kit.app());
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
    }
    ~SDlgVideoCompressSettingTest() override {
        // The modal hook is static, not part of the fixture, so it would otherwise outlast the
        // test.
        SHostDialog::SetModalHook(nullptr);
        SOUI::ReleaseGlobalUiResources(m_resources);
    }

    // A value returned by the callback ends the dialog with that result; nullopt leaves the result
    // to what the dialog did itself, such as after a click on OK.
    INT_PTR Run(Dlg& dlg, const Inside& inside) { return testing_support::RunDialog(dlg, m_owner.Handle(), inside); }
    static void Click(Dlg& d, const wchar_t* name) { testing_support::ClickChild(d, name); }
    static void Keys(Dlg& d, std::initializer_list<UINT> down, std::initializer_list<UINT> up = {}) {
        testing_support::PressKeys(d, down, up);
    }
    static void Type(Dlg& d, const std::wstring& text) { testing_support::TypeText(d, text); }
    // Clicks into the bit-rate edit and replaces its text; the focus stays there.
    static void Retype(Dlg& d, const std::wstring& text) {
        Click(d, L"edit_bitrate");
        Keys(d, {VK_CONTROL, 'A'}, {'A', VK_CONTROL});
        Keys(d, {VK_BACK});
        Type(d, text);
    }
    static std::wstring Text(Dlg& d, const wchar_t* name) { return d.FindChildByName(name)->GetWindowText().c_str(); }
    static int Slider(Dlg& d) { return d.FindChildByName2<SOUI::SSliderBar>(L"video_slider")->GetValue(); }
    static int TipX(Dlg& d) {
        // Both rectangles use the same coordinates, so the difference is the offset within the
        // parent, which is what TooltipX() computes.
        SOUI::SWindow* img = d.FindChildByName(L"video_slider_tooltip_img");
        return img->GetWindowRect().left - img->GetParent()->GetWindowRect().left;
    }
    static std::wstring Size(uint64_t bytes) { return FormatFileSize(bytes).str(); }

    testing_support::RecordingFoundationUi m_ui;
    testing_support::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    testing_support::TestWindow m_owner;
};

TEST_F(SDlgVideoCompressSettingTest, TheArithmeticOfSliderRatesSizesAndLabel) {
    const struct {
        int pos;
        int64_t kbps;
        int64_t want;
    } kRates[] = {{40, 3000, 1500000}, {90, 3000, 3000000}, {156, 3000, 3000000}, {0, 999, 99000}, {60, 0, 0}};
    // The percentage is the position plus 10, capped at 100, so 40 means 50 percent and 156 gives
    // no more than 90 does. The result is cut to whole kbit/s: 10 percent of 999 is 99.9, which
    // gives 99000.
    for (const auto& c : kRates) EXPECT_EQ(Dlg::BitRateForSlider(c.pos, c.kbps), c.want) << c.pos << " " << c.kbps;

    const struct {
        int64_t rate;
        int64_t kbps;
        std::optional<int> want;
    } kPositions[] = {{5000000, 3000, 156}, {1500000, 3000, 40}, {3000000, 3000, 90}, {100000, 3000, -7},
                      {5000000, 0, std::nullopt}};
    // The reverse way is not limited to the slider's ends: 5000 of 3000 kbit/s is 166 percent,
    // hence 156, and 100 of 3000 is 3 percent, hence -7. Without a source rate there is no
    // percentage, so the result is empty.
    for (const auto& c : kPositions) EXPECT_EQ(Dlg::SliderForBitRate(c.rate, c.kbps), c.want) << c.rate;

    // Video and audio bits are added, multiplied by the seconds and divided by 8: 2128000 * 60 / 8
    // = 15960000.
    EXPECT_EQ(Dlg::EstimatedBytes(2000000, 128000, 60), 15960000u);
    EXPECT_EQ(Dlg::EstimatedBytes(2000000, 128000, 10), 2660000u);
    EXPECT_EQ(Dlg::EstimatedBytes(0, 0, 60), 0u);
    // The 90 slider steps span 290 pixels, and fractions are dropped: 60 * 290 / 90 = 193.3 gives
    // 193.
    EXPECT_EQ(Dlg::TooltipX(60), 193);
    EXPECT_EQ(Dlg::TooltipX(90), 290);
    EXPECT_EQ(Dlg::TooltipX(0), 0);
    // A value comes back just when the typed rate must be replaced; a rate equal to the source's
    // stands.
    EXPECT_EQ(Dlg::ClampTypedKbps(5000, 3000), std::optional<int64_t>(3000));
    EXPECT_EQ(Dlg::ClampTypedKbps(3000, 3000), std::nullopt);
    EXPECT_EQ(Dlg::ClampTypedKbps(5000, 0), std::nullopt);  // a GIF: every rate stands
}

TEST_F(SDlgVideoCompressSettingTest, OpensWithTheRowsValuesAndTheSuggestion) {
    const auto row = Row();
    Dlg dlg(row, 2073600);
    bool saved = false;
    Run(dlg, [&](Dlg& d) -> std::optional<INT_PTR> {
        // The row's 70 percent is slider position 60, because the slider starts at 10 percent.
        EXPECT_EQ(Slider(d), 60);
        EXPECT_EQ(Text(d, L"video_slider_tooltip_text"), L"70%");
        EXPECT_EQ(TipX(d), 193);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"2100");
        // The suggestion of 2073600 bit/s is cut to whole kbit/s, not rounded up to 2074.
        EXPECT_EQ(Text(d, L"suggest_bitrate"), L"2073");
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), Size(Dlg::EstimatedBytes(2100000, 128000, 60)));
        EXPECT_TRUE(d.FindChildByName(L"rdoVideoBlance")->IsChecked());
        EXPECT_FALSE(d.FindChildByName(L"labelBitRateError")->IsVisible(TRUE));
        saved = d.SaveToPng(testing_support::TestOutputPath("SDlgVideoCompressSetting.png").wstring());
        return Dlg::kEndCancel;
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(row->targetVideoBitRate, 2100000);
}

TEST_F(SDlgVideoCompressSettingTest, SliderLinkAndTypingSetTheRateAndOkWritesTheRow) {
    const auto row = Row();
    Dlg dlg(row, 2073600);
    const INT_PTR end = Run(dlg, [&](Dlg& d) -> std::optional<INT_PTR> {
        auto* slider = d.FindChildByName2<SOUI::SSliderBar>(L"video_slider");
        slider->SetValue(40);
        // The slider's own value and the event both carry 40, so they agree on 50 percent of 3000
        // kbit/s.
        SOUI::EventSliderPos moved(slider);
        moved.nPos = 40;
        slider->FireEvent(moved);
        EXPECT_EQ(d.CurrentBitRate(), 1500000);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"1500");
        EXPECT_EQ(Text(d, L"video_slider_tooltip_text"), L"50%");

        Click(d, L"link_apply");
        // The rate keeps the full 2073600 although the edit shows 2073, so it is not read back
        // from the shortened text.
        EXPECT_EQ(d.CurrentBitRate(), 2073600);
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"2073");

        // 5000 on a 3000 kbit/s source: the slider goes to its end while typing, and leaving
        // the edit takes the text down to the source's rate.
        Retype(d, L"5000");
        EXPECT_EQ(d.CurrentBitRate(), 5000000);
        EXPECT_EQ(Slider(d), 90);
        Keys(d, {VK_TAB}, {VK_TAB});  // leaves the edit
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"3000");
        EXPECT_EQ(d.CurrentBitRate(), 3000000);
        EXPECT_EQ(Slider(d), 90);
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), Size(Dlg::EstimatedBytes(3000000, 128000, 60)));

        Click(d, L"rdoVideoQuality");
        EXPECT_EQ(d.Mode(), 2);
        EXPECT_FALSE(d.FindChildByName(L"rdoVideoBlance")->IsChecked());
        Click(d, L"btnOk");
        return std::nullopt;
    });
    EXPECT_EQ(end, Dlg::kEndOk);
    EXPECT_EQ(row->targetVideoBitRate, 3000000);
    // The percentage follows from the final rate, 3000 of 3000 kbit/s, and replaces the row's 70.
    EXPECT_EQ(row->percent, 100);
    EXPECT_EQ(row->mode, 2);
    EXPECT_TRUE(m_ui.tipBoxes.empty());
}

TEST_F(SDlgVideoCompressSettingTest, AnEmptyRateIsShownAsAnErrorAndOkRefusesIt) {
    const auto row = Row();
    Dlg dlg(row, 2073600);
    const INT_PTR end = Run(dlg, [&](Dlg& d) -> std::optional<INT_PTR> {
        Retype(d, L"");
        EXPECT_TRUE(d.FindChildByName(L"labelBitRateError")->IsVisible(TRUE));
        EXPECT_EQ(Text(d, L"txt_estimatedsize"), L"-- B");
        EXPECT_EQ(d.CurrentBitRate(), 2100000);  // the last good rate stays
        // Zero is a number but still counts as an error, just like the empty text.
        Type(d, L"0");
        EXPECT_TRUE(d.FindChildByName(L"labelBitRateError")->IsVisible(TRUE));
        EXPECT_TRUE(d.SaveToPng(testing_support::TestOutputPath("SDlgVideoCompressSetting_error.png").wstring()));
        // OK reports the error and keeps the dialog open, so typing can go on below.
        Click(d, L"btnOk");
        EXPECT_EQ(m_ui.tipBoxes.size(), 1u);
        Type(d, L"x8");  // letters are not taken; the focus is back in the edit
        // The 0 typed earlier is still there, so the 8 makes 08, which reads as 8 kbit/s and
        // clears the error.
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"08");
        EXPECT_FALSE(d.FindChildByName(L"labelBitRateError")->IsVisible(TRUE));
        EXPECT_EQ(d.CurrentBitRate(), 8000);
        return Dlg::kEndCancel;
    });
    EXPECT_EQ(end, Dlg::kEndCancel);
    ASSERT_EQ(m_ui.tipBoxes.size(), 1u);
    EXPECT_EQ(m_ui.tipBoxes[0].title, Tr(L"错误"));
    EXPECT_EQ(m_ui.tipBoxes[0].lines, std::vector<std::wstring>{Tr(L"比特率参数异常，请重新输入！")});
    EXPECT_EQ(row->targetVideoBitRate, 2100000);
}

TEST_F(SDlgVideoCompressSettingTest, OkOnABusyRowShowsTheBusyBoxAndLeavesTheRow) {
    const auto row = Row();
    Dlg dlg(row, 2073600);
    const INT_PTR end = Run(dlg, [&](Dlg& d) -> std::optional<INT_PTR> {
        Retype(d, L"1000");
        // The row was idle when the dialog opened, so this passes only if the state is looked at
        // when OK is clicked.
        row->state = VideoRowWorking;  // started from the list meanwhile
        Click(d, L"btnOk");
        return std::nullopt;
    });
    // OK closes the dialog here, but with the cancel code, and the typed 1000 never reaches the
    // row.
    EXPECT_EQ(end, Dlg::kEndCancel);
    ASSERT_EQ(m_ui.tipBoxes.size(), 1u);
    EXPECT_EQ(m_ui.tipBoxes[0].title, Tr(L"提示"));
    EXPECT_EQ(m_ui.tipBoxes[0].lines,
              (std::vector<std::wstring>{Tr(L"正在执行转换操作中！"), Tr(L"请在转换完成后再执行此操作。")}));
    EXPECT_EQ(row->targetVideoBitRate, 2100000);
    EXPECT_EQ(row->percent, 70);
}

TEST_F(SDlgVideoCompressSettingTest, ARowWithoutAVideoRateKeepsTypedRatesAndItsSlider) {
    const auto row = Row(0);  // a GIF
    row->targetVideoBitRate = 0;
    Dlg dlg(row, 0);
    const INT_PTR end = Run(dlg, [&](Dlg& d) -> std::optional<INT_PTR> {
        Retype(d, L"5000");
        Keys(d, {VK_TAB}, {VK_TAB});  // leaves the edit
        // With a source rate of 0 there is no upper limit to take the text down to, unlike the
        // 3000 kbit/s row, where 5000 becomes 3000.
        EXPECT_EQ(Text(d, L"edit_bitrate"), L"5000");
        EXPECT_EQ(d.CurrentBitRate(), 5000000);
        // No percentage can be worked out from a zero source rate, so the slider stays at the
        // row's 70 percent, position 60, and OK writes the new rate but leaves the percentage as
        // it was.
        EXPECT_EQ(Slider(d), 60);
        Click(d, L"btnOk");
        return std::nullopt;
    });
    EXPECT_EQ(end, Dlg::kEndOk);
    EXPECT_EQ(row->targetVideoBitRate, 5000000);
    EXPECT_EQ(row->percent, 70);
}

}  // namespace
