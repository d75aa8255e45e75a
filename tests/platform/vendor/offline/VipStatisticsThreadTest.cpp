#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "OfflinePlugin.h"
#include "vip.h"

using vendor_testing::OfflinePlugin;

namespace {

class VipStatisticsThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_plugin.IsOpen());
        m_dataDir = testing_support::ServicesDataFolder(m_home);
        std::filesystem::create_directories(m_dataDir);
        m_export = m_plugin.Function<GetVIPExportFn>(kGetVIPExportName)();
    }
    void TearDown() override {
        if (m_export != nullptr) m_export->Release();
    }

    testing_support::ScopedDataHome m_home;
    OfflinePlugin m_plugin{PELLORA_VIP_SO};
    std::filesystem::path m_dataDir;
    IAccountExport* m_export = nullptr;
};

TEST_F(VipStatisticsThreadTest, StartedEventsAreAppendedInOrderAndFlushWaitsForThem) {
    IAccountStatistics* stats = m_export->GetStatistics();
    stats->Send(L"1", L"{\"dropped\":\"before start\"}");
    stats->Start();
    stats->Send(L"1", L"{\"button\":\"a\"}");
    stats->Send(L"3", L"{\"describe\":\"中文\"}");
    stats->Flush();
    EXPECT_EQ(testing_support::TempDir::ReadFile(m_dataDir / "statistics.log"),
              "1\t{\"button\":\"a\"}\n3\t{\"describe\":\"中文\"}\n");
}

// The log is a FIFO nobody reads yet: the writer thread blocks opening it, and Send still
// returns at once. Reading the FIFO then lets the event through.
TEST_F(VipStatisticsThreadTest, SendNeverWaitsForTheFile) {
    const std::string fifo = (m_dataDir / "statistics.log").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    IAccountStatistics* stats = m_export->GetStatistics();
    stats->Start();
    for (int i = 0; i < 100; ++i) stats->Send(L"1", L"{}");
    // Read and write: the writer may close between batches without ending the read.
    const int fd = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string got;
    char buffer[256];
    while (got.size() < 100 * 5) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    stats->Flush();
    EXPECT_EQ(got.size(), 100u * 5u);  // "1\t{}\n" each
}

}  // namespace
