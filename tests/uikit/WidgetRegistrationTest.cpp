/*
 * Checks the table of widget and skin factories that the program adds to the UI kit's application.
 * The tests look factories up by tag and kind, create objects directly by name or through layout
 * XML, and inspect the resulting class. Creating a KitTestApp does the registration, so each test
 * starts with one and reaches the factories through its App().
 */
#include "WidgetRegistration.h"

#include <gtest/gtest.h>

#include <memory>

#include "KitTestApp.h"
#include "SCaptionEx.h"
#include "SCtrlPart.h"
#include "SGifPlayer.h"
#include "SResProviderPE.h"
#include "SSkinGif.h"

using SOUI::SObjectInfo;
using SOUI::SStringW;

// The kind is part of the key: gif is looked up as a skin while the other rows are windows. A new
// base class for a widget means changing its row here.
TEST(WidgetRegistrationTest, TheProgramsWidgetsAreRegisteredWithTheirBaseTags) {
    uikit_testing::KitTestApp kit;  // registers them
    const struct {
        const wchar_t* tag;
        int kind;
        const wchar_t* base;
    } kRows[] = {{L"mclistviewex", SOUI::kObjWindow, L"div"},
                 {L"header2", SOUI::kObjWindow, L"header"},
                 {L"part", SOUI::kObjWindow, L"captionex"},
                 {L"captionex", SOUI::kObjWindow, L"caption"},
                 {L"ctrlheader", SOUI::kObjWindow, L"header"},
                 {L"iconex", SOUI::kObjWindow, L"icon"},
                 {L"wkeWebkit", SOUI::kObjWindow, L"window"},
                 {L"imgex", SOUI::kObjWindow, L"img"},
                 {L"comboboxEx", SOUI::kObjWindow, L"combobase"},
                 {L"listboxEx", SOUI::kObjWindow, L"listbox"},
                 {L"gifplayer", SOUI::kObjWindow, L"window"},
                 {L"gif", SOUI::kObjSkin, L"skinani"},
                 {L"switchcontrol", SOUI::kObjWindow, L"sliderbar"},
                 {L"chatedit", SOUI::kObjWindow, L"richedit"},
                 {L"edit2", SOUI::kObjWindow, L"edit"},
                 {L"starsrating", SOUI::kObjWindow, L"window"}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.tag);
        const SObjectInfo info(row.tag, row.kind);
        EXPECT_TRUE(kit.App().HasFactory(info));
        EXPECT_EQ(kit.App().BaseClassName(info), row.base);
    }
}

// Lookup ignores case, but the object reports the registered spelling: both "ComboBoxEx" and
// "comboboxex" create a window whose class is "comboboxEx".
TEST(WidgetRegistrationTest, TagsMatchWithoutCaseAndClassNamesKeepTheirSpelling) {
    uikit_testing::KitTestApp kit;
    const struct {
        const wchar_t* tag;
        const wchar_t* cls;
    } kCases[] = {{L"PART", L"part"}, {L"Part", L"part"}, {L"CaptionEx", L"captionex"}, {L"CtrlHeader", L"ctrlheader"}, {L"HEADER2", L"header2"},
                   {L"MCListViewEx", L"mclistviewex"}, {L"ComboBoxEx", L"comboboxEx"}, {L"comboboxex", L"comboboxEx"},
                   {L"LISTBOXEX", L"listboxEx"}, {L"IconEx", L"iconex"}, {L"SwitchControl", L"switchcontrol"},
                   {L"CHATEDIT", L"chatedit"}, {L"StarsRating", L"starsrating"}, {L"WKEWEBKIT", L"wkeWebkit"}, {L"ImgEx", L"imgex"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<SOUI::SWindow> wnd(kit.App().CreateWindowByName(c.tag));
        ASSERT_NE(wnd, nullptr);
        // A comparison with case, on purpose: it would fail if the object echoed the tag it was
        // asked for.
        EXPECT_STREQ(wnd->GetObjectClass(), c.cls);
    }
    std::unique_ptr<SOUI::SWindow> caption(kit.App().CreateWindowByName(L"captionex"));
    // IsClass also accepts base classes, so a captionex is a caption and a window. It isn't a
    // part, since part derives from captionex and not the other way round. Unlike the tag lookup,
    // IsClass compares with case.
    EXPECT_TRUE(caption->IsClass(L"caption"));
    EXPECT_TRUE(caption->IsClass(L"window"));
    EXPECT_FALSE(caption->IsClass(L"part"));
    EXPECT_FALSE(caption->IsClass(L"CAPTIONEX"));
    std::unique_ptr<SOUI::SWindow> image(kit.App().CreateWindowByName(L"imgex"));
    EXPECT_TRUE(image->IsClass(L"imgex"));
    EXPECT_TRUE(image->IsClass(L"img"));
    EXPECT_TRUE(image->IsClass(L"window"));
    EXPECT_FALSE(image->IsClass(L"IMGEX"));
}

TEST(WidgetRegistrationTest, RegisteringAgainKeepsTheFirstFactory) {
    uikit_testing::KitTestApp kit;
    SOUI::RegisterWidgetFactories(kit.App());  // a second run changes nothing
    // False reports that the tag is already taken. The part created afterwards must still be a
    // real SCtrlPart.
    EXPECT_FALSE(kit.App().RegisterWindowClass<SOUI::SCtrlPart>());
    std::unique_ptr<SOUI::SWindow> part(kit.App().CreateWindowByName(L"part"));
    EXPECT_NE(SOUI::sobj_cast<SOUI::SCtrlPart>(part.get()), nullptr);
}

TEST(WidgetRegistrationTest, LayoutsBuildTheProgramsWidgets) {
    uikit_testing::KitTestApp kit;
    std::unique_ptr<SOUI::SWindow> root(kit.App().CreateWindowByName(L"window"));
    // Mixed-case tags go through the same caseless lookup when they come from a layout. The
    // element c is nested in p, so finding it from the root also shows that children are built and
    // searched below the first level.
    ASSERT_TRUE(root->CreateChildrenFromXml(L"<Part name=\"p\"><captionEx name=\"c\"/></Part>"));
    EXPECT_NE(root->FindChildByName2<SOUI::SCtrlPart>(L"p"), nullptr);
    EXPECT_NE(root->FindChildByName2<SOUI::SCaptionEx>(L"c"), nullptr);
}

TEST(WidgetRegistrationTest, GifIsASkinThatTheGifPlayerPlays) {
    uikit_testing::KitTestApp kit;
    // A skin tag gives no window, and in the next check a window tag has no skin factory: the two
    // kinds don't answer for each other.
    EXPECT_EQ(kit.App().CreateWindowByName(L"gif"), nullptr);
    EXPECT_FALSE(kit.App().HasFactory(SObjectInfo(L"gifplayer", SOUI::kObjSkin)));
    std::unique_ptr<SOUI::SSkinObjBase> skin(kit.App().CreateSkinByName(L"gif"));
    EXPECT_NE(SOUI::sobj_cast<SOUI::SSkinGif>(skin.get()), nullptr);
    std::unique_ptr<SOUI::SWindow> root(kit.App().CreateWindowByName(L"window"));
    ASSERT_TRUE(root->CreateChildrenFromXml(L"<gif name=\"g\"/><gifplayer name=\"p\"/>"));
    // The gif element is skipped without failing the whole layout, which leaves the gifplayer as
    // the single child.
    EXPECT_EQ(root->GetChildrenCount(), 1);
    EXPECT_NE(root->FindChildByName2<SOUI::SGifPlayer>(L"p"), nullptr);
}

TEST(WidgetRegistrationTest, TheGlobalSkinPoolHoldsTheBusyAnimation) {
    uikit_testing::KitTestApp kit;
    // Added before the load below, which asks the application for the "UIDEFGLOBAL:global_skin"
    // resource.
    kit.App().AddResProvider(std::make_shared<SOUI::SResProviderPE>());
    pugi::xml_document doc;
    ASSERT_TRUE(kit.App().LoadXmlDocument(doc, L"UIDEFGLOBAL:global_skin"));
    kit.App().GetUiDef().GetSkinPool().LoadSkins(doc.child("skin"));
    auto* gif = SOUI::sobj_cast<SOUI::SSkinGif>(kit.App().GetUiDef().GetSkinPool().GetSkin(L"skin_gif_loading"));
    ASSERT_NE(gif, nullptr);
    // Frame count and size belong to the animation in the resources; replacing that picture means
    // updating both numbers.
    EXPECT_EQ(gif->GetFrameCount(), 8);
    EXPECT_EQ(gif->GetSkinSize(), SOUI::CSize(80, 80));
}
