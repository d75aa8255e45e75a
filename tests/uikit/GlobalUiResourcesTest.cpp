/*
 * Loads the program's global skins, styles, colours and theme classes into an application's pools
 * and checks what arrives there. LoadGlobalUiResources fills a record with one loader per kind,
 * each with a provider registered in the application; ReleaseGlobalUiResources takes the providers
 * out and empties the record, but the pools keep their content. The later tests drive
 * SSouiResourceLoader alone, with small documents written into the kit's folder, with bad names,
 * and without an application.
 */
#include "GlobalUiResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "SSkinObjBase.h"

using SOUI::GlobalUiResources;
using SOUI::SSouiResourceLoader;
using SOUI::SStringW;

namespace {

// Each test gets a new kit, and with it a new application, so pools and provider counts start
// afresh.
class GlobalUiResourcesTest : public ::testing::Test {
protected:
    SOUI::SUiDef& UiDef() { return m_kit.App().GetUiDef(); }
    // A class or attribute that is missing reads as an empty text, because pugixml's null handles
    // return "" from value(). A wrong class name therefore shows up as a failed comparison and not
    // as a crash.
    SStringW StyleAttr(const wchar_t* cls, const char* attr) {
        return SStringW(win32::DecodeUtf8(UiDef().GetStylePool().GetStyle(cls).attribute(attr).value()));
    }

    uikit_testing::KitTestApp m_kit;
};

}  // namespace

TEST_F(GlobalUiResourcesTest, TheProgramsOwnDefinitionsLoad) {
    GlobalUiResources record;
    SOUI::LoadGlobalUiResources(record, nullptr, L"default");

    // Skins the code and the layouts name, each drawing from a picture that is there.
    for (const wchar_t* name :
         {L"gs_bg_border_shadow", L"gs_bg_round_shadow", L"gs_bg_tovu_invite_comment", L"gs_star1", L"gs_star2",
          L"gs_sliderbar_thumb", L"gs_sliderbar_empty", L"gs_sliderbar_pos", L"gs_icon_wechat", L"gs_btn_web",
          L"gs_btn_customer", L"gs_btn_update", L"gs_btn_sign", L"gs_btn_tovu_close", L"gs_tooltip_bubble",
          L"gs_tooltip_pointer", L"bkg_toast_corners"}) {
        SCOPED_TRACE(name);
        const SOUI::SSkinObjBase* skin = UiDef().GetSkinPool().GetSkin(name);
        ASSERT_NE(skin, nullptr);
        SStringW type, res;
        // The skin's source has the form "type:name"; the two halves are what HasResource asks
        // for, so a skin whose picture was renamed or removed fails here.
        ASSERT_TRUE(SOUI::SplitResName(skin->GetSrc(), &type, &res));
        EXPECT_TRUE(m_kit.App().HasResource(type, res));
    }
    const struct {
        const wchar_t* cls;
        const wchar_t* color;
    } kTextClasses[] = {{L"ft-wryh-13--ct-333333", L"#333333"}, {L"ft-wryh-13--ct-1779E2", L"#1779E2"},
                        {L"ft-wryh-13--ct-08AF62", L"#08AF62"}, {L"ft-wryh-13--ct-F73838", L"#F73838"},
                        {L"ft-wryh-13--ct-017FFF", L"#017FFF"}};
    for (const auto& c : kTextClasses) {
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(StyleAttr(c.cls, "colorText"), c.color);
    }
    // Only there to receive the values: the two checks ask whether the names exist, not which
    // colours they have.
    COLORREF color = 0;
    EXPECT_TRUE(UiDef().GetNamedColor().Get(L"border", &color));
    EXPECT_TRUE(UiDef().GetNamedColor().Get(L"font_nm", &color));
    // The default theme's classes, not another theme's.
    EXPECT_EQ(StyleAttr(L"gts_mask_bkgnd", "colorBkgnd"), L"#33333388");
    EXPECT_TRUE(UiDef().GetStylePool().HasStyle(L"gts_md_btn_sign"));

    SOUI::ReleaseGlobalUiResources(record);
}

TEST_F(GlobalUiResourcesTest, ReleaseTakesTheFourProvidersOutOfTheApplication) {
    // Counts are compared with this start value because the kit has already registered a provider
    // of its own.
    const int before = m_kit.App().GetResProviderCount();
    GlobalUiResources record;
    SOUI::LoadGlobalUiResources(record, nullptr, L"default");
    EXPECT_EQ(m_kit.App().GetResProviderCount(), before + 4);
    // Taken before the release, which sets the record's loaders to null. Afterwards the pointers
    // serve only to ask whether the application still lists them.
    const std::vector<const SOUI::IResProvider*> providers = {
        record.skins->GetProvider(), record.styles->GetProvider(), record.colors->GetProvider(),
        record.themeStyles->GetProvider()};

    SOUI::ReleaseGlobalUiResources(record);
    EXPECT_EQ(m_kit.App().GetResProviderCount(), before);
    for (const auto* provider : providers) EXPECT_FALSE(m_kit.App().HasResProvider(provider));
    EXPECT_EQ(record.skins, nullptr);
    EXPECT_EQ(record.themeStyles, nullptr);
    // What was loaded stays in the pools.
    EXPECT_TRUE(UiDef().GetSkinPool().HasSkin(L"gs_bg_border_shadow"));
}

TEST_F(GlobalUiResourcesTest, EachKindTakesOnlyItsOwnDocumentElement) {
    // Every loader reads every document; only the element of its kind goes in.
    const char* const kDocs[] = {"k_style", "k_skin", "k_color", "k_string", "k_theme"};
    m_kit.AddXml("uidefglobal", "k_style", R"(<style><class name="k_style" colorText="#010203"/></style>)");
    m_kit.AddXml("uidefglobal", "k_skin", R"(<skin><imglist name="k_skin" src="img:none"/></skin>)");
    m_kit.AddXml("uidefglobal", "k_color", R"(<color k_color="#0A0B0CFF"/>)");
    m_kit.AddXml("uidefglobal", "k_string", R"(<string k_string="text"/>)");
    m_kit.AddXml("uidefglobal", "k_theme", R"(<themeStyle>
        <style theme="panda"><class name="k_panda"/></style>
        <style theme="default"><class name="k_theme"/></style></themeStyle>)");
    // Five kinds each read all five documents, 25 loads in all, so every pairing of a loader with
    // a foreign element is covered.
    const int kKinds[] = {SSouiResourceLoader::kStyles, SSouiResourceLoader::kThemeStyles, SSouiResourceLoader::kSkins,
                          SSouiResourceLoader::kColors, SSouiResourceLoader::kStrings};
    for (int kind : kKinds) {
        SCOPED_TRACE(kind);
        // Without this, entries from the previous kind's round would still be in the pools, and
        // the checks for absent names would fail.
        UiDef().Clear();
        SSouiResourceLoader loader(kind);
        // Load succeeds even when the document holds nothing of the loader's kind. The type is
        // asked for in upper case although the documents were added in lower case, so the lookup
        // has to ignore case.
        for (const char* doc : kDocs) EXPECT_TRUE(loader.Load(nullptr, SStringW(L"UIDEFGLOBAL:") + win32::DecodeUtf8(doc)));
        COLORREF color = 0;
        SStringW text;
        // Comparing with the kind checks both directions at once: the name must be there in its
        // own round and absent in the other four.
        EXPECT_EQ(UiDef().GetStylePool().HasStyle(L"k_style"), kind == SSouiResourceLoader::kStyles);
        EXPECT_EQ(UiDef().GetSkinPool().HasSkin(L"k_skin"), kind == SSouiResourceLoader::kSkins);
        EXPECT_EQ(UiDef().GetNamedColor().Get(L"k_color", &color), kind == SSouiResourceLoader::kColors);
        EXPECT_EQ(UiDef().GetNamedString().Get(L"k_string", &text), kind == SSouiResourceLoader::kStrings);
        EXPECT_EQ(UiDef().GetStylePool().HasStyle(L"k_theme"), kind == SSouiResourceLoader::kThemeStyles);
        // Holds in every round, the theme loader's included: from k_theme it takes the class of
        // the default theme and leaves panda's out.
        EXPECT_FALSE(UiDef().GetStylePool().HasStyle(L"k_panda"));
    }
}

TEST_F(GlobalUiResourcesTest, BadNamesAndMissingDocumentsLoadNothing) {
    const int providersBefore = m_kit.App().GetResProviderCount();
    SSouiResourceLoader loader(SSouiResourceLoader::kSkins);
    // Among these are a name without a type, one with a part too many, and a well-formed one whose
    // document does not exist.
    for (const wchar_t* name : {L"global_skin", L"UIDEFGLOBAL:global_skin:x", L"UIDEFGLOBAL:missing", L":", L""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(loader.Load(nullptr, name));
        EXPECT_EQ(UiDef().GetSkinPool().GetCount(), 0);
    }
    // One provider per loader, however often it loads.
    EXPECT_EQ(m_kit.App().GetResProviderCount(), providersBefore + 1);
}

TEST(SSouiResourceLoaderTest, WithoutAnApplicationNothingLoads) {
    // No kit is made here, hence the plain TEST. The loader must fail quietly and end up with no
    // provider.
    SSouiResourceLoader loader(SSouiResourceLoader::kSkins);
    EXPECT_FALSE(loader.Load(nullptr, L"UIDEFGLOBAL:global_skin"));
    EXPECT_EQ(loader.GetProvider(), nullptr);
}
