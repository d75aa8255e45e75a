#include "CPCompressAdapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KitTestApp.h"
#include "VideoTestSupport.h"

namespace {

// Records what the list asks of its controller.
class RecordingController : public CPIControler<CPInfoItem> {
public:
    bool StartOrCancelItem(const std::shared_ptr<CPInfoItem>& item, int state) override {
        calls.push_back({item.get(), state});
        return false;
    }
    bool StartAll(const std::vector<std::shared_ptr<CPInfoItem>>&) override { return true; }
    std::vector<std::pair<const CPInfoItem*, int>> calls;
};

class CPCompressAdapterTest : public ::testing::Test {
protected:
    CPCompressAdapterTest() : adapter(new CPCompressAdapter({}, &controller, nullptr)) {}
    ~CPCompressAdapterTest() override { adapter->Release(); }

    // A listed row without a probe.
    std::weak_ptr<CPInfoItem> AddRow(const std::wstring& path) {
        std::weak_ptr<CPInfoItem> made;
        adapter->rows.AddMade(path, [&made](const std::wstring& source, std::wstring&) {
            auto item = std::make_shared<CPInfoItem>(source);
            made = item;
            return item;
        });
        return made;
    }

    testing_support::KitTestApp m_kit;
    RecordingController controller;
    CPCompressAdapter* adapter;
};

// Only video names whose facts can be read are listed, each path once; the page's settings reach
// each new row before it is listed.
TEST_F(CPCompressAdapterTest, AddPathListsReadableVideosOnceAndReportsTheRest) {
    const std::wstring clip = video_test::Wide(video_test::Clip("h264-30.mp4"));
    const std::wstring bad = video_test::Wide(video_test::Clip("bad.mp4"));
    int prepared = 0;
    const auto prepare = [&prepared](CPInfoItem& item) {
        ++prepared;
        item.percent = 40;
    };
    const struct {
        std::wstring path;
        const wchar_t* reason;
    } kCases[] = {
        {clip, L""},
        {clip, L"已存在重复文件"},
        {bad, L"不支持该文件格式"},
        {L"/in/notes.txt", L"不支持该文件格式"},
        {L"/in/missing.mp4", L"不支持该文件格式"},
    };
    for (const auto& c : kCases) EXPECT_EQ(adapter->AddPath(c.path, prepare), c.reason) << c.path;
    ASSERT_EQ(adapter->getCount(), 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(adapter->rows.At(0)->percent, 40);
    EXPECT_FALSE(adapter->rows.HasPath(bad));  // a refused file may be offered again
    EXPECT_EQ(CPCompressAdapter::HeaderText(0), L"   文件名称");
    EXPECT_EQ(CPCompressAdapter::HeaderText(1), L"   文件名称（1）");
}

// A running row that is removed is stopped first and leaves the list at once; its worker keeps it
// valid and the last holder frees it. Clearing frees every other row, each once.
TEST_F(CPCompressAdapterTest, RemovedAndClearedRowsAreFreedByTheirLastHolder) {
    const std::weak_ptr<CPInfoItem> idle = AddRow(L"/in/idle.mp4");
    const std::weak_ptr<CPInfoItem> finished = AddRow(L"/in/finished.mp4");
    const std::weak_ptr<CPInfoItem> running = AddRow(L"/in/running.mp4");
    finished.lock()->state = VideoRowFinished;
    std::shared_ptr<CPInfoItem> worker = running.lock();
    worker->state = VideoRowWorking;

    adapter->RemoveItem(2);
    ASSERT_EQ(controller.calls.size(), 1u);
    EXPECT_EQ(controller.calls[0].first, worker.get());
    EXPECT_EQ(controller.calls[0].second, VideoRowWorking);
    EXPECT_EQ(adapter->getCount(), 2);
    EXPECT_FALSE(worker->IsInList());
    EXPECT_FALSE(adapter->rows.HasPath(L"/in/running.mp4"));
    worker.reset();
    EXPECT_TRUE(running.expired());

    adapter->RemoveItem(5);  // past the end: nothing
    adapter->RemoveItem(-1);
    EXPECT_EQ(adapter->getCount(), 2);
    adapter->RemoveItem(1);  // a finished row is not stopped
    EXPECT_EQ(controller.calls.size(), 1u);
    EXPECT_TRUE(finished.expired());
    adapter->RemoveAll();
    EXPECT_TRUE(idle.expired());
    EXPECT_EQ(adapter->getCount(), 0);
}

}  // namespace
