/*
 * Tests the application object that ties the UI kit together: its process-wide instance, the
 * factories that create windows by tag, the per-tag default attributes, the resource providers,
 * the translations and the default length unit. Most tests build a KitTestApp, register or write
 * what they need, and then ask the application for the result. The order matters, since a class
 * must be registered and the defaults loaded before a window that uses them is created.
 */
#include "SApplication.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SButton.h"
#include "SImageButton.h"
#include "SResProviderPE.h"
#include "SStatic.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// A widget registered by the tests, under "probe" with the base tag "imgbtn".
class SProbe : public SImageButton {
    SOUI_CLASS_NAME(SProbe, SImageButton, L"Probe")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override {
        // Recorded before the base class handles it, so the log also holds attributes that the
        // base might refuse, in the order they arrive.
        seen.push_back((name + L"=" + value).str());
        return SImageButton::SetAttribute(name, value, bLoading);
    }
    std::vector<std::wstring> seen;
};

// Its tag differs from SProbe's by case alone, which makes the two collide once the tag is
// lowered.
class SOtherProbe : public SWindow {
    SOUI_CLASS_NAME(SOtherProbe, SWindow, L"probe")
};

}  // namespace

TEST(SApplicationTest, InstanceIsProcessWideWhileItLives) {
    EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
    {
        SApplication app;
        EXPECT_EQ(SApplication::getSingletonPtr(), &app);
        // The reset clears the pointer while the object is still alive, so the destructor that
        // follows runs with no instance registered and must leave it null.
        SApplication::ResetSingletonForTests();
        EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
    }
    EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
}

TEST(SApplicationTest, FactoriesAreKeyedByLowerCaseTagAndKindAndTheFirstStays) {
    KitTestApp kit;
    SApplication& app = kit.app();
    EXPECT_TRUE(app.RegisterWindowClass<SProbe>());
    // The later class is turned away instead of replacing the first, and the loop below confirms
    // that the tag still makes an SProbe.
    EXPECT_FALSE(app.RegisterWindowClass<SOtherProbe>());  // same key "probe"
    EXPECT_TRUE(app.HasFactory(SObjectInfo(L"PROBE", kObjWindow)));
    EXPECT_FALSE(app.HasFactory(SObjectInfo(L"probe", kObjSkin)));

    const wchar_t* spellings[] = {L"probe", L"Probe", L"PROBE"};
    for (const wchar_t* tag : spellings) {
        SCOPED_TRACE(tag);
        // The caller owns the new window, so it goes straight into a unique_ptr.
        std::unique_ptr<SWindow> w(app.CreateWindowByName(tag));
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->GetObjectClass(), L"Probe");  // the class name keeps its case
        EXPECT_NE(sobj_cast<SProbe>(w.get()), nullptr);
    }
    EXPECT_EQ(app.CreateWindowByName(L"nosuchwidget"), nullptr);
    EXPECT_EQ(app.CreateWindowByName(L"imglist"), nullptr);  // a skin tag is no window
    // Reports the tag one step up the chain, which is where the inherited default attributes come
    // from.
    EXPECT_EQ(app.BaseClassName(SObjectInfo(L"probe", kObjWindow)), SStringW(L"imgbtn"));
}

TEST(SApplicationTest, ClassTestIsExactAndFollowsTheBaseChain) {
    KitTestApp kit;
    kit.app().RegisterWindowClass<SProbe>();
    std::unique_ptr<SWindow> w(kit.app().CreateWindowByName(L"probe"));
    // Unlike the factory lookup, this comparison minds case: Probe matches but probe does not. The
    // names that match follow the chain Probe, imgbtn, button, window; text is a sibling outside
    // it.
    const struct {
        const wchar_t* name;
        bool is;
    } kCases[] = {{L"Probe", true},  {L"imgbtn", true}, {L"button", true}, {L"window", true},
                  {L"probe", false}, {L"IMGBTN", false}, {L"Window", false}, {L"text", false}, {L"", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->IsClass(c.name), c.is);
    }
}

TEST(SApplicationTest, ObjattrDefaultsComeDownTheBaseTagsOwnLast) {
    KitTestApp kit;
    SApplication& app = kit.app();
    app.RegisterWindowClass<SProbe>();
    pugi::xml_document doc;
    // The tip is set for window and button, and data for window and imgbtn, so the result shows
    // which level wins.
    ASSERT_TRUE(doc.load_string(
        "<uidef><objattr>"
        "<window tip='from window' data='1'/>"
        "<button tip='from button' focusable='0'/>"
        "<imgbtn data='3'/>"
        "<probe skin='probe_skin'/>"
        "</objattr></uidef>"));
    ASSERT_TRUE(app.GetUiDef().Init(doc.document_element()));

    std::unique_ptr<SWindow> w(app.CreateWindowByName(L"probe"));
    auto* probe = static_cast<SProbe*>(w.get());
    // All values are applied from the most basic tag to the window's own, overridden ones
    // included. So data is set to 1 and then to 3, and the last one stays.
    EXPECT_EQ(probe->seen, (std::vector<std::wstring>{L"tip=from window", L"data=1", L"tip=from button", L"focusable=0",
                                                       L"data=3", L"skin=probe_skin"}));
    EXPECT_EQ(probe->GetToolTipText(), SStringW(L"from button"));
    EXPECT_EQ(probe->GetUserData(), 3u);
    EXPECT_FALSE(probe->IsFocusable());
    // A plain window only takes the window defaults.
    std::unique_ptr<SWindow> text(app.CreateWindowByName(L"text"));
    // The button tip must not reach a window that does not derive from button.
    EXPECT_EQ(text->GetToolTipText(), SStringW(L"from window"));
}

TEST(SApplicationTest, ResourcesAreFoundByTypeWithoutCaseNewestProviderFirst) {
    KitTestApp kit;
    kit.WriteRes("Layout", "Dlg_Main.xml", "<SOUI name='first'/>");
    kit.WriteRes("img", "logo.png", "PNGBYTES");
    SApplication& app = kit.app();

    // Type and name ignore case, and the name may be given with or without its extension. The type
    // must match as a whole, so "layouts" and an empty type find nothing.
    const struct {
        const wchar_t* type;
        const wchar_t* name;
        bool found;
    } kCases[] = {{L"LAYOUT", L"dlg_main", true}, {L"layout", L"DLG_MAIN", true}, {L"Layout", L"Dlg_Main.xml", true},
                  {L"layouts", L"dlg_main", false}, {L"img", L"logo", true},       {L"img", L"dlg_main", false},
                  {L"", L"logo", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.type) + L":" + c.name);
        EXPECT_EQ(app.HasResource(c.type, c.name), c.found);
    }
    std::string bytes;
    ASSERT_TRUE(app.GetRawBuffer(L"IMG", L"logo", &bytes));
    EXPECT_EQ(bytes, "PNGBYTES");

    pugi::xml_document doc;
    EXPECT_TRUE(app.LoadXmlDocument(doc, L"layout:DLG_MAIN"));
    EXPECT_STREQ(doc.document_element().attribute("name").value(), "first");
    // An identifier needs exactly one type and one name around a colon; one or three pieces are
    // refused without a search by name alone.
    EXPECT_FALSE(app.LoadXmlDocument(doc, L"dlg_main"));          // no type
    EXPECT_FALSE(app.LoadXmlDocument(doc, L"a:b:c"));             // three pieces
    // The resource exists, so this failure comes from parsing its content and not from the lookup.
    EXPECT_FALSE(app.LoadXmlDocument(doc, L"img:logo"));          // not XML
    EXPECT_FALSE(app.LoadXmlDocument(doc, L"layout:missing"));

    // A newer provider answers first; removing it brings the older one back.
    testing_support::TempDir other;
    // Same type and name as the older resource, so the name attribute tells which provider
    // answered.
    other.WriteFile("layout/dlg_main.xml", "<SOUI name='second'/>");
    auto newer = std::make_shared<SResProviderFiles>();
    ASSERT_TRUE(newer->Init(other.Wide()));
    app.AddResProvider(newer);
    ASSERT_TRUE(app.LoadXmlDocument(doc, L"LAYOUT:dlg_main"));
    EXPECT_STREQ(doc.document_element().attribute("name").value(), "second");
    EXPECT_TRUE(app.RemoveResProvider(newer.get()));
    // The provider is already gone, and a second removal reports that instead of taking out
    // another one.
    EXPECT_FALSE(app.RemoveResProvider(newer.get()));
    ASSERT_TRUE(app.LoadXmlDocument(doc, L"LAYOUT:dlg_main"));
    EXPECT_STREQ(doc.document_element().attribute("name").value(), "first");
}

TEST(SApplicationTest, FolderProviderRefusesAFileWhereTheFolderShouldBe) {
    testing_support::TempDir dir;
    const auto file = dir.WriteFile("notafolder", "x");
    SResProviderFiles files;
    EXPECT_FALSE(files.Init(SStringW(file.wstring())));
    // After a failed Init the provider can still be asked and answers that it has nothing.
    EXPECT_FALSE(files.HasResource(L"layout", L"x"));
}

TEST(SApplicationTest, EmbeddedResourcesAreServedByTypeWithoutCase) {
    SResProviderPE pe;
    EXPECT_TRUE(pe.Init());
    std::string bytes;
    ASSERT_TRUE(pe.GetRawBuffer(L"KITTEST", L"embedded_probe", &bytes));
    EXPECT_NE(bytes.find("<probe kind=\"embedded\">"), std::string::npos);
    EXPECT_TRUE(pe.HasResource(L"kittest", L"EMBEDDED_PROBE"));
    // The name without its extension must match in full; the beginning of a name is not enough.
    EXPECT_FALSE(pe.HasResource(L"kittest", L"embedded"));
    EXPECT_FALSE(pe.HasResource(L"layout", L"embedded_probe"));
    const auto paths = SResProviderPE::ListEmbedded();
    EXPECT_NE(std::find(paths.begin(), paths.end(), SStringW(L"kittest/Embedded_Probe.xml")), paths.end());
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST(SApplicationTest, TranslatorIsIdentityUntilALanguageTableIsInstalled) {
    KitTestApp kit;
    SApplication& app = kit.app();
    EXPECT_EQ(app.tr(L"确定", L"text"), SStringW(L"确定"));
    kit.WriteRes("lang", "en.xml",
                 "<language name='en'>"
                 "<item src='取消' dst='Cancel'/>"
                 "<context name='text'><item src='确定' dst='OK'/></context>"
                 "<context name='dlg'><item src='确定' dst='Confirm'/></context>"
                 "</language>");
    EXPECT_FALSE(app.LoadLanguage(L"lang:missing"));
    // A failed load must not count as a language, so texts would still pass through unchanged.
    EXPECT_FALSE(app.HasLanguage());
    ASSERT_TRUE(app.LoadLanguage(L"LANG:en"));
    // The entry of the given context comes first, then the entries outside any context, then the
    // text itself. So 取消 in "text" falls back to Cancel, while 确定 in "other" stays as it is,
    // because it has entries in named contexts alone.
    const struct {
        const wchar_t* text;
        const wchar_t* ctx;
        const wchar_t* want;
    } kCases[] = {{L"确定", L"text", L"OK"},       {L"确定", L"dlg", L"Confirm"}, {L"确定", L"other", L"确定"},
                  {L"取消", L"text", L"Cancel"},   {L"取消", L"", L"Cancel"},     {L"未知", L"text", L"未知"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app.tr(c.text, c.ctx), SStringW(c.want));
    }
    app.ClearLanguage();
    EXPECT_EQ(app.tr(L"确定", L"text"), SStringW(L"确定"));
}

TEST(SApplicationTest, DefaultUnitIsDpAndDecidesBareNumbers) {
    KitTestApp kit;
    EXPECT_EQ(kit.app().GetDefaultUnit(), SLayoutSize::dp);
    SLayoutSize s;
    ASSERT_TRUE(s.Parse(L"10"));
    // 10 dp at a scale of 150 percent is 15 pixels. After the switch to px the same "10" is parsed
    // again and stays 10 at any scale.
    EXPECT_EQ(s.toPixelSize(150), 15);
    EXPECT_TRUE(kit.app().SetDefaultUnit(L"px"));
    ASSERT_TRUE(s.Parse(L"10"));
    EXPECT_EQ(s.toPixelSize(150), 10);
    // An unknown unit is refused and leaves the px set before, not the initial dp.
    EXPECT_FALSE(kit.app().SetDefaultUnit(L"em"));
    EXPECT_EQ(kit.app().GetDefaultUnit(), SLayoutSize::px);
}
