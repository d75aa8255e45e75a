#include "GLibClock.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace win32 {

namespace {

gboolean OnTimeout(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
}

void DeleteFire(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GLibClock::~GLibClock() {
    for (auto& [token, source] : m_sources) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

ULONGLONG GLibClock::Now() { return static_cast<ULONGLONG>(g_get_monotonic_time() / 1000); }

uint64_t GLibClock::Arm(_GMainContext* context, UINT periodMs, std::function<void()> fire) {
    GSource* source = g_timeout_source_new(periodMs);
    g_source_set_callback(source, OnTimeout, new std::function<void()>(std::move(fire)), DeleteFire);
    g_source_attach(source, context);
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t token = m_next++;
    m_sources.emplace(token, source);
    return token;
}

void GLibClock::Disarm(uint64_t token) {
    GSource* source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_sources.find(token);
        if (it == m_sources.end()) return;
        source = it->second;
        m_sources.erase(it);
    }
    g_source_destroy(source);
    g_source_unref(source);
}

void GLibClock::WaitIdle(_GMainContext* context) { g_main_context_iteration(context, TRUE); }

void GLibClock::Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace win32
