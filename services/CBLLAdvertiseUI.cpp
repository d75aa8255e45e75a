/*
 * Links an advertisement library's manager and a page in a web view, in both directions. Text
 * arriving in OnAdStatus is escaped into a script and run in the view; a click enters through the
 * static OnJsAdClick, which finds its object by the pointer given at binding and passes three
 * strings to the manager. Both paths look the view up anew from its stored handle and do nothing
 * when it is gone. Clicks arrive once BindJsFunctions has run, and g_bound records which object
 * bound last, so that its destructor can undo the binding.
 */
#include "CBLLAdvertiseUI.h"

#include "IBLLAdvertiseUI.h"
#include "JsStringEscape.h"
#include "SWkeWebkit.h"

using SOUI::SWkeWebkit;

namespace {

constexpr const char* kAdClickName = "adClick";
// The object "adClick" is bound to; the engine keeps one binding per name.
CBLLAdvertiseUI* g_bound = nullptr;

}  // namespace

CBLLAdvertiseUI::CBLLAdvertiseUI() {
    m_loader.Load();
    m_manager = m_loader.GetManager();
    if (m_manager != nullptr) m_manager->RegisterUI(this);
}

CBLLAdvertiseUI::~CBLLAdvertiseUI() {
    // The engine keeps bindings for the process: the page function must not reach this object
    // once it is gone.
    const wkeFunctionTable* wke = SWkeWebkit::GetEngine();
    // If A binds and then B, g_bound is B: destroying A must leave the binding alone, or B's
    // clicks would be lost.
    if (g_bound == this) {
        g_bound = nullptr;
        if (wke != nullptr) wke->wkeJsBindFunction(kAdClickName, &CBLLAdvertiseUI::OnJsAdClick, nullptr, 1);
    }
    if (m_manager != nullptr) m_manager->RegisterUI(nullptr);
    m_manager = nullptr;
    // m_loader gives the manager back and closes the library.
}

std::wstring CBLLAdvertiseUI::BuildStatusScript(const std::wstring& text) {
    return L"adStatus('" + EscapeJsString(text) + L"')";
}

void CBLLAdvertiseUI::SetView(SWkeWebkit* view) { m_view = view != nullptr ? view->GetSwnd() : 0; }

SWkeWebkit* CBLLAdvertiseUI::GetView() const {
    if (m_view == 0) return nullptr;
    // The cast also gives null when the handle belongs to a window of another class.
    return dynamic_cast<SWkeWebkit*>(SOUI::SWindow::GetWindowFromSwnd(m_view));
}

void CBLLAdvertiseUI::OnAdStatus(const wchar_t* text) {
    SWkeWebkit* view = GetView();
    const wkeFunctionTable* wke = SWkeWebkit::GetEngine();
    if (view == nullptr || view->GetWebView() == nullptr || wke == nullptr) return;
    const std::wstring script = BuildStatusScript(text != nullptr ? text : L"");
    wke->wkeRunJSW(view->GetWebView(), script.c_str());
}

bool CBLLAdvertiseUI::BindJsFunctions() {
    const wkeFunctionTable* wke = SWkeWebkit::GetEngine();
    if (wke == nullptr) return true;
    wke->wkeJsBindFunction(kAdClickName, &CBLLAdvertiseUI::OnJsAdClick, this, 1);
    g_bound = this;
    return true;
}

jsValue CBLLAdvertiseUI::OnJsAdClick(jsExecState es, void* param) {
    const wkeFunctionTable* wke = SWkeWebkit::GetEngine();
    if (param != nullptr) static_cast<CBLLAdvertiseUI*>(param)->OnAdClick(es);
    return wke != nullptr ? wke->jsUndefined() : 0;
}

void CBLLAdvertiseUI::OnAdClick(jsExecState es) {
    const wkeFunctionTable* wke = SWkeWebkit::GetEngine();
    SWkeWebkit* view = GetView();
    if (wke == nullptr || view == nullptr || view->GetWebView() == nullptr) return;
    if (wke->jsGetWebView(es) != view->GetWebView()) return;
    if (m_owner != nullptr) m_owner->OnBeforeAdClick(this);
    std::wstring args[3];
    for (int i = 0; i < 3; ++i) {
        const wchar_t* text = wke->jsToStringW(es, wke->jsArg(es, i));
        // An argument without text stays an empty string, so OnClick gets three non-null pointers.
        if (text != nullptr) args[i] = text;
    }
    if (args[0].empty() || m_manager == nullptr) return;
    m_manager->OnClick(args[0].c_str(), args[1].c_str(), args[2].c_str());
}
