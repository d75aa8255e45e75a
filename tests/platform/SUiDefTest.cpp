/*
 * Checks how a UI definition turns XML into pools of skins, colours, strings, ids and style
 * classes, and how the application and its widgets look them up. The tests that need an
 * application build a KitTestApp first, because the resources, the definition and the style pool
 * manager are all reached through it. One test loads the definition from a resource file, one
 * parses colour text with no application at all, and one feeds the definition from an in-memory
 * document and then lays style pools over it.
 */
#include "SUiDef.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SSkinImgFrame.h"
#include "SStylePoolMgr.h"

using namespace SOUI;
using testing_support::KitTestApp;

TEST(SUiDefTest, LoadsSkinsWithVersionsPerScaleColoursStringsAndIds) {
    KitTestApp kit;
    // The resource has to exist before InitUiDef asks for it. Good and bad entries are mixed on
    // purpose: the unknown skin tag, the nameless imglist, the colour '#12' and the id 'x' must
    // each be dropped without failing the load.
    kit.WriteRes("uidef", "xml_init.xml",
                 "<uidef>"
                 "<skin>"
                 "<imglist name='btn' src='img:btn' states='4'/>"
                 "<imglist name='btn' src='img:btn_150' states='4' scale='150'/>"
                 "<imgframe name='frame' src='img:frame' margin='8,8,8,8' states='2' vertical='1'/>"
                 "<nosuchskin name='ghost'/>"
                 "<imglist src='img:unnamed'/>"
                 "</skin>"
                 "<color border='#11223344' font_nm='#112233' bad='#12'/>"
                 "<string app='Pellora'/>"
                 "<id btn_ok='1' broken='x'/>"
                 "</uidef>");
    SApplication& app = kit.app();
    EXPECT_FALSE(app.InitUiDef(L"uidef:missing"));
    ASSERT_TRUE(app.InitUiDef(L"UIDEF:xml_init"));
    SUiDef& def = app.GetUiDef();

    // The two btn entries share one name and count once, so btn and frame make 2.
    EXPECT_EQ(def.GetSkinPool().GetCount(), 2);
    const struct {
        int scale;
        const wchar_t* src;
    } kScales[] = {{100, L"img:btn"}, {125, L"img:btn"}, {150, L"img:btn_150"}, {200, L"img:btn_150"}};
    // The version used is the largest one not above the requested scale: 125 falls back to the 100
    // entry, and 200 to the 150 entry.
    for (const auto& c : kScales) {
        SCOPED_TRACE(c.scale);
        SSkinObjBase* skin = def.GetSkinPool().GetSkin(L"btn", c.scale);
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->GetSrc(), SStringW(c.src));
        EXPECT_EQ(skin->GetStates(), 4);
    }
    auto* frame = sobj_cast<SSkinImgFrame>(def.GetSkinPool().GetSkin(L"frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMargin(), CRect(8, 8, 8, 8));
    EXPECT_TRUE(frame->IsVertical());
    EXPECT_EQ(frame->StateToIndex(WndState_PushDown), 1);  // clamped to the frames there are
    EXPECT_EQ(def.GetSkinPool().GetSkin(L"ghost"), nullptr);

    COLORREF cr = 0;
    ASSERT_TRUE(def.GetNamedColor().Get(L"border", &cr));
    EXPECT_EQ(cr, RGBA(0x11, 0x22, 0x33, 0x44));
    ASSERT_TRUE(def.GetNamedColor().Get(L"font_nm", &cr));
    // Six digits carry no alpha, so it becomes 0xFF.
    EXPECT_EQ(cr, RGBA(0x11, 0x22, 0x33, 0xFF));
    EXPECT_FALSE(def.GetNamedColor().Get(L"bad", &cr));
    EXPECT_TRUE(kit.LogContains(L"bad colour"));
    // The application takes the reference form with its @color/ prefix, while the pool above takes
    // the bare name.
    ASSERT_TRUE(app.GetColor(L"@color/border", &cr));
    EXPECT_EQ(cr, RGBA(0x11, 0x22, 0x33, 0x44));

    SStringW text;
    EXPECT_TRUE(def.GetNamedString().Get(L"app", &text));
    EXPECT_EQ(text, SStringW(L"Pellora"));
    int id = 0;
    EXPECT_TRUE(def.GetNamedID().Get(L"btn_ok", &id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(def.GetNamedID().Get(L"broken", &id));

    // Widgets use the named ids and strings.
    SWindow w;
    // The name resolves through the application's definition loaded above, giving the number 1.
    EXPECT_EQ(w.SetAttribute(L"id", L"btn_ok"), S_OK);
    EXPECT_EQ(w.GetID(), 1);
    EXPECT_EQ(w.SetAttribute(L"text", L"@string/app"), S_OK);
    EXPECT_EQ(w.GetWindowText(), SStringW(L"Pellora"));
}

TEST(SUiDefTest, ColoursParseInTheirWrittenForms) {
    const struct {
        const wchar_t* text;
        bool ok;
        COLORREF want;
    } kCases[] = {
        {L"#FF000080", true, RGBA(255, 0, 0, 128)},   {L"#00ff00", true, RGBA(0, 255, 0, 255)},
        {L"rgb(1,2,3)", true, RGBA(1, 2, 3, 255)},    {L"RGBA(1,2,3,4)", true, RGBA(1, 2, 3, 4)},
        {L"#FF00", false, 0},                         {L"#GG000000", false, 0},
        {L"rgb(1,2)", false, 0},                      {L"rgb(1,2,300)", false, 0},
        {L"red", false, 0},                           {L"", false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        COLORREF cr = 0;
        EXPECT_EQ(SNamedColor::ParseColor(c.text, &cr), c.ok);
        if (c.ok) {
            EXPECT_EQ(cr, c.want);
        }
    }
}

TEST(SUiDefTest, StylePoolsAreSearchedNewestFirstThenTheUiDefinition) {
    KitTestApp kit;
    SApplication& app = kit.app();
    pugi::xml_document defDoc, aDoc, bDoc;
    // c1 is defined in all three places, c2 only in the definition and c3 only in pool a, so each
    // tip value tells which layer answered.
    ASSERT_TRUE(defDoc.load_string("<uidef><style><class name='c1' tip='global'/><class name='c2' tip='global2'/>"
                                   "</style></uidef>"));
    ASSERT_TRUE(aDoc.load_string("<style><class name='c1' tip='a'/><class name='c3' tip='a3'/></style>"));
    ASSERT_TRUE(bDoc.load_string("<style><class name='c1' tip='b'/><class tip='unnamed'/></style>"));
    app.GetUiDef().Init(defDoc.document_element());
    SStylePool a, b;
    // Init returns how many classes it kept; b gives 1 because its nameless class is left out.
    EXPECT_EQ(a.Init(aDoc.document_element()), 2);
    EXPECT_EQ(b.Init(bDoc.document_element()), 1);
    SStylePoolMgr& mgr = app.GetStylePoolMgr();

    // A class that is not found gives an empty pugixml node, whose attribute reads as "", so ""
    // below means no match.
    const auto tip = [&](const wchar_t* cls) -> std::string { return app.GetStyle(cls).attribute("tip").value(); };
    EXPECT_EQ(tip(L"c1"), "global");
    mgr.PushStylePool(&a);
    mgr.PushStylePool(&b);
    EXPECT_EQ(tip(L"c1"), "b");
    EXPECT_EQ(tip(L"c3"), "a3");
    EXPECT_EQ(tip(L"c2"), "global2");
    EXPECT_EQ(tip(L"none"), "");
    // Taking out a leaves b in place: c3 disappears while c1 still comes from b. A pool that is no
    // longer listed answers false.
    EXPECT_TRUE(mgr.PopStylePool(&a));  // out of order is fine
    EXPECT_FALSE(mgr.PopStylePool(&a));
    EXPECT_EQ(tip(L"c3"), "");
    EXPECT_EQ(tip(L"c1"), "b");
    EXPECT_TRUE(mgr.PopStylePool(&b));
    EXPECT_EQ(tip(L"c1"), "global");
    EXPECT_EQ(mgr.GetCount(), 0);
}
