#pragma once
// The link between the advertisement library and the advertisement page: status texts of the
// library become a call of the page's adStatus function in the advertisement view, and the
// page's adClick calls go to the library. Embedded in the bottom bar, which fills in the view
// and itself as the owner at its initialisation. UI thread only (the library and the web engine
// call it there).
//
// The status runs in the view by a direct call: no window message carries the script's address.

#include <string>

#include "CBLLAdvertiseMgrLoader.h"
#include "ISwndContainer.h"
#include "adv.h"
#include "wke.h"

namespace SOUI {
class SWkeWebkit;
}

class IBLLAdvertiseUI;

class CBLLAdvertiseUI : public IBLLAdvertiseMgrInterface {
public:
    // Loads the library (the program ends without it), takes its manager and registers with it.
    CBLLAdvertiseUI();
    virtual ~CBLLAdvertiseUI();
    CBLLAdvertiseUI(const CBLLAdvertiseUI&) = delete;
    CBLLAdvertiseUI& operator=(const CBLLAdvertiseUI&) = delete;

    // From the library: runs adStatus('<text>') in the view; dropped while there is no view.
    void OnAdStatus(const wchar_t* text) override;
    // Binds the page function "adClick" (one declared argument) to this object; always true.
    virtual bool BindJsFunctions();

    // The page's script for a status text: the text escaped as a single-quoted literal.
    static std::wstring BuildStatusScript(const std::wstring& text);

    // Borrowed; null clears. The view is kept by its kit handle, so a destroyed widget is never
    // reached.
    void SetView(SOUI::SWkeWebkit* view);
    SOUI::SWkeWebkit* GetView() const;
    void SetOwner(IBLLAdvertiseUI* owner) { m_owner = owner; }
    IBLLAdvertiseMgr* GetManager() const { return m_manager; }

private:
    // "adClick" of the page: the owner hears of it, then the library gets the three texts when
    // the first is not empty. Calls from any page but the advertisement view's are ignored.
    static jsValue OnJsAdClick(jsExecState es, void* param);
    void OnAdClick(jsExecState es);

    CBLLAdvertiseMgrLoader m_loader;
    IBLLAdvertiseMgr* m_manager = nullptr;
    SOUI::SWND m_view = 0;
    IBLLAdvertiseUI* m_owner = nullptr;
};
