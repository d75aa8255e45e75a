#pragma once
// A kit application for one test: a fresh SApplication whose resources come from a temporary
// folder (WriteRes), with the kit's log lines recorded, and helpers that post synthetic input
// to a host and dispatch it. Header only: the support library does not link the kit.

#include <memory>
#include <string>
#include <vector>

#include "SApplication.h"
#include "SResProviderFiles.h"
#include "TempDir.h"
#include "VirtualClock.h"

namespace testing_support {

class KitTestApp {
public:
    KitTestApp() : m_app(std::make_unique<SOUI::SApplication>()) {
        auto files = std::make_shared<SOUI::SResProviderFiles>();
        files->Init(m_dir.Wide());
        m_app->AddResProvider(files);
        m_app->SetLogSink([this](const SOUI::SStringW& line) { log.push_back(line.str()); });
        Discard();
    }
    ~KitTestApp() {
        Discard();
        m_app.reset();
    }
    KitTestApp(const KitTestApp&) = delete;
    KitTestApp& operator=(const KitTestApp&) = delete;

    SOUI::SApplication& app() const { return *m_app; }
    const TempDir& dir() const { return m_dir; }
    // Writes <temp>/<type>/<file>, served as "type:name" (name = file without extension).
    void WriteRes(const std::string& type, const std::string& file, const std::string& bytes) const {
        m_dir.WriteFile(type + "/" + file, bytes);
    }
    bool LogContains(const std::wstring& part) const {
        for (const auto& line : log) {
            if (line.find(part) != std::wstring::npos) return true;
        }
        return false;
    }

    // Posts a mouse message with a client point and dispatches everything queued.
    static void PostMouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys = 0) {
        PostMessageW(hwnd, msg, keys, MAKELPARAM(x, y));
        win32::PumpPending();
    }
    static void Click(HWND hwnd, int x, int y) {
        PostMouse(hwnd, WM_MOUSEMOVE, x, y);
        PostMouse(hwnd, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        PostMouse(hwnd, WM_LBUTTONUP, x, y);
    }
    static void PressKey(HWND hwnd, UINT vk) {
        PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
        PostMessageW(hwnd, WM_KEYUP, vk, 1);
        win32::PumpPending();
    }

    std::vector<std::wstring> log;

private:
    static void Discard() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    TempDir m_dir;
    std::unique_ptr<SOUI::SApplication> m_app;
};

}  // namespace testing_support
