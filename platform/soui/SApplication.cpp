/*
 * Gives the kit one process-wide place for resources, UI definitions, object creation,
 * translation, widget handles and the main loop. Resource names resolve through the registered
 * providers, and the XML and icon loaders build on that lookup. Objects are created by tag and
 * then given the default attributes of their class chain. The language table is the state guarded
 * by a mutex here; replacing it tells each host's widget tree to refresh. Hosts report their
 * destruction, which ends the main loop once the main window is gone.
 */
#include "SApplication.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

#include "SButton.h"
#include "SCaption.h"
#include "SCheckBox.h"
#include "SEdit.h"
#include "SFixedTextMeasurer.h"
#include "SHeaderCtrl.h"
#include "SHostWnd.h"
#include "SImageButton.h"
#include "SIconWnd.h"
#include "SImageWnd.h"
#include "SLink.h"
#include "SListBox.h"
#include "SListView.h"
#include "SOffscreenPresenter.h"
#include "SProgress.h"
#include "SRadioBox.h"
#include "SScrollView.h"
#include "SSliderBar.h"
#include "SSkinImgFrame.h"
#include "SSkinImgList.h"
#include "SStatic.h"
#include "SStretch.h"
#include "STabCtrl.h"
#include "STipCtrlFactory.h"
#include "SAttrNames.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// The process-wide instance: set by the constructor, cleared by the destructor.
std::atomic<SApplication*> g_app{nullptr};

}  // namespace

SApplication::SApplication(HINSTANCE hInst, LPCWSTR appName)
    : m_hInst(hInst),
      m_appName(appName),
      m_measurer(std::make_shared<SFixedTextMeasurer>()),
      m_tipFactory(std::make_shared<STipCtrlFactory>()) {
    // An application constructed later takes over the singleton from an earlier one.
    g_app.store(this);
    RegisterStockFactories();
}

SApplication::~SApplication() {
    SApplication* self = this;
    // Clears the pointer only while it still names this object, so destroying an older application
    // leaves a newer one in place. The local copy is needed because a failed exchange writes the
    // current value into it.
    g_app.compare_exchange_strong(self, nullptr);
}

SApplication* SApplication::getSingletonPtr() { return g_app.load(); }

// Requires an existing application; getSingletonPtr is the form that can answer null.
SApplication& SApplication::getSingleton() {
    SApplication* app = g_app.load();
    assert(app != nullptr);
    return *app;
}

void SApplication::ResetSingletonForTests() { g_app.store(nullptr); }

void SApplication::RegisterStockFactories() {
    RegisterWindowClass<SWindow>();
    RegisterWindowClass<SStatic>();
    RegisterWindowClass<SButton>();
    RegisterWindowClass<SImageButton>();
    RegisterWindowClass<SImageWnd>();
    RegisterWindowClass<SLink>();
    RegisterWindowClass<SCheckBox>();
    RegisterWindowClass<SRadioBox>();
    RegisterWindowClass<SProgress>();
    RegisterWindowClass<STabCtrl>();
    RegisterWindowClass<SHeaderCtrl>();
    RegisterWindowClass<STabPage>();
    RegisterWindowClass<SCaption>();
    RegisterWindowClass<SScrollView>();
    RegisterWindowClass<SStretch>();
    RegisterWindowClass<SPanel>();
    RegisterWindowClass<SSliderBar>();
    RegisterWindowClass<SIconWnd>();
    RegisterWindowClass<SRichEdit>();
    RegisterWindowClass<SEdit>();
    RegisterWindowClass<SListView>();
    RegisterWindowClass<SListBox>();
    RegisterSkinClass<SSkinImgList>();
    RegisterSkinClass<SSkinImgFrame>();
}

// --- resources ---

void SApplication::AddResProvider(std::shared_ptr<IResProvider> provider) {
    // Duplicates are recognised by address and ignored, so adding a provider again does not raise
    // its priority.
    if (provider != nullptr && !HasResProvider(provider.get())) m_providers.push_back(std::move(provider));
}

bool SApplication::RemoveResProvider(const IResProvider* provider) {
    const auto it = std::find_if(m_providers.begin(), m_providers.end(),
                                 [provider](const auto& p) { return p.get() == provider; });
    if (it == m_providers.end()) return false;
    m_providers.erase(it);
    return true;
}

bool SApplication::HasResProvider(const IResProvider* provider) const {
    return std::any_of(m_providers.begin(), m_providers.end(), [provider](const auto& p) { return p.get() == provider; });
}

bool SApplication::HasResource(const SStringW& type, const SStringW& name) const {
    return std::any_of(m_providers.rbegin(), m_providers.rend(), [&](const auto& p) { return p->HasResource(type, name); });
}

// Searches from the newest provider back: with A added before B and both holding the name, B's
// bytes are returned. This lets a later provider override single resources of an earlier one.
bool SApplication::GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const {
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
        if ((*it)->GetRawBuffer(type, name, out)) return true;
    }
    return false;
}

// Takes the name before the type, the reverse of GetRawBuffer. A missing resource leaves `doc` as
// it was, whereas a parse that fails has already replaced its content.
bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& name, const SStringW& type) const {
    std::string bytes;
    if (!GetRawBuffer(type, name, &bytes)) return false;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    return r && doc.document_element();
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const SStringW& resName) const {
    SStringW type, name;
    return SplitResName(resName, &type, &name) && LoadXmlDocument(doc, name, type);
}

// Null when the name does not split, no provider has the resource or the bytes do not decode. A
// width or height of 0 or less asks for the image's own size.
SBitmapPtr SApplication::LoadIcon(const SStringW& resName, int cx, int cy) const {
    SStringW type, name;
    std::string bytes;
    if (!SplitResName(resName, &type, &name) || !GetRawBuffer(type, name, &bytes)) return nullptr;
    SBitmapPtr icon = SBitmap::Decode(bytes);
    if (icon == nullptr || cx <= 0 || cy <= 0) return icon;
    // An image that already fits is returned as it is, which spares a resampling pass.
    if (cairo_image_surface_get_width(icon.get()) == cx && cairo_image_surface_get_height(icon.get()) == cy) return icon;
    return SBitmap::Resize(icon.get(), cx, cy);
}

// --- UI definitions ---

bool SApplication::InitUiDef(const SStringW& resName) { return m_uiDef.LoadFromResource(resName); }

pugi::xml_node SApplication::GetStyle(const SStringW& name) const {
    return m_stylePoolMgr.GetStyle(name, &m_uiDef.GetStylePool());
}

bool SApplication::GetColor(const SStringW& value, COLORREF* out) const {
    static const wchar_t kRef[] = L"@color/";
    // The prefix is 7 characters long, so "@color/red" looks up "red". An unknown name fails here
    // and is not tried as a colour literal.
    if (value.Find(kRef) == 0) return m_uiDef.GetNamedColor().Get(value.Mid(7), out);
    return SNamedColor::ParseColor(value, out);
}

// --- creation ---

void SApplication::ApplyObjDefAttr(SObject* obj, const SStringW& tag, int kind) const {
    // Base tags first, so a class's own defaults win; a cycle stops at the first repeat.
    std::vector<SStringW> chain;
    // Names are lower-cased before they are compared, so a cycle is noticed even when its tags
    // differ in case.
    SStringW cur = LowerName(tag);
    while (!cur.IsEmpty() && std::find(chain.begin(), chain.end(), cur) == chain.end()) {
        chain.push_back(cur);
        cur = LowerName(BaseClassName(SObjectInfo(cur, kind)));
    }
    // A tag c derived from b, itself derived from a, is collected as c, b, a and applied as a, b,
    // c.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const pugi::xml_node defs = m_uiDef.GetObjDefAttr().GetDefAttribute(*it);
        for (pugi::xml_attribute a : defs.attributes()) obj->SetAttribute(XmlToWide(a.name()), XmlToWide(a.value()), TRUE);
    }
}

// Null for a tag that cannot be created. The class defaults are set before the widget is returned,
// so attributes the caller sets afterwards come on top of them.
SWindow* SApplication::CreateWindowByName(const SStringW& tag) const {
    SObject* obj = CreateObject(SObjectInfo(tag, kObjWindow));
    if (obj == nullptr) return nullptr;
    // The cast is unchecked and relies on kObjWindow being used only for classes derived from
    // SWindow.
    auto* wnd = static_cast<SWindow*>(obj);
    ApplyObjDefAttr(wnd, tag, kObjWindow);
    return wnd;
}

SSkinObjBase* SApplication::CreateSkinByName(const SStringW& tag) const {
    SObject* obj = CreateObject(SObjectInfo(tag, kObjSkin));
    if (obj == nullptr) return nullptr;
    auto* skin = static_cast<SSkinObjBase*>(obj);
    ApplyObjDefAttr(skin, tag, kObjSkin);
    return skin;
}

// --- translation ---

SStringW SApplication::tr(const SStringW& text, const SStringW& ctx) const {
    // A shared lock lets several threads translate at once while keeping the table alive until the
    // lookup ends. Without a table or a match the source text itself is returned.
    std::shared_lock<std::shared_mutex> lock(m_langMutex);
    SStringW out;
    if (m_lang != nullptr && m_lang->Translate(text, ctx, &out)) return out;
    return text;
}

bool SApplication::LoadLanguage(const SStringW& resName) {
    pugi::xml_document doc;
    if (!LoadXmlDocument(doc, resName)) return false;
    // The new table is filled completely before it is swapped in, so a failed load keeps the
    // current language and readers never meet a half-loaded one.
    auto table = std::make_unique<STranslator>();
    if (!table->Load(doc.document_element())) return false;
    {
        // The inner block releases the lock before the hosts are told. A widget that calls tr
        // while handling the message would otherwise wait for a lock its own thread holds.
        std::unique_lock<std::shared_mutex> lock(m_langMutex);
        m_lang = std::move(table);
    }
    for (SHostWnd* host : GetHosts()) host->GetRoot()->SDispatchMessage(UM_SETLANGUAGE);
    return true;
}

void SApplication::ClearLanguage() {
    {
        // Same order as in LoadLanguage: drop the table under the lock, then notify without it.
        std::unique_lock<std::shared_mutex> lock(m_langMutex);
        m_lang.reset();
    }
    for (SHostWnd* host : GetHosts()) host->GetRoot()->SDispatchMessage(UM_SETLANGUAGE);
}

bool SApplication::HasLanguage() const {
    std::shared_lock<std::shared_mutex> lock(m_langMutex);
    return m_lang != nullptr;
}

// --- units, measurer, factories ---

bool SApplication::SetDefaultUnit(const SStringW& unit) { return SLayoutSize::ParseUnit(unit, &m_defUnit); }

// Null brings back the fixed-advance measurer instead of leaving none.
void SApplication::SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer) {
    m_measurer = measurer != nullptr ? std::move(measurer) : std::make_shared<SFixedTextMeasurer>();
}

void SApplication::SetToolTipFactory(std::shared_ptr<IToolTipFactory> factory) { m_tipFactory = std::move(factory); }

void SApplication::SetPresenterFactory(PresenterFactory factory) { m_presenterFactory = std::move(factory); }

// A factory may decline a host by returning null; that host then gets the offscreen presenter, as
// it does when no factory is set.
std::unique_ptr<IHostPresenter> SApplication::CreatePresenter(SHostWnd* host) const {
    if (m_presenterFactory) {
        std::unique_ptr<IHostPresenter> p = m_presenterFactory(host);
        if (p != nullptr) return p;
    }
    return std::make_unique<SOffscreenPresenter>();
}

// --- widget handles ---

SWND SApplication::RegisterSwnd(SWindow* wnd) {
    // Handles are never reused, across applications too.
    static std::atomic<SWND> next{1};
    // Counting starts at 1, which keeps 0 free to mean no widget.
    const SWND swnd = next.fetch_add(1);
    // The map does not own the widget, so the handle has to be unregistered before the widget goes
    // away, or GetSwndWindow would return a dangling pointer.
    m_swnds[swnd] = wnd;
    return swnd;
}

void SApplication::UnregisterSwnd(SWND swnd) { m_swnds.erase(swnd); }

// Null for a handle that was unregistered. As numbers are not reused, a stale handle cannot reach
// a different widget.
SWindow* SApplication::GetSwndWindow(SWND swnd) const {
    const auto it = m_swnds.find(swnd);
    return it == m_swnds.end() ? nullptr : it->second;
}

// --- hosts and the main loop ---

void SApplication::RegisterHost(SHostWnd* host) {
    if (std::find(m_hosts.begin(), m_hosts.end(), host) == m_hosts.end()) m_hosts.push_back(host);
}

void SApplication::UnregisterHost(SHostWnd* host) {
    // Does nothing for a host that is not in the list.
    m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), host), m_hosts.end());
}

// Null keeps the main window set earlier. With no main window at all the loop still runs, but no
// host's destruction will end it.
int SApplication::Run(HWND hMainWnd) {
    if (hMainWnd != nullptr) m_hMainWnd = hMainWnd;
    // A main window that is already gone leaves nothing to run for.
    if (m_hMainWnd != nullptr && !::IsWindow(m_hMainWnd)) return 0;
    return m_msgLoop.Run();
}

void SApplication::OnHostDestroyed(HWND hwnd) {
    // The null test matters because m_hMainWnd is itself null when no main window is set, and the
    // two would compare equal.
    if (hwnd == nullptr || hwnd != m_hMainWnd) return;
    // Forgetting the handle first makes a repeated report for the same window a no-op.
    m_hMainWnd = nullptr;
    if (m_msgLoop.IsRunning()) m_msgLoop.Quit(0);
}

}  // namespace SOUI
