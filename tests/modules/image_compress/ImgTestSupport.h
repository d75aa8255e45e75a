#pragma once
// Fakes for the image tasks: a converter that records its calls (and can fail one step or
// write an output), a scoped install of it, and a window that keeps the 1227 results.

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CImgTaskResult.h"
#include "ImgConvert.h"
#include "ImgConverterSource.h"
#include "MessagePump.h"
#include "TaskProbe.h"
#include "TestWindow.h"

namespace image_testing {



// What one fake converter was asked, in order ("Read", "Resize 500 300", ...).
struct ConverterScript {
    uint32_t width = 1000;
    uint32_t height = 600;
    std::string failStep;  // the call that returns false ("Write" ...)
    std::string failText = "engine says no";
    ImgFailure failure{ImgFailureKind::kDamaged, 0};  // what the failing call reports
    // Runs inside every call with its name, as a cancel from another thread would arrive.
    std::function<void(const std::string&)> during;
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<IMonitorProgress*> monitors;
};

class RecordingConverter : public ImageConverter {
public:
    explicit RecordingConverter(std::shared_ptr<ConverterScript> script) : m_script(std::move(script)) {}

    void SetMonitor(int stage, IMonitorProgress* monitor) override {
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_script->monitors.push_back(monitor);
        m_script->calls.push_back("SetMonitor " + std::to_string(stage));
    }
    void SetOption(bool on) override { Step(std::string("SetOption ") + (on ? "1" : "0")); }
    bool SetFormat(const char* name) override { return Step(std::string("SetFormat ") + name); }
    bool Read(const char*) override {
        m_info.width = m_script->width;
        m_info.height = m_script->height;
        return Step("Read");
    }
    bool Ping(ImageInfo* info, const char*, int, int) override {
        *info = ImageInfo{};
        info->width = m_script->width;
        info->height = m_script->height;
        info->fileSize = 1536;
        const bool ok = Step("Ping");
        info->failed = ok ? 0 : 1;
        return ok;
    }
    bool Write(const char* path) override {
        std::ofstream(path) << "written";
        return Step("Write");
    }
    bool SetQuality(int quality, const char* format, uint32_t target) override {
        return Step("SetQuality " + std::to_string(quality) + " " + format + " " + std::to_string(target));
    }
    bool Resize(uint32_t w, uint32_t h) override { return Step("Resize " + std::to_string(w) + " " + std::to_string(h)); }
    bool SetDensity(double dpi, int unit) override {
        return Step("SetDensity " + std::to_string(dpi) + " " + std::to_string(unit));
    }
    ImageInfo* GetInfo() override { return &m_info; }
    const char* GetLastError() override { return m_error.c_str(); }
    ImgFailure GetLastFailure() override { return m_error.empty() ? ImgFailure{} : m_script->failure; }

private:
    bool Step(const std::string& call) {
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            m_script->calls.push_back(call);
        }
        if (m_script->during) m_script->during(call);
        const bool fail = !m_script->failStep.empty() && call.rfind(m_script->failStep, 0) == 0;
        m_error = fail ? m_script->failText : "";
        return !fail;
    }

    std::shared_ptr<ConverterScript> m_script;
    ImageInfo m_info;
    std::string m_error;
};

// Every converter made meanwhile is a RecordingConverter on `script`.
class ScopedFakeConverters {
public:
    ScopedFakeConverters() {
        SetImgConverterSourceForTesting([s = script] { return new RecordingConverter(s); });
    }
    ~ScopedFakeConverters() { SetImgConverterSourceForTesting({}); }
    ScopedFakeConverters(const ScopedFakeConverters&) = delete;
    ScopedFakeConverters& operator=(const ScopedFakeConverters&) = delete;

    // Every Read counts itself in `reading` and waits until `release` is set, as a long read would.
    void HoldEachRead(testing_support::Latch& release, std::atomic<int>& reading) {
        script->during = [&release, &reading](const std::string& call) {
            if (call != "Read") return;
            ++reading;
            release.Wait();
        };
    }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(script->mutex);
        return script->calls;
    }

    std::shared_ptr<ConverterScript> script = std::make_shared<ConverterScript>();
};

// A window on the calling thread that takes every 1227 result.
class ResultWindow {
public:
    ResultWindow()
        : m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m != 1227) return DefWindowProcW(h, m, w, l);
              std::lock_guard<std::mutex> lock(mutex);
              results.emplace_back(reinterpret_cast<CImgTaskResult*>(w));
              return 1;
          }) {}

    HWND Handle() const { return m_window.Handle(); }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
    // Serves this thread's messages until `count` results arrived; false when the deadlock
    // guard ended the wait. The pool's idle messages to this window end each wait.
    bool PumpUntil(size_t count) {
        testing_support::LoopWatchdog watchdog;
        MSG msg{};
        while (Count() < count) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
            DispatchMessageW(&msg);
        }
        return true;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<CImgTaskResult>> results;

private:
    testing_support::TestWindow m_window;
};

}  // namespace image_testing
