#include "MediaConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaFixtures.h"

namespace {

using media_fixtures::ClipSpec;
using media_fixtures::MediaFixture;

// Every report, in order.
class RecordingHandler : public IProgressHandler {
public:
    struct Report {
        bool read;
        int64_t done, total;
    };
    bool OnReadProgress(const std::wstring&, int64_t position, int64_t total) override {
        reports.push_back({true, position, total});
        return true;
    }
    bool OnProgress(const std::wstring&, int64_t done, int64_t total) override {
        reports.push_back({false, done, total});
        return true;
    }
    std::vector<Report> reports;
};

class MediaConverterTest : public MediaFixture {
protected:
    int Convert(const std::filesystem::path& in, const std::filesystem::path& out, const EngineOptions& options = {}) {
        MediaConverter converter;
        converter.progressHandler = &handler;
        const int ret = converter.Run(in.string(), out.string(), options);
        if (converter.Machine()) error = converter.Machine()->error;
        return ret;
    }
    RecordingHandler handler;
    EngineError error;
};

}  // namespace

TEST_F(MediaConverterTest, ClipConvertsToEachContainer) {
    const auto source = Clip("source.mp4", ClipSpec{});
    for (const char* ext : {"mp4", "mkv", "avi", "flv", "mov", "ts"}) {
        SCOPED_TRACE(ext);
        const auto out = PathIn(std::string("out.") + ext);
        EXPECT_EQ(Convert(source, out), 0) << error.function << " " << error.message;
        EXPECT_EQ(media_fixtures::ProbeStreamTypes(out), (std::vector<std::string>{"video", "audio"}));
        EXPECT_NEAR(media_fixtures::ProbeDuration(out), 2.0, 0.3);
    }
}
