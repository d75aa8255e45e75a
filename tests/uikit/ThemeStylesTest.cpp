/*
 * Checks how style classes are picked from a themeStyle element by theme and where they end up: in
 * a pool passed in, in the application's UI definition, or in a window's own pool. The cases parse
 * small XML documents, load them and read the pools back through Classes, which turns the classes
 * found into comparable text. Tests that touch application-wide pools create a KitTestApp first,
 * because those pools are reached through it.
 */
#include "ThemeStyles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestApp.h"
#include "Utf.h"

namespace {

// The "colorBkgnd" of each class, "name=value" in name order.
std::vector<std::string> Classes(const SOUI::SStylePool& pool, const std::vector<std::wstring>& names) {
    // A name the pool doesn't hold adds no entry, so asking for a, b and p and getting just "a=#1"
    // also proves that b and p are absent. The order follows the names passed in, not the pool.
    std::vector<std::string> out;
    for (const auto& name : names) {
        const pugi::xml_node cls = pool.GetStyle(SOUI::SStringW(name));
        if (cls) out.push_back(win32::EncodeUtf8(name) + "=" + cls.attribute("colorBkgnd").value());
    }
    return out;
}

}  // namespace

// The XML in the later tests is written for this name; with another current theme their "default"
// styles would not be picked.
TEST(ThemeStylesTest, CurrentThemeIsDefault) { EXPECT_EQ(SOUI::GetCurrentThemeName(), L"default"); }

// Colours tell apart classes of the same name. In "second default ignored" the wanted "a=#1" shows
// that the later style neither replaces a with #9 nor adds b.
TEST(ThemeStylesTest, OnlyTheFirstStyleOfTheCurrentThemeIsTaken) {
    const struct {
        const char* what;
        const char* xml;
        std::vector<std::string> want;
    } kCases[] = {
        {"default and panda",
         R"(<themeStyle><style theme="default"><class name="a" colorBkgnd="#1"/></style>
                        <style theme="panda"><class name="a" colorBkgnd="#2"/><class name="p" colorBkgnd="#3"/></style>
            </themeStyle>)",
         {"a=#1"}},
        {"panda first",
         R"(<themeStyle><style theme="panda"><class name="p" colorBkgnd="#3"/></style>
                        <style theme="default"><class name="a" colorBkgnd="#1"/></style></themeStyle>)",
         {"a=#1"}},
        {"second default ignored",
         R"(<themeStyle><style theme="default"><class name="a" colorBkgnd="#1"/></style>
                        <style theme="default"><class name="a" colorBkgnd="#9"/><class name="b" colorBkgnd="#8"/></style>
            </themeStyle>)",
         {"a=#1"}},
        {"missing theme counts as empty",
         R"(<themeStyle><style><class name="b" colorBkgnd="#8"/></style>
                        <style theme="default"><class name="a" colorBkgnd="#1"/></style></themeStyle>)",
         {"a=#1"}},
        {"theme compared with case",
         R"(<themeStyle><style theme="Default"><class name="a" colorBkgnd="#1"/></style></themeStyle>)", {}},
        {"other elements are not styles",
         R"(<themeStyle><class theme="default" name="a" colorBkgnd="#1"/>
                        <style theme="default"><class name="b" colorBkgnd="#8"/></style></themeStyle>)",
         {"b=#8"}},
        {"no style of the theme", R"(<themeStyle><style theme="dark"><class name="a"/></style></themeStyle>)", {}},
        {"empty element", "<themeStyle/>", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        // A fresh pool per row, so classes of one case can't satisfy the next.
        SOUI::SStylePool pool;
        SOUI::LoadThemeStyles(doc.child("themeStyle"), &pool);
        EXPECT_EQ(Classes(pool, {L"a", L"b", L"p"}), c.want);
        // The count catches loaded classes whose names the list above doesn't ask for.
        EXPECT_EQ(pool.GetCount(), static_cast<int>(c.want.size()));
    }
}

TEST(ThemeStylesTest, WithoutAPoolTheClassesGoToTheUiDefinition) {
    uikit_testing::KitTestApp kit;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<themeStyle><style theme="default"><class name="g" colorBkgnd="#5"/></style>
                                   </themeStyle>)"));
    // One matching style with one class gives 1. The null pool sends that class to the
    // application's UI definition, which is read back next.
    EXPECT_EQ(SOUI::LoadThemeStyles(doc.child("themeStyle"), nullptr), 1);
    EXPECT_EQ(Classes(kit.App().GetUiDef().GetStylePool(), {L"g"}), std::vector<std::string>{"g=#5"});
}

TEST(ThemeStylesTest, WindowStylesAreReplacedAndPushedOnlyWhenNotEmpty) {
    uikit_testing::KitTestApp kit;
    SOUI::SStylePoolMgr& mgr = kit.App().GetStylePoolMgr();
    pugi::xml_document first, second, none;
    ASSERT_TRUE(first.load_string(R"(<SOUI><themeStyle><style theme="default"><class name="a" colorBkgnd="#1"/>
                                     <class name="b" colorBkgnd="#2"/></style></themeStyle></SOUI>)"));
    ASSERT_TRUE(second.load_string(R"(<SOUI><themeStyle><style theme="default"><class name="c" colorBkgnd="#3"/>
                                      </style></themeStyle></SOUI>)"));
    ASSERT_TRUE(none.load_string("<SOUI/>"));

    SOUI::SStylePool pool;
    SOUI::InitWindowThemeStyles(first.document_element(), pool);
    EXPECT_EQ(Classes(pool, {L"a", L"b", L"c"}), (std::vector<std::string>{"a=#1", "b=#2"}));
    EXPECT_EQ(mgr.GetCount(), 1);

    // The same pool is filled again: a and b must be gone, and the manager's count must stay 1, so
    // the pool isn't pushed twice.
    SOUI::InitWindowThemeStyles(second.document_element(), pool);
    EXPECT_EQ(Classes(pool, {L"a", L"b", L"c"}), std::vector<std::string>{"c=#3"});
    EXPECT_EQ(mgr.GetCount(), 1);

    // A root without a themeStyle empties the pool and also takes it out of the manager.
    SOUI::InitWindowThemeStyles(none.document_element(), pool);
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_FALSE(mgr.HasStylePool(&pool));

    SOUI::ReleaseWindowThemeStyles(pool);  // harmless when not pushed
    EXPECT_EQ(mgr.GetCount(), 0);
}
