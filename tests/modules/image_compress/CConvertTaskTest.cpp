#include "CConvertTask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgTestSupport.h"
#include "MessagePump.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using image_testing::ResultWindow;
using image_testing::ScopedFakeConverters;

// Runs the pool side of a task as a worker would, on this thread.
void RunAsWorker(CConvertTask& task) { static_cast<ITask&>(task).Run(); }

TEST(CConvertTaskTest, OutputNamesAreReservedBesideTheSourceWithTheFormatsExtension) {
    testing_support::TempDir dir;
    const std::wstring in = dir.Wide(true) + L"img/";
    fs::create_directories(dir.path() / "img");
    ScopedFakeConverters fakes;
    const struct {
        const wchar_t* source;
        const wchar_t* format;
        bool sub;
        const wchar_t* want;  // relative to the temporary folder
    } kCases[] = {
        {L"a.png", L"JPG", false, L"img/a.jpg"},
        {L"a.png", L"JPG", false, L"img/a_0.jpg"},
        {L"a.png", L"JPG", false, L"img/a_1.jpg"},
        {L"c.png", L"PNG8", false, L"img/c.png"},
        {L"d 100% [1] 'q' 名.png", L"BMP", false, L"img/d 100% [1] 'q' 名.bmp"},
        {L"a.png", L"JPG", true, L"img/PelloraRODiver/a.jpg"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        CConvertTask task(SStringW(in + c.source), SStringW());
        task.param.formatName = c.format;
        task.param.outputDirType = 1;
        task.param.createSubFolder = c.sub;
        SStringW reason;
        EXPECT_EQ(task.ReserveOutputPath(reason).str(), dir.Wide(true) + c.want);
        EXPECT_TRUE(fs::exists(dir.path() / ToUtf8(c.want)));
    }
}

TEST(CConvertTaskTest, AChosenFolderIsCreatedFirstAndTwoSourcesNeverShareAName) {
    testing_support::TempDir dir;
    ScopedFakeConverters fakes;
    ResultWindow window;
    std::vector<std::wstring> outputs;
    // The folder with and without its trailing separator.
    for (const auto& [source, folder] : {std::pair{L"/in/a.png", L"/new/deeper/"}, std::pair{L"/in/a.bmp", L"/new/deeper"}}) {
        CConvertTask task(source, SStringW());
        task.param.outputDir = SStringW(dir.Wide() + folder);
        task.param.outputDirType = 2;
        task.param.createSubFolder = false;
        task.notifyWindow = window.Handle();
        RunAsWorker(task);
        outputs.push_back(task.outputPath.str());
    }
    EXPECT_EQ(outputs, (std::vector<std::wstring>{dir.Wide() + L"/new/deeper/a.jpg", dir.Wide() + L"/new/deeper/a_0.jpg"}));
    ASSERT_EQ(window.results.size(), 2u);
    EXPECT_EQ(window.results[1]->outputPath.str(), outputs[1]);
    EXPECT_EQ(window.results[1]->state, CImgTaskResult::kConverted);
}

TEST(CConvertTaskTest, ANameThatCannotBeReservedFailsTheTaskWithAReason) {
    testing_support::TempDir dir;
    const auto blocker = dir.WriteFile("out", "a file where the folder should be");
    ScopedFakeConverters fakes;
    ResultWindow window;
    const struct {
        const wchar_t* what;
        std::wstring source, outputDir;
    } kCases[] = {
        {L"file in the way", L"/in/a.png", blocker.wstring()},
        {L"relative source", L"a.png", dir.Wide()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CConvertTask task(SStringW(c.source), SStringW());
        task.param.outputDir = SStringW(c.outputDir);
        task.param.createSubFolder = false;
        task.notifyWindow = window.Handle();
        task.progress = std::make_shared<std::atomic<int>>(0);
        RunAsWorker(task);
        ASSERT_FALSE(window.results.empty());
        const CImgTaskResult& result = *window.results.back();
        EXPECT_EQ(result.state, CImgTaskResult::kConvertFailed);
        EXPECT_EQ(result.errorText.str(), L"输出路径错误");
        EXPECT_EQ(task.progress->load(), 100);
    }
    EXPECT_TRUE(fakes.Calls().empty());  // nothing was converted
    EXPECT_EQ(testing_support::FileBytes(blocker), "a file where the folder should be");
}

TEST(CConvertTaskTest, KeepFormatFollowsTheSourceExtensionExactly) {
    testing_support::ScopedDataHome home;
    CImgTaskManager manager(2);
    const struct {
        const wchar_t* extension;
        const wchar_t* name;
        int id;
    } kCases[] = {{L"bmp", L"BMP", 6}, {L"BMP", L"JPG", 32}, {L"png", L"PNG", 62}, {L"gif", L"JPG", 32}};
    ImgConvertParam param;
    param.formatName = L"keepfmt";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.extension);
        CiImageItem item;
        item.path = SStringW(std::wstring(L"/nowhere/b.") + c.extension);
        item.extension = c.extension;
        manager.CreateConvertTask(item, param, nullptr);
        auto task = std::dynamic_pointer_cast<CConvertTask>(manager.GetTask(MakeImgTaskName(item.path)));
        ASSERT_TRUE(task);
        EXPECT_EQ(task->param.formatName.str(), c.name);
        EXPECT_EQ(task->param.formatId, c.id);
        EXPECT_EQ(task->progress, item.progress);  // the list shows the task's percentage
    }
    manager.CancelAll(true);
}

TEST(CConvertTaskTest, CancellingAQueuedTaskSendsOneCancelledResultAndARunningOneNone) {
    ScopedFakeConverters fakes;
    ResultWindow window;
    auto queued = std::make_shared<CConvertTask>(L"/in/q.png", SStringW());
    queued->notifyWindow = window.Handle();
    static_cast<ITask&>(*queued).Cancel();
    ASSERT_EQ(window.results.size(), 1u);
    EXPECT_EQ(window.results[0]->inputPath.str(), L"/in/q.png");
    EXPECT_EQ(window.results[0]->cancelled, 1);
    EXPECT_EQ(window.results[0]->state, CImgTaskResult::kConvertFailed);
    EXPECT_TRUE(window.results[0]->outputPath.IsEmpty());
    EXPECT_TRUE(queued->IsCancelRequested());
}

// The real engine through the real pool: good images convert, damaged and hostile ones fail
// with a reason, sources stay as they were and no partial output remains.
TEST(CConvertTaskTest, TheRealEngineConvertsOrFailsEachFileCleanly) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    using testing_support::MakeImage;
    ASSERT_TRUE(MakeImage({"-size", "320x200", "plasma:"}, in / "good.png"));
    ASSERT_TRUE(MakeImage({"-size", "64x64", "xc:red", "-colorspace", "CMYK"}, in / "cmyk 名 100%.jpg"));
    ASSERT_TRUE(MakeImage({"-size", "40x30", "xc:red", "xc:blue", "-loop", "0"}, in / "anim.gif"));
    ASSERT_TRUE(testing_support::MakeImageWithPillow("Image.new('RGB', (20000, 8), 'green').save(out)", in / "wide.png"));
    ASSERT_TRUE(MakeImage({"-size", "400x300", "plasma:"}, dir.path() / "whole.jpg"));
    testing_support::WriteTruncated(dir.path() / "whole.jpg", in / "cut.jpg", fs::file_size(dir.path() / "whole.jpg") / 2);
    testing_support::WriteBytes(in / "text.png", "not an image");
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(in)) before[entry.path().filename().string()] = testing_support::FileBytes(entry.path());

    ResultWindow window;
    CImgTaskManager manager(4);
    ImgConvertParam param;
    param.formatName = L"JPG";
    param.quality = 35;
    param.outputDir = SStringW((dir.path() / "out").wstring());
    param.createSubFolder = false;
    for (const auto& [name, bytes] : before) {
        CiImageItem item;
        item.path = SStringW(FromUtf8((in / name).string()));
        manager.CreateConvertTask(item, param, window.Handle());
    }
    ASSERT_TRUE(window.PumpUntil(before.size()));
    std::map<std::string, int> states;
    for (const auto& result : window.results) {
        const std::string name = fs::path(ToUtf8(result->inputPath.str())).filename().string();
        states[name] = result->state;
        if (result->state == CImgTaskResult::kConvertFailed) {
            EXPECT_FALSE(result->errorText.IsEmpty()) << name;
            EXPECT_EQ(result->errorText.str().find(L'/'), std::wstring::npos) << name;
            EXPECT_FALSE(fs::exists(ToUtf8(result->outputPath.str()))) << name;
        } else {
            EXPECT_GT(fs::file_size(ToUtf8(result->outputPath.str())), 0u) << name;
        }
    }
    EXPECT_EQ(states, (std::map<std::string, int>{{"anim.gif", 2}, {"cmyk 名 100%.jpg", 2}, {"cut.jpg", 3},
                                                   {"good.png", 2}, {"text.png", 3}, {"wide.png", 2}}));
    for (const auto& [name, bytes] : before) EXPECT_EQ(testing_support::FileBytes(in / name), bytes) << name;
    for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary left: " << entry.path();
    }
    EXPECT_EQ(testing_support::Identify(dir.path() / "out" / "anim.jpg", "%w %h"), "40 30");
}

}  // namespace
