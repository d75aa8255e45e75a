#include "MediaInfoQuery.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MediaFixtures.h"

using media_fixtures::MediaFixture;
using media_fixtures::Wide;

namespace {

class MediaInfoQueryThreadTest : public MediaFixture {};

}  // namespace

// The probe and a conversion worker may ask at the same moment; the first load happens once
// and every thread sees the loaded library.
TEST_F(MediaInfoQueryThreadTest, FirstQueriesFromSeveralThreadsAllSeeTheLibrary) {
    media_fixtures::ClipSpec spec;
    spec.video = false;
    const auto clip = Clip("tone.mka", spec);
    const std::wstring path = Wide(clip);
    ResetMediaInfoLibraryForTesting();
    std::vector<double> durations(4, -1.0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < durations.size(); ++i) {
        threads.emplace_back([&durations, &path, i] { durations[i] = QueryMediaInfoDuration(path); });
    }
    for (auto& t : threads) t.join();
    for (double d : durations) EXPECT_NEAR(d, 2.0, 0.05);
}
