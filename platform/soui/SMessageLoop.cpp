#include "SMessageLoop.h"

#include <algorithm>

namespace SOUI {

namespace {

// The running loops of this thread, innermost last.
thread_local std::vector<SMessageLoop*> t_loops;

}  // namespace

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
    if (filter == nullptr || IsFilter(filter)) return FALSE;
    m_filters.push_back(filter);
    return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
    const auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end()) return FALSE;
    m_filters.erase(it);
    return TRUE;
}

bool SMessageLoop::IsFilter(const IMessageFilter* filter) const {
    return std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end();
}

BOOL SMessageLoop::PreTranslateMessage(MSG* pMsg) {
    // Over a copy: a filter may remove itself or others; a removed one is not asked any more.
    const std::vector<IMessageFilter*> filters = m_filters;
    for (IMessageFilter* filter : filters) {
        if (!IsFilter(filter)) continue;
        if (filter->PreTranslateMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

int SMessageLoop::Run() {
    t_loops.push_back(this);
    m_running = true;
    int exitCode = 0;
    MSG msg{};
    for (;;) {
        if (m_quit) {
            exitCode = m_exitCode;
            break;
        }
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == FALSE) {
            exitCode = static_cast<int>(msg.wParam);
            // The loop below this one must see the quit as well.
            if (t_loops.size() > 1) PostQuitMessage(exitCode);
            break;
        }
        if (PreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_running = false;
    m_quit = false;
    t_loops.pop_back();
    return exitCode;
}

void SMessageLoop::Quit(int exitCode) {
    m_quit = true;
    m_exitCode = exitCode;
    // A quit from a send served inside GetMessageW must not wait for the next message.
    if (m_running) PostMessageW(nullptr, WM_NULL, 0, 0);
}

SMessageLoop* SMessageLoop::GetCurrent() { return t_loops.empty() ? nullptr : t_loops.back(); }

}  // namespace SOUI
