#pragma once
// The kit's message loop: gets messages, offers them to its filters and dispatches the rest,
// until its own Quit. Every modal wait of the UI thread is one of these; loops nest, and each
// thread keeps a stack of its running loops.

#include <vector>

#include "WinUser.h"

namespace SOUI {

// Sees a message before it is dispatched; TRUE eats it.
struct IMessageFilter {
    virtual ~IMessageFilter() = default;
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

// Owned by its window or dialog; runs on the thread that calls Run.
class SMessageLoop {
public:
    SMessageLoop() = default;
    virtual ~SMessageLoop() = default;
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    // Filters are borrowed and asked in the order they were added; adding one twice fails.
    BOOL AddMessageFilter(IMessageFilter* filter);
    BOOL RemoveMessageFilter(IMessageFilter* filter);

    // Runs until Quit on this loop (returns its code) or WM_QUIT (returns its wParam; a nested
    // loop posts the quit again so the loop below it ends too).
    int Run();
    // Ends this loop only, once control is back in it. Before Run, the next Run returns at once.
    void Quit(int exitCode = 0);
    BOOL IsRunning() const { return m_running ? TRUE : FALSE; }

    // Asks the filters (a filter may remove itself or another while asked). TRUE: eaten.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // The innermost running loop of the calling thread, or null.
    static SMessageLoop* GetCurrent();

private:
    bool IsFilter(const IMessageFilter* filter) const;

    std::vector<IMessageFilter*> m_filters;
    bool m_running = false;
    bool m_quit = false;
    int m_exitCode = 0;
};

}  // namespace SOUI
