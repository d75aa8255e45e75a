#pragma once
// The kit's application object: object factories, resource providers, the current UI
// definition and style-pool stack, the translator, the default layout unit, the text
// measurer, tooltip and presenter factories, the widget-handle map and the main message loop.
//
// One per process, made by the program's start-up (tests make their own): the constructor
// installs it as the process-wide instance and the destructor removes it. UI thread, except
// tr, which any thread may call once start-up is done.

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "IHostPresenter.h"
#include "IResProvider.h"
#include "ITextMeasurer.h"
#include "IToolTip.h"
#include "IToolTipFactory.h"
#include "SBitmap.h"
#include "SLayoutSize.h"
#include "SMessageLoop.h"
#include "SObjectFactoryMgr.h"
#include "SStylePoolMgr.h"
#include "STranslator.h"
#include "SUiDef.h"
#include "SWindow.h"

namespace SOUI {

class SHostWnd;
class SSkinObjBase;

class SApplication : public SObjectFactoryMgr {
public:
    explicit SApplication(HINSTANCE hInst = nullptr, LPCWSTR appName = L"pellora");
    ~SApplication() override;

    // The process-wide instance, or null.
    static SApplication* getSingletonPtr();
    // Requires an instance.
    static SApplication& getSingleton();
    // Tests only: forget the instance without destroying it (it stays usable by its owner).
    static void ResetSingletonForTests();

    HINSTANCE GetModule() const { return m_hInst; }
    SStringW GetAppName() const { return m_appName; }

    // --- resources ("TYPE:name", type without case; newest provider asked first) ---
    void AddResProvider(std::shared_ptr<IResProvider> provider);
    bool RemoveResProvider(const IResProvider* provider);
    bool HasResProvider(const IResProvider* provider) const;
    int GetResProviderCount() const { return static_cast<int>(m_providers.size()); }
    bool HasResource(const SStringW& type, const SStringW& name) const;
    bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const;
    // Parses the resource as XML; false when it is missing or malformed.
    bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& name, const SStringW& type) const;
    // "TYPE:name"; a value without exactly one colon fails.
    bool LoadXmlDocument(pugi::xml_document& doc, const SStringW& resName) const;
    // The icon "TYPE:name" (a picture resource) at cx x cy pixels, or at its own size when either
    // is 0 or less; null when it is missing or does not decode.
    SBitmapPtr LoadIcon(const SStringW& resName, int cx = 0, int cy = 0) const;

    // --- UI definitions ---
    SUiDef& GetUiDef() { return m_uiDef; }
    const SUiDef& GetUiDef() const { return m_uiDef; }
    SStylePoolMgr& GetStylePoolMgr() { return m_stylePoolMgr; }
    // Loads a UI definition document (the program's "uidef:xml_init") into the current one.
    bool InitUiDef(const SStringW& resName);
    // A style class: pushed pools newest first, then the UI definition's pool.
    pugi::xml_node GetStyle(const SStringW& name) const;
    bool GetColor(const SStringW& value, COLORREF* out) const;

    // --- object creation ---
    // A new window of the tag (any case) with its inherited per-class defaults applied
    // (base tags first), or null for an unknown tag.
    SWindow* CreateWindowByName(const SStringW& tag) const;
    SSkinObjBase* CreateSkinByName(const SStringW& tag) const;
    // Applies the objattr defaults of `tag` and its base tags (base first).
    void ApplyObjDefAttr(SObject* obj, const SStringW& tag, int kind) const;

    // --- translation ---
    // The translation of `text` in `ctx`; the text itself without a table or an entry.
    SStringW tr(const SStringW& text, const SStringW& ctx) const;
    // Installs the language table from a resource ("LANG:en") and sends UM_SETLANGUAGE to every
    // living host's tree. False (table unchanged) when it does not load.
    bool LoadLanguage(const SStringW& resName);
    void ClearLanguage();
    bool HasLanguage() const;

    // --- units and measuring ---
    void SetDefaultUnit(SLayoutSize::Unit unit) { m_defUnit = unit; }
    bool SetDefaultUnit(const SStringW& unit);
    SLayoutSize::Unit GetDefaultUnit() const { return m_defUnit; }
    void SetTextMeasurer(std::shared_ptr<ITextMeasurer> measurer);
    const ITextMeasurer& GetTextMeasurer() const { return *m_measurer; }

    // --- tooltips and presenters ---
    void SetToolTipFactory(std::shared_ptr<IToolTipFactory> factory);
    IToolTipFactory* GetToolTipFactory() const { return m_tipFactory.get(); }
    using PresenterFactory = std::function<std::unique_ptr<IHostPresenter>(SHostWnd*)>;
    // Null puts the off-screen presenter back.
    void SetPresenterFactory(PresenterFactory factory);
    std::unique_ptr<IHostPresenter> CreatePresenter(SHostWnd* host) const;

    // --- widget handles ---
    SWND RegisterSwnd(SWindow* wnd);
    void UnregisterSwnd(SWND swnd);
    SWindow* GetSwndWindow(SWND swnd) const;

    // --- hosts ---
    void RegisterHost(SHostWnd* host);
    void UnregisterHost(SHostWnd* host);
    std::vector<SHostWnd*> GetHosts() const { return m_hosts; }

    // --- the kit's log (KitLog); empty: the debug output ---
    using LogSink = std::function<void(const SStringW& line)>;
    void SetLogSink(LogSink sink) { m_logSink = std::move(sink); }
    const LogSink& GetLogSink() const { return m_logSink; }

    // --- main loop ---
    SMessageLoop* GetMsgLoop() { return &m_msgLoop; }
    // Runs the main loop until the main window (the argument, else the host created with
    // appMain="1") is destroyed, or WM_QUIT. Returns the exit code.
    int Run(HWND hMainWnd = nullptr);
    HWND GetMainWnd() const { return m_hMainWnd; }
    void SetMainWnd(HWND hwnd) { m_hMainWnd = hwnd; }
    // A host died: ends Run when it was the main window.
    void OnHostDestroyed(HWND hwnd);

private:
    void RegisterStockFactories();

    HINSTANCE m_hInst;
    SStringW m_appName;
    std::vector<std::shared_ptr<IResProvider>> m_providers;
    SUiDef m_uiDef;
    SStylePoolMgr m_stylePoolMgr;
    mutable std::shared_mutex m_langMutex;
    std::unique_ptr<STranslator> m_lang;
    SLayoutSize::Unit m_defUnit = SLayoutSize::dp;
    std::shared_ptr<ITextMeasurer> m_measurer;
    std::shared_ptr<IToolTipFactory> m_tipFactory;
    PresenterFactory m_presenterFactory;
    std::map<SWND, SWindow*> m_swnds;
    std::vector<SHostWnd*> m_hosts;
    SMessageLoop m_msgLoop;
    HWND m_hMainWnd = nullptr;
    LogSink m_logSink;
};

// The program's text for `text` in the "text" context; `text` itself before the application is made.
inline SStringW Tr(const wchar_t* text) {
    const SApplication* app = SApplication::getSingletonPtr();
    return app != nullptr ? app->tr(text, L"text") : SStringW(text);
}

}  // namespace SOUI
