/*
 * Drives SCtrlIConEx through its "src2" and "src" attributes and through scale messages, then
 * reads back the loaded icon, its base size and its name. The fixture writes two plain pictures of
 * different size and colour, so size and middle pixel together tell which one is shown. Except for
 * the last test, the widget runs without a host: a scale is sent first, then an attribute set, and
 * later scales make it reload from the name it remembers. The last test puts it in a layout and
 * checks the size it takes there.
 */
#include "SCtrlIConEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "SHostWnd.h"
#include "SResProviderPE.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

constexpr COLORREF kLogo = RGBA(0x17, 0x79, 0xE2, 0xFF);
constexpr COLORREF kOther = RGBA(0xE0, 0x20, 0x20, 0xFF);

class CtrlIConExTest : public ::testing::Test {
protected:
    CtrlIConExTest() {
        RegisterWidgetFactories(kit.app());
        kit.app().AddResProvider(std::make_shared<SResProviderPE>());
        // 24 px is the size most cases ask for at scale 100, so a wrong scale shows as a wrong
        // size. The second picture is 10 px and red, so the two can't be mistaken for each other.
        kit.WriteRes("img", "logo.png", PaintPng(24, 24, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 24, 24), kLogo); }));
        kit.WriteRes("img", "other.png", PaintPng(10, 10, [](SRenderTarget& rt) { rt.FillRect(CRect(0, 0, 10, 10), kOther); }));
    }
    // A widget at `scale` without a host.
    static std::unique_ptr<SCtrlIConEx> At(int scale) {
        auto icon = std::make_unique<SCtrlIConEx>();
        // The scale is set before the attributes, because a "src2" without a size takes the
        // picture's own size as belonging to the scale in force at that moment.
        SetScale(*icon, scale);
        return icon;
    }
    static void SetScale(SCtrlIConEx& icon, int scale) { icon.SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale)); }
    // The loaded icon's size and its middle pixel.
    static std::pair<CSize, uint32_t> Shown(const SCtrlIConEx& icon) {
        // Without an icon the result is an empty size and pixel 0, so a comparison fails with both
        // values printed instead of reading through a null pointer.
        if (icon.GetIcon() == nullptr) return {CSize(), 0};
        const CSize size = icon.GetIconSize();
        return {size, SBitmap::GetPixel(icon.GetIcon().get(), size.cx / 2, size.cy / 2)};
    }

    KitTestApp kit;
};

}  // namespace

TEST_F(CtrlIConExTest, Src2LoadsTheIconAtItsSizeForTheWidgetsScale) {
    const struct {
        int scale;
        // With a size, the loaded size is base * scale / 100: 10 at 175 gives 17.5 and loads 18.
        // Without one it runs backwards: 24 px loaded at 150 gives a base of 24 * 100 / 150 = 16.
        const wchar_t* value;
        int size;      // loaded, square
        int baseSize;  // remembered for scale 100
    } kCases[] = {
        {100, L"img:logo,24", 24, 24},
        {150, L"img:logo,24", 36, 24},
        {125, L"img:logo,24", 30, 24},
        {150, L"img:logo,25", 38, 25},  // 37.5 rounds up
        {175, L"img:logo,10", 18, 10},  // 17.5
        // One part: the icon's own size, which stands for this scale.
        {100, L"img:logo", 24, 24},
        {150, L"img:logo", 24, 16},
        {200, L"img:logo", 24, 12},
        // No usable size, or more than two parts: as one part.
        {100, L"img:logo,abc", 24, 24},
        {100, L"img:logo,0", 24, 24},
        {100, L"img:logo,24,30", 24, 24},
        // The program's logo: "ICON_LOGO:24" has no comma, so it names the picture.
        {100, L"ICON_LOGO:24", 24, 24},
        {150, L"ICON_LOGO:30,20", 30, 20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.scale);
        auto icon = At(c.scale);
        EXPECT_EQ(icon->SetAttribute(L"src2", c.value), S_OK);
        ASSERT_NE(icon->GetIcon(), nullptr);
        EXPECT_EQ(icon->GetIconSize(), CSize(c.size, c.size));
        EXPECT_EQ(icon->GetBaseSize(), c.baseSize);
        const SStringW value(c.value);
        // The name is what stands before the first comma, even when the rest is unusable:
        // "img:logo,24,30" gives "img:logo". Without a comma the whole value is the name.
        EXPECT_EQ(icon->GetIconName(), value.Find(L',') < 0 ? value : value.Left(value.Find(L',')));
    }
}

TEST_F(CtrlIConExTest, AScaleChangeReloadsTheNamedIconAtTheNewSize) {
    auto icon = At(100);
    // The upper-case spelling also shows that the attribute name is matched without case.
    ASSERT_EQ(icon->SetAttribute(L"SRC2", L"img:logo,24"), S_OK);
    // Each size comes from the base of 24, not from the size loaded before: after 48 at scale 200,
    // scale 125 gives 24 * 1.25 = 30.
    for (const auto& [scale, size] : {std::pair{150, 36}, {200, 48}, {125, 30}, {100, 24}}) {
        SCOPED_TRACE(scale);
        SetScale(*icon, scale);
        EXPECT_EQ(Shown(*icon), std::make_pair(CSize(size, size), ToPixel(kLogo)));
    }
    auto own = At(150);
    ASSERT_EQ(own->SetAttribute(L"src2", L"img:logo"), S_OK);  // 24 px at 150: 16 at 100
    SetScale(*own, 300);
    EXPECT_EQ(own->GetIconSize(), CSize(48, 48));
}

TEST_F(CtrlIConExTest, SrcRemembersNothingButLeavesAnEarlierSrc2Name) {
    auto plain = At(100);
    ASSERT_EQ(plain->SetAttribute(L"src", L"img:logo"), S_OK);
    const SBitmapPtr first = plain->GetIcon();
    SetScale(*plain, 200);
    // The pointers are compared, not the sizes, so a reload that happened to give an equal picture
    // would still fail.
    EXPECT_EQ(plain->GetIcon(), first);
    EXPECT_TRUE(plain->GetIconName().IsEmpty());

    auto mixed = At(100);
    ASSERT_EQ(mixed->SetAttribute(L"src2", L"img:logo,24"), S_OK);
    ASSERT_EQ(mixed->SetAttribute(L"src", L"img:other"), S_OK);
    EXPECT_EQ(Shown(*mixed), std::make_pair(CSize(10, 10), ToPixel(kOther)));
    // The scale change goes back to the remembered "src2" name, so the picture from "src" is
    // replaced: 24 * 1.5 = 36 px in the logo's colour.
    SetScale(*mixed, 150);
    EXPECT_EQ(Shown(*mixed), std::make_pair(CSize(36, 36), ToPixel(kLogo)));
}

TEST_F(CtrlIConExTest, AnEmptyOrMissingSrc2LeavesNoIcon) {
    auto icon = At(100);
    ASSERT_EQ(icon->SetAttribute(L"src2", L"img:logo,24"), S_OK);
    EXPECT_EQ(icon->SetAttribute(L"src2", L""), S_OK);
    EXPECT_EQ(icon->GetIcon(), nullptr);
    EXPECT_TRUE(icon->GetIconName().IsEmpty());
    // The empty value also cleared the name, so a new scale has nothing to reload and must not
    // bring the old logo back.
    SetScale(*icon, 200);
    EXPECT_EQ(icon->GetIcon(), nullptr);

    EXPECT_EQ(icon->SetAttribute(L"src2", L"img:missing,24"), E_FAIL);
    EXPECT_EQ(icon->GetIcon(), nullptr);
    EXPECT_TRUE(kit.LogContains(L"img:missing"));
}

TEST_F(CtrlIConExTest, InALayoutTheWidgetTakesTheIconsSizeAtEveryScale) {
    kit.WriteRes("layout", "cap.xml",
                 "<SOUI width='200' height='100'><root colorBkgnd='#FFFFFF'>"
                 "<iconEx name='i' pos='10,10' size='-1,-1' src2='img:logo,24'/></root></SOUI>");
    SHostWnd host(L"LAYOUT:cap");
    ASSERT_NE(host.Create(), nullptr);
    auto* icon = host.FindChildByName2<SCtrlIConEx>(L"i");
    ASSERT_NE(icon, nullptr);
    cairo_surface_t* shown = host.RenderBackBuffer();
    // The size of -1,-1 leaves the extent to the icon: 10 + 24 = 34 on both axes. Pixel (20, 20)
    // below lies inside that square.
    EXPECT_EQ(icon->GetWindowRect(), CRect(10, 10, 34, 34));
    EXPECT_EQ(SBitmap::GetPixel(shown, 20, 20), ToPixel(kLogo));
    host.GetRoot()->SSendMessage(UM_SETSCALE, 200);
    host.RenderBackBuffer();
    EXPECT_EQ(icon->GetWindowRect().Size(), CSize(48, 48));
}
