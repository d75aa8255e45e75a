#pragma once
// One background load of an asynchronous image widget's picture: a local file ("file:///")
// or a download, tried up to the given number of attempts. Each download attempt runs a plain
// GET and, when that fails, a second GET that follows http/https redirects. Made by the widget
// on the UI thread, run by its pool's worker; Cancel is safe from any thread. Holds the widget's
// picture holder, never the widget itself: the widget is named by its handle only.

#include <atomic>
#include <memory>
#include <string>

#include "CASyncBitmap.h"
#include "ITask.h"
#include "SWindow.h"
#include "WinUser.h"

class CLoadFile : public ITask {
public:
    // Posted to the host window when a picture arrived (wParam 0, lParam the widget's SWND).
    // The host passes it on to the widget, which then repaints.
    static constexpr UINT kMsgPictureLoaded = 11025;

    struct Limits {
        int connectTimeoutMs = 30000;
        int sendTimeoutMs = 30000;
        int receiveTimeoutMs = 30000;
        int attempts = 3;
    };

    CLoadFile(HWND host, std::wstring url, std::shared_ptr<CASyncBitmap> bitmap, SOUI::SWND widget,
              const Limits& limits);

    // Attempts until one succeeds, the attempts are used up or the task is cancelled.
    bool Run() override;
    // Stops before the next attempt and ends a transfer in progress.
    void Cancel() override;
    bool IsCancelled() const { return m_cancelled.load(); }

    // One attempt: the file, else the plain GET and then the redirect-following one. Posts
    // kMsgPictureLoaded on success.
    virtual bool LoadOnce();
    bool LoadByCurl();
    // The second try of an attempt (a redirect-following GET).
    bool LoadByWinInet();

    // The local path of a "file:///" address (any case); empty for other addresses.
    static std::wstring LocalPathOf(const std::wstring& url);

private:
    // Succeeds when the reply is a 2xx picture the holder took.
    bool Download(bool followRedirects, int connectTimeoutMs, int totalTimeoutMs);

    HWND m_host;
    std::wstring m_url;
    std::atomic<bool> m_cancelled{false};
    std::shared_ptr<CASyncBitmap> m_bitmap;
    SOUI::SWND m_widget;
    Limits m_limits;
};
