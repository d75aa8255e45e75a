/*
 * Exercises the base widget and several stock ones: attributes, building trees from XML, lookup by
 * name or id, state bits, translation, scaling and includes. Most tests create a KitTestApp, build
 * a tree under a bare root with TreeFromXml, then find widgets by name and check them. The
 * application comes first because widget classes, styles, languages, resources and the log are
 * reached through it. Scale and language changes are sent as messages to the root and must travel
 * down the tree, which SScaleProbe counts.
 */
#include "SWindow.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SButton.h"
#include "SCheckBox.h"
#include "SProgress.h"
#include "SRadioBox.h"
#include "SStatic.h"
#include "STabCtrl.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// A tree built from XML under a root window, as a layout would make it.
std::unique_ptr<SWindow> TreeFromXml(const wchar_t* xml) {
    auto root = std::make_unique<SWindow>();
    // A parse failure is reported here without stopping the test, so callers still get a root,
    // perhaps without the children they look for.
    EXPECT_TRUE(root->CreateChildrenFromXml(xml));
    return root;
}

// Records the scale and language messages a widget receives.
class SScaleProbe : public SWindow {
    // The third argument is the tag that XML uses for this class once it has been registered with
    // the application.
    SOUI_CLASS_NAME(SScaleProbe, SWindow, L"scaleprobe")
public:
    int scaleMessages = 0;
    int languageMessages = 0;

protected:
    void OnScaleChanged(int scale) override {
        // Counts first and then hands over to the base class, so that the probe otherwise behaves
        // like a plain SWindow.
        ++scaleMessages;
        SWindow::OnScaleChanged(scale);
    }
    void OnLanguageChanged() override {
        ++languageMessages;
        SWindow::OnLanguageChanged();
    }
};

}  // namespace

TEST(SWindowTest, AttributesAnswerOkFailOrUnknownWithoutRegardToCase) {
    KitTestApp kit;
    SWindow w;
    // S_OK means the value was taken, E_FAIL that a known attribute got a bad value, and S_FALSE
    // that the attribute is unknown. All cases run on the same widget in this order, so the checks
    // after the loop see what accumulated.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT want;
    } kCases[] = {
        {L"name", L"btn_ok", S_OK},        {L"ID", L"12", S_OK},             {L"id", L"twelve", E_FAIL},
        {L"Pos", L"10,10,-10,-10", S_OK},  {L"pos", L"{10,10", E_FAIL},      {L"pos", L"1,2,3", E_FAIL},
        {L"size", L"10,20", S_OK},         {L"size", L"10", E_FAIL},         {L"width", L"-2", S_OK},
        {L"height", L"-3", E_FAIL},        {L"weight", L"2", S_OK},          {L"weight", L"-1", E_FAIL},
        {L"layout", L"vbox", S_OK},        {L"layout", L"grid", E_FAIL},     {L"gravity", L"center", S_OK},
        {L"padding", L"1,2,3,4", S_OK},    {L"padding", L"1,2,3", E_FAIL},   {L"colorText", L"#FF0000FF", S_OK},
        {L"colorBkgnd", L"red", E_FAIL},   {L"VISIBLE", L"0", S_OK},         {L"enable", L"false", S_OK},
        {L"font", L"face:x,size:14", S_OK}, {L"font", L"size:big", E_FAIL},  {L"class", L"no_such_class", E_FAIL},
        {L"noSuchAttribute", L"1", S_FALSE}, {L"text", L"hello", S_OK},      {L"tip", L"a tip", S_OK},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.name) + L"=" + c.value);
        EXPECT_EQ(w.SetAttribute(c.name, c.value), c.want);
    }
    EXPECT_EQ(w.GetName(), SStringW(L"btn_ok"));
    EXPECT_EQ(w.GetID(), 12);  // the bad value left it
    EXPECT_FALSE(w.IsVisible());
    EXPECT_TRUE(w.IsDisabled());
    // Set by "face:x,size:14"; the later "size:big" failed and left it alone.
    EXPECT_EQ(w.GetFontPx(), 14);
    SStringW kept;
    // An unknown attribute is not lost: its text is stored and can be read back, again without
    // regard to case.
    EXPECT_TRUE(w.GetAttribute(L"NOSUCHATTRIBUTE", &kept));
    EXPECT_EQ(kept, SStringW(L"1"));
    EXPECT_TRUE(kit.LogContains(L"\"{10,10\""));  // a rejected prefix is logged
}

TEST(SWindowTest, BooleansAreFalseOnlyForZeroAndFalse) {
    const struct {
        const wchar_t* value;
        bool want;
    } kCases[] = {{L"0", false}, {L"false", false}, {L"FALSE", false}, {L"1", true}, {L"yes", true}, {L"", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SWindow::ParseBool(c.value), c.want);
    }
}

TEST(SWindowTest, ChildrenComeFromXmlInOrderSkippingUnknownTagsAndTemplates) {
    KitTestApp kit;
    auto root = TreeFromXml(
        L"<text name='a' text='A'/>"
        L"<nosuchwidget name='b'/>"
        L"<template><button name='c'/></template>"
        L"<window name='d'><button name='e' id='1'/><check name='f'/></window>"
        L"<Text name='g'>inner text</Text>");
    // Five elements are written at the top level, but the unknown tag and the template make no
    // widget, which leaves a, d and g.
    ASSERT_EQ(root->GetChildrenCount(), 3);
    // Child indexes start at 1, so with three children both 0 and 4 give null.
    EXPECT_EQ(root->GetChild(0), nullptr);
    EXPECT_EQ(root->GetChild(1)->GetName(), SStringW(L"a"));
    EXPECT_EQ(root->GetChild(2)->GetName(), SStringW(L"d"));
    EXPECT_EQ(root->GetChild(3)->GetName(), SStringW(L"g"));
    EXPECT_EQ(root->GetChild(4), nullptr);
    // The element's content becomes its text when no text attribute is given, and the tag matches
    // even when written as Text.
    EXPECT_EQ(root->GetChild(3)->GetWindowText(), SStringW(L"inner text"));
    EXPECT_EQ(root->GetChild(1)->GetWindow(GSW_NEXTSIBLING), root->GetChild(2));
    EXPECT_EQ(root->GetChild(2)->GetWindow(GSW_PREVSIBLING), root->GetChild(1));
    EXPECT_EQ(root->GetChild(1)->GetWindow(GSW_PREVSIBLING), nullptr);
    EXPECT_EQ(root->GetChild(2)->GetChild(1)->GetParent(), root->GetChild(2));
    // The button inside the template was never created, so no search can find it.
    EXPECT_EQ(root->FindChildByName(L"c"), nullptr);
    // The second argument limits the depth: 1 covers direct children, and e sits one level lower,
    // inside d.
    EXPECT_EQ(root->FindChildByName(L"e", 1), nullptr);
    EXPECT_NE(root->FindChildByName(L"e", 2), nullptr);
    EXPECT_EQ(root->FindChildByID(1), root->FindChildByName(L"e"));
    // The element is never closed, so the XML does not parse and the call reports failure.
    EXPECT_FALSE(root->CreateChildrenFromXml(L"<text name='broken'"));
}

TEST(SWindowTest, ClassCheckedLookUpMissesWrongClassesAndLogsTheKitLine) {
    KitTestApp kit;
    auto root = TreeFromXml(L"<window><button name='btnOk'/><text name='txt'/></window>");
    EXPECT_NE(root->FindChildByName2<SButton>(L"btnOk"), nullptr);
    // A base class matches too: asking for SWindow finds the text widget.
    EXPECT_NE(root->FindChildByName2<SWindow>(L"txt"), nullptr);
    // Successful lookups log nothing, so the two lines counted below come from the two misses
    // alone.
    EXPECT_TRUE(kit.log.empty());
    // A widget named txt exists but is no button; this counts as a miss and logs the same wording
    // as a name that is absent.
    EXPECT_EQ(root->FindChildByName2<SButton>(L"txt"), nullptr);
    EXPECT_EQ(root->FindChildByName2<SCheckBox>(L"missing"), nullptr);
    ASSERT_EQ(kit.log.size(), 2u);
    EXPECT_EQ(kit.log[0],
              L"FindChildByName2 Failed, no window of class [button] with name of [txt] was found within [-1] levels");
    EXPECT_EQ(kit.log[1],
              L"FindChildByName2 Failed, no window of class [check] with name of [missing] was found within [-1] levels");
}

TEST(SWindowTest, StyleClassesApplyBeforeTheElementsOwnAttributes) {
    KitTestApp kit;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<uidef><style><class name='cls_a' tip='from class' text='class text'/></style></uidef>"));
    kit.app().GetUiDef().Init(doc.document_element());
    // The class attribute is written last, yet the element's own text wins, so the order in the
    // XML does not decide. The tip, which the element does not set itself, comes from the class.
    auto root = TreeFromXml(L"<text name='t' text='own text' class='cls_a'/>");
    SWindow* t = root->FindChildByName(L"t");
    EXPECT_EQ(t->GetWindowText(), SStringW(L"own text"));
    EXPECT_EQ(t->GetToolTipText(), SStringW(L"from class"));
    // Set at run time, the class applies its attributes at once and overwrites the text the
    // element had.
    EXPECT_EQ(t->SetAttribute(L"class", L"cls_a"), S_OK);  // later: the class wins
    EXPECT_EQ(t->GetWindowText(), SStringW(L"class text"));
}

TEST(SWindowTest, StateBitsAndTheirEvent) {
    KitTestApp kit;
    SWindow w;
    // Pairs of old and new state, one for each event.
    std::vector<std::pair<DWORD, DWORD>> changes;
    w.SubscribeEvent(EVT_STATECHANGED, FunctorSlot([&](EventArgs* e) {
                         auto* s = static_cast<EventSwndStateChanged*>(e);
                         changes.emplace_back(s->dwOldState, s->dwNewState);
                         return false;
                     }));
    // Pins the numeric values of the bits, which the expected pairs below rely on.
    EXPECT_EQ(WndState_Hover, 1u);
    EXPECT_EQ(WndState_PushDown, 2u);
    EXPECT_EQ(WndState_Check, 4u);
    EXPECT_EQ(WndState_Disable, 8u);
    w.ModifyState(WndState_Hover, 0);
    w.ModifyState(WndState_Hover, 0);  // no change, no event
    w.SetCheck(TRUE);
    w.EnableWindow(FALSE);  // disabling drops hover and pushdown
    EXPECT_TRUE(w.IsChecked());
    EXPECT_EQ(w.GetState(), WndState_Check | WndState_Disable);
    // Four calls give three events: hover takes 0 to 1, check adds 4 to make 5, and disabling
    // removes hover and adds 8 to make 12. Disabling reports its two bit changes as one event.
    EXPECT_EQ(changes, (std::vector<std::pair<DWORD, DWORD>>{{0, 1}, {1, 5}, {5, 12}}));
    // Returns the previous value, which is 0 at first.
    EXPECT_EQ(w.SetUserData(7), 0u);
    EXPECT_EQ(w.GetUserData(), 7u);
}

TEST(SWindowTest, VisibilityAndEnableLookAtAncestorsOnRequest) {
    KitTestApp kit;
    auto root = TreeFromXml(L"<window name='p' visible='0' enable='0'><text name='c'/></window>");
    SWindow* c = root->FindChildByName(L"c");
    // Without the argument a widget answers from its own flags alone; with TRUE the hidden and
    // disabled parent counts as well.
    EXPECT_TRUE(c->IsVisible());
    EXPECT_FALSE(c->IsVisible(TRUE));
    EXPECT_FALSE(c->IsDisabled());
    EXPECT_TRUE(c->IsDisabled(TRUE));
}

TEST(SWindowTest, TextsGoThroughTheTranslatorAndFollowALanguageChange) {
    KitTestApp kit;
    auto root = TreeFromXml(L"<text name='t' text='确定' tip='取消'/>");
    // The context is set on the root, not on t, so t has to pick it up from its ancestor when it
    // is translated.
    root->SetAttribute(L"trCtx", L"dlg");
    SWindow* t = root->FindChildByName(L"t");
    // With no language loaded, the source text itself is shown.
    EXPECT_EQ(t->GetWindowText(), SStringW(L"确定"));
    kit.WriteRes("lang", "en.xml",
                 "<language><context name='dlg'><item src='确定' dst='OK'/><item src='取消' dst='Cancel'/>"
                 "</context></language>");
    ASSERT_TRUE(kit.app().LoadLanguage(L"lang:en"));
    // Tells the existing widgets about the new language; t is checked after this step.
    root->SSendMessage(UM_SETLANGUAGE);
    EXPECT_EQ(t->GetWindowText(), SStringW(L"OK"));
    // TRUE asks for the source text, which is still held next to the translation.
    EXPECT_EQ(t->GetWindowText(TRUE), SStringW(L"确定"));
    EXPECT_EQ(t->GetToolTipText(), SStringW(L"Cancel"));
}

TEST(SWindowTest, ScaleAndLanguageMessagesReachEveryDescendantOnce) {
    KitTestApp kit;
    // Has to come before the tree is built, since an unregistered tag would be skipped and the
    // lookups below would return null.
    kit.app().RegisterWindowClass<SScaleProbe>();
    auto root = TreeFromXml(L"<scaleprobe name='a'><window><scaleprobe name='b'/></window></scaleprobe>"
                            L"<scaleprobe name='c'/>");
    auto* a = static_cast<SScaleProbe*>(root->FindChildByName(L"a"));
    auto* b = static_cast<SScaleProbe*>(root->FindChildByName(L"b"));
    auto* c = static_cast<SScaleProbe*>(root->FindChildByName(L"c"));
    // Building the tree may already have sent scale messages, so the check further down compares
    // with this count instead of with a fixed number.
    const int before = b->scaleMessages;
    root->SSendMessage(UM_SETSCALE, 150);
    root->SSendMessage(UM_SETLANGUAGE);
    for (SScaleProbe* p : {a, b, c}) {
        EXPECT_EQ(p->GetScale(), 150);
        EXPECT_EQ(p->languageMessages, 1);
    }
    // b lies two levels below a, behind a plain window; exactly one more message shows that it was
    // neither missed nor reached twice.
    EXPECT_EQ(b->scaleMessages, before + 1);
    EXPECT_EQ(root->GetScale(), 150);
    EXPECT_EQ(UM_SETSCALE, 2024u);
    EXPECT_EQ(UM_SETLANGUAGE, 2025u);
    // A child added later takes the parent's scale.
    auto* late = new SScaleProbe;
    // No message is sent here, so the scale of 150 must come from the insertion itself.
    a->InsertChild(late);
    EXPECT_EQ(late->GetScale(), 150);
}

TEST(SWindowTest, StockWidgetsKeepTheirValues) {
    KitTestApp kit;
    auto root = TreeFromXml(
        L"<progress name='p' min='10' max='20' value='50'/>"
        L"<radio name='r1' checked='1'/><radio name='r2'/><radio name='r3' group='other' checked='1'/>"
        L"<tabctrl name='tab' curSel='1'><page name='p0'/><page name='p1'/><page name='p2'/></tabctrl>");
    auto* p = root->FindChildByName2<SProgress>(L"p");
    // The XML asks for 50, above the maximum of 20.
    EXPECT_EQ(p->GetValue(), 20);  // clamped
    EXPECT_FALSE(p->SetValue(25));
    EXPECT_TRUE(p->SetValue(12));
    EXPECT_EQ(p->SetAttribute(L"value", L"x"), E_FAIL);

    auto* r1 = root->FindChildByName2<SRadioBox>(L"r1");
    auto* r2 = root->FindChildByName2<SRadioBox>(L"r2");
    auto* r3 = root->FindChildByName2<SRadioBox>(L"r3");
    // r1 and r2 name no group and so exclude each other, which makes checking r2 clear r1.
    r2->SetCheck(TRUE);
    EXPECT_FALSE(r1->IsChecked());
    EXPECT_TRUE(r2->IsChecked());
    EXPECT_TRUE(r3->IsChecked());  // another group

    auto* tab = root->FindChildByName2<STabCtrl>(L"tab");
    EXPECT_EQ(tab->GetItemCount(), 3);
    EXPECT_EQ(tab->GetCurSel(), 1);
    // Tab items are counted from 0, unlike GetChild; curSel 1 therefore shows p1 and hides p0.
    EXPECT_FALSE(tab->GetItem(0)->IsVisible());
    EXPECT_TRUE(tab->GetItem(1)->IsVisible());
    std::vector<int> changed;
    // The handler below captures this by reference, so the test can switch the veto on between two
    // calls.
    bool cancel = false;
    tab->SubscribeEvent(EVT_TAB_SELCHANGING, FunctorSlot([&](EventArgs* e) {
                            static_cast<EventTabSelChanging*>(e)->bCancel = cancel;
                            return true;
                        }));
    tab->SubscribeEvent(EVT_TAB_SELCHANGED, FunctorSlot([&](EventArgs* e) {
                            changed.push_back(static_cast<EventTabSelChanged*>(e)->uNewSel);
                            return true;
                        }));
    EXPECT_TRUE(tab->SetCurSel(L"p2"));
    // From here on the changing event refuses the switch, so SetCurSel answers false and page 2
    // stays selected and visible.
    cancel = true;
    EXPECT_FALSE(tab->SetCurSel(0));
    EXPECT_FALSE(tab->SetCurSel(3));
    EXPECT_EQ(tab->GetCurSel(), 2);
    EXPECT_TRUE(tab->GetItem(2)->IsVisible());
    // The initial selection from the XML came before the subscription, and the refused attempts
    // raise no changed event, so p2 is the single entry.
    EXPECT_EQ(changed, std::vector<int>{2});
}

namespace {

TEST(SWindowIncludeTest, IncludeStandsForTheChildrenOfAnotherLayoutInPlace) {
    KitTestApp kit;
    // Written before the tree is built, because the include is resolved while the children are
    // being created.
    kit.WriteRes("layout", "inner.xml",
                 "<include><text name='a'/><window name='b'><text name='c'/></window></include>");
    auto root = TreeFromXml(L"<text name='before'/><include src='layout:inner'/><text name='after'/>");
    // a and b take the place of the include itself, between before and after, and no wrapper
    // widget is added: 1 + 2 + 1 makes 4. Being nested in b, c is not counted.
    ASSERT_EQ(root->GetChildrenCount(), 4);
    EXPECT_EQ(root->GetChild(1)->GetName(), L"before");
    EXPECT_EQ(root->GetChild(2)->GetName(), L"a");
    EXPECT_EQ(root->GetChild(3)->GetName(), L"b");
    EXPECT_EQ(root->GetChild(4)->GetName(), L"after");
    EXPECT_NE(root->FindChildByName(L"c"), nullptr);
}

TEST(SWindowIncludeTest, MissingIncludedLayoutIsLoggedAndSkipped) {
    KitTestApp kit;
    auto root = TreeFromXml(L"<include src='layout:nowhere'/><text name='after'/>");
    // The failed include leaves no placeholder, so after becomes child 1.
    ASSERT_EQ(root->GetChildrenCount(), 1);
    EXPECT_EQ(root->GetChild(1)->GetName(), L"after");
    EXPECT_TRUE(kit.LogContains(L"layout:nowhere"));
}

}  // namespace
