/*
 * Holds the single helper in a function-local unique_ptr and sends progress through an
 * ITaskbarList4. CreateInstance stores the window, and DestroyInstance clears the button before
 * the helper goes. Both progress calls try Init first and return quietly while the list or the
 * window is absent.
 */
#include "CTaskbarHelper.h"

#include <algorithm>

namespace {

std::unique_ptr<CTaskbarHelper>& Instance() {
    static std::unique_ptr<CTaskbarHelper> instance;
    return instance;
}

}  // namespace

CTaskbarHelper* CTaskbarHelper::GetInstance() { return Instance().get(); }

void CTaskbarHelper::CreateInstance(HWND hwnd) {
    if (!Instance()) {
        Instance() = std::make_unique<CTaskbarHelper>();
        Instance()->Init();
    }
    Instance()->m_hWnd = hwnd;
    Instance()->ClearProgress();
}

void CTaskbarHelper::DestroyInstance() {
    if (!Instance()) return;
    Instance()->ClearProgress();
    Instance().reset();
}

void CTaskbarHelper::Init() {
    if (m_pTaskbarList) return;
    win32::TComPtr<ITaskbarList4> list;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid())) || !list) {
        return;
    }
    // The list is kept only once HrInit succeeds, so a non-null m_pTaskbarList is ready for use.
    if (FAILED(list->HrInit())) return;
    m_pTaskbarList = std::move(list);
}

void CTaskbarHelper::SetProgress(int done, int total) {
    Init();
    if (!m_pTaskbarList || m_hWnd == nullptr) return;
    // Counts below zero mean nothing done yet; the list takes unsigned values.
    const int safeTotal = std::max(total, 0);
    const int safeDone = std::clamp(done, 0, safeTotal);
    m_pTaskbarList->SetProgressValue(m_hWnd, static_cast<ULONGLONG>(safeDone), static_cast<ULONGLONG>(safeTotal));
    // Must follow SetProgressValue, which turns the bar on again: 7 of 5 is sent as 5 of 5 and
    // then cleared.
    if (done >= total) m_pTaskbarList->SetProgressState(m_hWnd, TBPF_NOPROGRESS);
}

void CTaskbarHelper::ClearProgress() {
    Init();
    if (!m_pTaskbarList || m_hWnd == nullptr) return;
    m_pTaskbarList->SetProgressState(m_hWnd, TBPF_NOPROGRESS);
}
