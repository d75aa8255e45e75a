#pragma once
// A control-part handler for tests: records each call as "<tag>:<call>" into a log it may
// share with other handlers, and marks the messages in `handled` handled on its part window.

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ISCtrlPartHandler.h"
#include "SCtrlPart.h"
#include "Utf.h"
#include "WideFormat.h"

namespace uikit_testing {

class RecordingPartHandler : public SOUI::ISCtrlPartHandler {
public:
    RecordingPartHandler(SOUI::SCtrlPart* part, std::vector<std::wstring>* log, std::wstring tag = L"")
        : ISCtrlPartHandler(nullptr, part), m_log(log), m_tag(std::move(tag)) {}

    void OnInit() override { Record(WM_INITDIALOG, L"init"); }
    void OnCommand(WORD code, WORD id, LPARAM lParam) override {
        Record(WM_COMMAND, win32::FormatW(L"command %d %d %d", code, id, static_cast<int>(lParam)));
    }
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        Record(msg, win32::FormatW(L"message %u", msg));
        return answer;
    }
    void OnCopyData(WPARAM wParam, LPARAM) override {
        Record(WM_COPYDATA, win32::FormatW(L"copydata %d", static_cast<int>(wParam)));
    }
    // Records, then takes the interface's default (which leaves the timer unhandled).
    void OnTimer(UINT_PTR id) override {
        Record(0, win32::FormatW(L"timer %d", static_cast<int>(id)));
        ISCtrlPartHandler::OnTimer(id);
    }

    std::set<UINT> handled;
    LRESULT answer = 77;

private:
    void Record(UINT msg, const std::wstring& text) {
        m_log->push_back(m_tag.empty() ? text : m_tag + L":" + text);
        if (handled.count(msg) != 0) m_pPartWnd->SetMsgHandled(TRUE);
    }

    std::vector<std::wstring>* m_log;
    std::wstring m_tag;
};

// Gives each named part of `host` a recording handler tagged with its name and registers the
// parts with the host in that order.
template <class Host>
void AttachRecordingParts(Host& host, std::initializer_list<const wchar_t*> names, std::vector<std::wstring>* log,
                          std::vector<std::unique_ptr<RecordingPartHandler>>* handlers) {
    for (const wchar_t* name : names) {
        auto* part = host.template FindChildByName2<SOUI::SCtrlPart>(name);
        ASSERT_NE(part, nullptr) << "no part " << win32::EncodeUtf8(name);
        handlers->push_back(std::make_unique<RecordingPartHandler>(part, log, name));
        part->SetPartHandler(handlers->back().get());
        host.RegisterPart(part);
    }
}

}  // namespace uikit_testing
