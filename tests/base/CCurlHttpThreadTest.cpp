/*
 * Starts a loopback server with one reply per path, then has four threads send requests to it at
 * once and compares what comes back. Even-numbered threads use the query client and odd ones the
 * post client, so both kinds overlap. A success is counted only when the reply carries the
 * thread's own path, which exposes replies mixed up between threads.
 */
#include "CCurlHttpBase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "CCurlHttpPost.h"
#include "CCurlHttpQuery.h"
#include "LoopbackHttpServer.h"

using testing_support::HttpReply;
using testing_support::LoopbackHttpServer;

// Client objects are independent: several run at once on their own threads, each getting its own
// reply, while the first ones also run libcurl's one-time global set-up.
TEST(CCurlHttpThreadTest, ObjectsOnSeveralThreadsRunAtOnce) {
    testing_support::ScopedNoProxy noProxy;
    LoopbackHttpServer server;
    constexpr int kThreads = 4;
    constexpr int kRequests = 5;
    for (int t = 0; t < kThreads; ++t) {
        const std::string path = "/t" + std::to_string(t);
        server.SetReply(path, HttpReply::Answer(200, "reply" + path));
    }
    // Sized before the threads start and written only at each thread's own index, so no lock is
    // needed.
    std::vector<int> successes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it; the rest is captured by reference and outlives
        // the threads, which are joined below.
        threads.emplace_back([&, t] {
            const std::string path = "/t" + std::to_string(t);
            for (int i = 0; i < kRequests; ++i) {
                if (t % 2 == 0) {
                    CCurlHttpQuery query(server.Url(path).c_str(), 0, 5000, 20000);
                    if (query.Perform() && query.Response() == "reply" + path) ++successes[t];
                } else {
                    CCurlHttpPost post(server.Url(path).c_str(), 0, 5000, 20000);
                    post.SetBody("body" + std::to_string(i));
                    if (post.Perform() && post.Response() == "reply" + path) ++successes[t];
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(successes[t], kRequests) << "thread " << t;
    // 4 threads times 5 requests makes 20, so a lost or repeated request shows here.
    EXPECT_EQ(server.RequestCount(), static_cast<size_t>(kThreads * kRequests));
}
