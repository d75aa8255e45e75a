/*
 * Runs timers as GLib sources whose due time is kept in microseconds. Arm attaches a source to the
 * given context and files it under a token; when the time comes, PeriodicDispatch sets the next
 * due time and OnTimeout calls the stored function. Disarm or the destructor ends the source. The
 * mutex guards the token map, not the callbacks.
 */
#include "GLibClock.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace win32 {

namespace {

// A periodic source on its own schedule: GLib's timeout source counts each period from its
// dispatch, so a timer fell behind by the loop's latency every period.
struct PeriodicSource {
    // Must stay first: GLib allocates the whole struct and hands it back as a GSource pointer.
    GSource base;
    gint64 dueUs;
    gint64 periodUs;
};

gboolean PeriodicDispatch(GSource* source, GSourceFunc callback, gpointer data) {
    auto* periodic = reinterpret_cast<PeriodicSource*>(source);
    const gint64 now = g_get_monotonic_time();
    periodic->dueUs = static_cast<gint64>(NextPeriodicDeadline(static_cast<uint64_t>(periodic->dueUs),
                                                               static_cast<uint64_t>(periodic->periodUs),
                                                               static_cast<uint64_t>(now)));
    g_source_set_ready_time(source, periodic->dueUs);
    return callback != nullptr ? callback(data) : G_SOURCE_REMOVE;
}

// Without prepare or check functions, the ready time alone makes a source due.
GSourceFuncs g_periodicFuncs = {nullptr, nullptr, PeriodicDispatch, nullptr, nullptr, nullptr};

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
    GSource* source = g_source_new(&g_periodicFuncs, sizeof(PeriodicSource));
    auto* periodic = reinterpret_cast<PeriodicSource*>(source);
    periodic->periodUs = static_cast<gint64>(periodMs) * 1000;
    periodic->dueUs = g_get_monotonic_time() + periodic->periodUs;
    g_source_set_ready_time(source, periodic->dueUs);
    // The source owns the moved function; DeleteFire frees it when the callback is dropped.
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
    // Done after the lock is released, because destroying the source can run DeleteFire, and
    // destructors of captured objects might call this clock again and block on the mutex.
    g_source_destroy(source);
    g_source_unref(source);
}

void GLibClock::WaitIdle(_GMainContext* context) { g_main_context_iteration(context, TRUE); }

void GLibClock::Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace win32
