/*
 * Checks conversions with a second thread at work. In the cancel test, the handler's first report
 * holds up its caller until a helper thread has cleared the converter's running flag, so the
 * outcome does not depend on timing. In the probe test, the conversion runs on its own thread
 * while the test thread opens another clip, and its result is read after the join.
 */
#include "MediaConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MediaFixtures.h"
#include "MediaProbe.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;

// At its first report it asks another thread to cancel and waits until it has.
class CancellingHandler : public IProgressHandler {
public:
    explicit CancellingHandler(MediaConverter& converter)
        : m_converter(converter), m_canceller([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              m_wake.wait(lock, [this] { return m_asked; });
              m_converter.running.store(false);
              m_done = true;
              m_wake.notify_all();
          }) {}
    // Setting m_asked here releases the helper even when no report ever came; otherwise join would
    // wait forever.
    ~CancellingHandler() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_asked = true;
        }
        m_wake.notify_all();
        m_canceller.join();
    }
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return Report(); }
    bool OnProgress(const std::wstring&, int64_t, int64_t) override { return Report(); }
    std::atomic<int> reports{0};

private:
    // fetch_add returns the old count, so just the first report waits. The result is true every
    // time, which leaves the running flag as the one request to stop.
    bool Report() {
        if (reports.fetch_add(1) == 0) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_asked = true;
            m_wake.notify_all();
            m_wake.wait(lock, [this] { return m_done; });
        }
        return true;
    }
    MediaConverter& m_converter;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_done = false;
    // Declared last because the thread starts in the constructor and uses the mutex, condition and
    // flags above, which must exist by then.
    std::thread m_canceller;
};

class MediaConverterThreadTest : public MediaFixture {};

}  // namespace

TEST_F(MediaConverterThreadTest, CancelFromAnotherThreadStopsWithoutTrailerOrFurtherReports) {
    ClipSpec spec;
    spec.seconds = 4;
    const auto source = Clip("source.mp4", spec);
    const auto out = PathIn("cancelled.mp4");
    EngineOptions options;
    options.useHardware = false;
    MediaConverter converter;
    CancellingHandler handler(converter);
    converter.progressHandler = &handler;
    EXPECT_EQ(converter.Run(source.string(), out.string(), options), 0);
    EXPECT_EQ(handler.reports.load(), 1);
    EXPECT_FALSE(converter.Machine()->error.HasError());
    EXPECT_TRUE(media_fixtures::ProbeStreamTypes(out).empty());  // no trailer: ffprobe refuses it
}

TEST_F(MediaConverterThreadTest, ProbeRunsBesideAConversion) {
    const auto source = Clip("source.mp4", ClipSpec{});
    const auto other = Clip("other.mkv", ClipSpec{});
    int result = -1;
    std::thread conversion([&] {
        EngineOptions options;
        options.useHardware = false;
        MediaConverter converter;
        result = converter.Run(source.string(), PathIn("out.mkv").string(), options);
    });
    for (int i = 0; i < 3; ++i) {
        MediaProbe probe;
        const auto info = probe.Open(other.string().c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->hasVideo);
    }
    // The join also makes the plain int result readable here without a lock.
    conversion.join();
    EXPECT_EQ(result, 0);
}
