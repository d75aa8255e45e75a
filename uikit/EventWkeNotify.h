#pragma once
// The web view reports its progress: `code` 0 new window asked (answered in place), 1 loaded,
// 2 load failed, 3 request begins, 4 request ended, 5 repainted, 6 URL changed, 7 timed out.

#include "SEvents.h"

namespace SOUI {

constexpr int EVT_WKE_NOTIFY = 32071414;

class EventWkeNotify : public EventArgs {
    SOUI_EVENT_CLASS(EventWkeNotify, EVT_WKE_NOTIFY, L"on_wkenotify")
public:
    int code = 0;
};

}  // namespace SOUI
