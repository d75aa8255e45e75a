#include "CPCompressAdapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KitTestApp.h"
#include "ScopedDescriptorLimit.h"
#include "VideoTestSupport.h"

namespace {

class CPCompressAdapterTest : public ::testing::Test {
protected:
    CPCompressAdapterTest() : adapter(new CPCompressAdapter({}, nullptr, nullptr)) {}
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

// A FIFO named like a video is refused as unreadable without waiting for a writer; a playlist
// or list of other files named like one as unsupported. Neither makes a row.
TEST_F(CPCompressAdapterTest, FifosAndListsOfOtherFilesMakeNoRow) {
    const testing_support::TempDir folder;
    std::wstring reason;
    EXPECT_TRUE(media_fixtures::ReturnsWithoutAWriter(folder.path() / "x.mp4", [&] {
        reason = adapter->AddPath(video_test::Wide(folder.path() / "x.mp4"), nullptr);
    }));
    EXPECT_EQ(reason, L"文件路径过长或无法读取");
    for (const char* kind : {"hls", "concat"}) {
        SCOPED_TRACE(kind);
        const std::filesystem::path list = folder.path() / kind / "holiday.mp4";
        std::filesystem::create_directories(list.parent_path());
        ASSERT_TRUE(media_fixtures::MakeSegmentList(list, kind));
        EXPECT_EQ(adapter->AddPath(video_test::Wide(list), nullptr), L"不支持该文件格式");
    }
    EXPECT_EQ(adapter->getCount(), 0);
}

// A clip that could not be looked at for want of a descriptor is not called unsupported, and
// may be offered again.
TEST_F(CPCompressAdapterTest, NoDescriptorLeftIsSaidAsSuchAndMakesNoRow) {
    const std::wstring clip = video_test::Wide(video_test::Clip("h264-30.mp4"));
    std::wstring reason;
    {
        const testing_support::ScopedDescriptorLimit none(0);
        ASSERT_TRUE(none.lowered());
        reason = adapter->AddPath(clip, nullptr);
    }
    EXPECT_EQ(reason, L"文件资源耗尽");
    EXPECT_EQ(adapter->getCount(), 0);
    EXPECT_EQ(adapter->AddPath(clip, nullptr), L"");
}

// Removing and clearing free every row once, by its last holder.
TEST_F(CPCompressAdapterTest, RemovedAndClearedRowsAreFreedOnce) {
    const std::weak_ptr<CPInfoItem> first = AddRow(L"/in/a.mp4");
    const std::weak_ptr<CPInfoItem> second = AddRow(L"/in/b.mp4");
    std::shared_ptr<CPInfoItem> held = second.lock();
    adapter->RemoveItem(1);
    adapter->RemoveItem(5);  // past the end: nothing
    adapter->RemoveItem(-1);
    EXPECT_EQ(adapter->getCount(), 1);
    EXPECT_FALSE(held->IsInList());
    EXPECT_FALSE(adapter->rows.HasPath(L"/in/b.mp4"));
    held.reset();
    EXPECT_TRUE(second.expired());
    adapter->RemoveAll();
    EXPECT_TRUE(first.expired());
}

// A row removed while its mission converts is stopped and leaves the list at once; the worker
// keeps it until it is done with it, then the row is freed and no output is left.
TEST_F(CPCompressAdapterTest, ARowRemovedWhileItConvertsIsStoppedAndFreedByItsWorker) {
    video_test::VideoEnvironment environment;
    testing_support::TempDir folder;
    CVVideoCompressController controller;
    auto* list = new CPCompressAdapter({}, nullptr, &controller);
    const std::wstring clip = video_test::Wide(video_test::CopyClip("long.mp4", folder.path() / "long.mp4"));
    ASSERT_EQ(list->AddPath(clip, nullptr), L"");
    const std::weak_ptr<CPInfoItem> row = list->rows.At(0);
    ASSERT_TRUE(controller.StartAll(list->rows.Snapshot()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The list holds the row until it is removed below.
    const auto progress = [&] {
        const std::shared_ptr<CPInfoItem> held = row.lock();
        return held != nullptr ? held->progress.load() : 0;
    };
    while (progress() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(progress(), 0) << "the conversion did not start";

    list->RemoveItem(0);
    EXPECT_EQ(list->getCount(), 0);
    while (controller.manager.runningWorkers.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(controller.manager.runningWorkers.load(), 0);
    EXPECT_TRUE(row.expired());
    EXPECT_EQ(video_test::FilesIn(folder.path()).size(), 1u);  // the source alone
    list->Release();
}

}  // namespace
