/*
 * Follows an image conversion task from claiming its output name to the result its window
 * receives. Where only the task's own logic counts, fake converters stand in for the engine and
 * the task runs on the test's thread; other tests go through CImgTaskManager's pool and pump the
 * window until the results are in. The last tests start this program again as a child, since a
 * kill or a file-size limit strikes the whole process, and pass it its orders in environment
 * variables. Throughout, an unfinished output has a name beginning with a dot, and a final name
 * appears only after success.
 */
#include "CConvertTask.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgTestSupport.h"
#include "KillAtStep.h"
#include "MessagePump.h"
#include "NameSwapper.h"
#include "PendingOutput.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TextConvert.h"


namespace {

namespace fs = std::filesystem;
using image_testing::ResultWindow;
using image_testing::ScopedFakeConverters;

// Runs the pool side of a task as a worker would, on this thread.
void RunAsWorker(CConvertTask& task) { static_cast<ITask&>(task).Run(); }

// A folder that does not exist yet gives an empty list instead of an exception, which the polling
// for a child's first output relies on. The names are sorted because directory order is
// unspecified and callers compare whole lists.
std::vector<std::string> EntriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CConvertTaskTest, OutputNamesAreClaimedBesideTheSourceWithTheFormatsExtension) {
    testing_support::TempDir dir;
    const std::wstring in = dir.Wide(true) + L"img/";
    fs::create_directories(dir.path() / "img");
    dir.WriteFile("img/e.jpg", "taken");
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
        {L"e.png", L"JPG", false, L"img/e_0.jpg"},  // a file of that name is there already
    };
    // Claims hold while their outputs are pending; nothing is made under a final name.
    std::vector<std::unique_ptr<PendingOutput>> pending;
    // The cases are one sequence and their order matters: the three claims for a.png get a.jpg,
    // a_0.jpg and a_1.jpg because the earlier ones are still held. A claim counts per folder, so
    // in the subfolder a.jpg is free again.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        CConvertTask task(SStringW(in + c.source), SStringW());
        task.param.formatName = c.format;
        // With this value the output goes beside the source, so no outputDir is set.
        task.param.outputDirType = 1;
        task.param.createSubFolder = c.sub;
        SStringW reason;
        // Stored outside the loop body, so the claim outlives the task that made it and still
        // blocks the name for later cases.
        pending.push_back(std::make_unique<PendingOutput>());
        ASSERT_TRUE(task.BeginOutput(*pending.back(), reason));
        EXPECT_EQ(pending.back()->FinalPath(), dir.Wide(true) + c.want);
        EXPECT_FALSE(fs::exists(dir.path() / ToUtf8(c.want)));
        EXPECT_TRUE(fs::exists(ToUtf8(pending.back()->TempPath())));
    }
    EXPECT_EQ(testing_support::FileBytes(dir.path() / "img/e.jpg"), "taken");
}

// The converter writes a hidden file; the final name appears only once the conversion
// succeeded, and a failure or a cancel leaves nothing.
TEST(CConvertTaskTest, TheOutputGetsItsFinalNameOnlyWhenComplete) {
    const struct {
        const char* what;
        const char* failStep;
        bool cancelWhileWriting;
        int cancelled;
        bool kept;
    } kCases[] = {
        {"converted", "", false, 0, true},
        {"write failed", "Write", false, 0, false},
        {"cancelled while writing", "", true, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir out;
        ScopedFakeConverters fakes;
        ResultWindow window;
        CConvertTask task(L"/in/a.png", SStringW());
        task.param.outputDir = SStringW(out.Wide());
        task.param.createSubFolder = false;
        task.notifyWindow = window.Handle();
        fakes.script->failStep = c.failStep;
        std::vector<std::string> whileWriting;
        // Called by the fake converter in the middle of each step, on this same thread. The folder
        // is therefore listed, and the cancel requested, at an exact point of the write and
        // without a race. The references it holds are to locals of this round, which outlive the
        // task's run.
        fakes.script->during = [&](const std::string& call) {
            if (call != "Write") return;
            whileWriting = EntriesIn(out.path());
            if (c.cancelWhileWriting) static_cast<CImgConvertTask&>(task).Cancel();
        };
        RunAsWorker(task);
        // At that moment the folder holds one entry, the hidden one: the final name is not even
        // there as an empty placeholder.
        ASSERT_EQ(whileWriting.size(), 1u);
        EXPECT_EQ(whileWriting[0].front(), '.') << whileWriting[0];
        ASSERT_EQ(window.results.size(), 1u);
        const CImgTaskResult& result = *window.results[0];
        EXPECT_EQ(result.cancelled, c.cancelled);
        if (c.cancelled == 0) {
            EXPECT_EQ(result.state, c.kept ? CImgTaskResult::kConverted : CImgTaskResult::kConvertFailed);
        }
        // The result names the intended path after a failure or a cancel too, so a path in a
        // result does not mean that the file exists.
        EXPECT_EQ(result.outputPath.str(), out.Wide() + L"/a.jpg");
        EXPECT_EQ(task.outputPath.str(), out.Wide() + L"/a.jpg");
        EXPECT_EQ(EntriesIn(out.path()), c.kept ? std::vector<std::string>{"a.jpg"} : std::vector<std::string>{});
        if (c.kept) {
            EXPECT_EQ(testing_support::FileBytes(out.path() / "a.jpg"), "written");
        }
    }
}

TEST(CConvertTaskTest, AChosenFolderIsCreatedFirstAndTwoSourcesNeverShareAName) {
    testing_support::TempDir dir;
    ScopedFakeConverters fakes;
    ResultWindow window;
    std::vector<std::wstring> outputs;
    // The folder with and without its trailing separator.
    for (const auto& [source, folder] : {std::pair{L"/in/a.png", L"/new/deeper/"}, std::pair{L"/in/a.bmp", L"/new/deeper"}}) {
        // Each task is finished before the next one starts. Both sources map to a.jpg, and the
        // second gets a_0.jpg because of the finished file, not because of a pending claim as in
        // the naming test above.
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
    // The window is shared by both rounds, so its results pile up and the second task's is at
    // index 1.
    EXPECT_EQ(window.results[1]->outputPath.str(), outputs[1]);
    EXPECT_EQ(window.results[1]->state, CImgTaskResult::kConverted);
}

TEST(CConvertTaskTest, ANameThatCannotBeReservedFailsTheTaskWithAReason) {
    testing_support::TempDir dir;
    // A regular file at the path given as output folder, so the folder can neither be created nor
    // used.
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
        // No manager is involved here to supply the counter, so the test hangs its own on the
        // task.
        task.progress = std::make_shared<std::atomic<int>>(0);
        RunAsWorker(task);
        ASSERT_FALSE(window.results.empty());
        const CImgTaskResult& result = *window.results.back();
        EXPECT_EQ(result.state, CImgTaskResult::kConvertFailed);
        EXPECT_EQ(result.errorText.str(), L"输出路径错误");
        // A failure also brings the percentage to 100; a row must not look as if it were still in
        // progress.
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
    // One param serves all the cases: the format is resolved in each task's own copy, and this one
    // has to keep "keepfmt" for the next round.
    ImgConvertParam param;
    param.formatName = L"keepfmt";
    for (const auto& c : kCases) {
        // The comparison is case-sensitive, so "bmp" keeps BMP while "BMP" falls back to JPG, as
        // does gif, which has no output format of its own here.
        SCOPED_TRACE(c.extension);
        CiImageItem item;
        item.path = SStringW(std::wstring(L"/nowhere/b.") + c.extension);
        item.extension = c.extension;
        manager.CreateConvertTask(item, param, nullptr);
        // The manager finds a task by a name derived from the source path, and the paths differ in
        // their extensions, so each round gets its own task.
        auto task = std::dynamic_pointer_cast<CConvertTask>(manager.GetTask(MakeImgTaskName(item.path)));
        ASSERT_TRUE(task);
        EXPECT_EQ(task->param.formatName.str(), c.name);
        EXPECT_EQ(task->param.formatId, c.id);
        EXPECT_EQ(task->progress, item.progress);  // the list shows the task's percentage
    }
    // The tasks were given to a real pool with sources that do not exist; whatever is left of them
    // is cancelled before the test ends.
    manager.CancelAll(true);
}

TEST(CConvertTaskTest, CancellingAQueuedTaskSendsOneCancelledResultAndARunningOneNone) {
    ScopedFakeConverters fakes;
    ResultWindow window;
    auto queued = std::make_shared<CConvertTask>(L"/in/q.png", SStringW());
    queued->notifyWindow = window.Handle();
    // The task was never given to a pool, so Cancel itself has to send the result. It is in the
    // window's list as soon as the call returns, without pumping.
    static_cast<ITask&>(*queued).Cancel();
    ASSERT_EQ(window.results.size(), 1u);
    EXPECT_EQ(window.results[0]->inputPath.str(), L"/in/q.png");
    EXPECT_EQ(window.results[0]->cancelled, 1);
    // A cancelled task has the failed state as well, so a receiver has to look at cancelled to
    // tell the two apart.
    EXPECT_EQ(window.results[0]->state, CImgTaskResult::kConvertFailed);
    // No output name had been claimed yet, unlike in a cancel during the write, where the result
    // does carry a path.
    EXPECT_TRUE(window.results[0]->outputPath.IsEmpty());
    EXPECT_TRUE(queued->IsCancelRequested());
}

// The real engine through the real pool: good images convert, damaged, oversized, unknown and
// vanished ones fail with a reason the user can act on, sources stay as they were and no partial
// output remains.
TEST(CConvertTaskTest, TheRealEngineConvertsOrFailsEachFileCleanly) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    using testing_support::MakeImage;
    ASSERT_TRUE(MakeImage({"-size", "320x200", "plasma:"}, in / "good.png"));
    ASSERT_TRUE(MakeImage({"-size", "64x64", "xc:red", "-colorspace", "CMYK"}, in / "cmyk 名 100%.jpg"));
    ASSERT_TRUE(MakeImage({"-size", "40x30", "xc:red", "xc:blue", "-loop", "0"}, in / "anim.gif"));
    // 20000 × 8 is only 160,000 pixels, and this one converts: a long side alone does not make an
    // image too large.
    ASSERT_TRUE(testing_support::MakeImageWithPillow("Image.new('RGB', (20000, 8), 'green').save(out)", in / "wide.png"));
    ASSERT_TRUE(MakeImage({"-size", "400x300", "plasma:"}, dir.path() / "whole.jpg"));
    // Half of a valid JPEG: the header can be read, but the picture data stops early.
    testing_support::WriteTruncated(dir.path() / "whole.jpg", in / "cut.jpg", fs::file_size(dir.path() / "whole.jpg") / 2);
    testing_support::WriteBytes(in / "text.png", "not an image");
    // 14000 × 14000 is 196 million pixels, yet at one bit each and all alike the file is small. It
    // is refused for its dimensions, not for its bytes.
    ASSERT_TRUE(testing_support::MakeImageWithPillow("Image.new('1', (14000, 14000)).save(out)", in / "huge.png"));
    testing_support::WriteBytes(in / "page.ps", "%!PS-Adobe-3.0\n/Times findfont 12 scalefont setfont\nshowpage\n");
    // The bytes of each source before the run; the map's keys also serve as the list of files to
    // convert.
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(in)) before[entry.path().filename().string()] = testing_support::FileBytes(entry.path());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : before) names.push_back(name);
    names.push_back("gone.png");  // listed, then removed before its turn

    ResultWindow window;
    CImgTaskManager manager(4);
    ImgConvertParam param;
    param.formatName = L"JPG";
    param.quality = 35;
    param.outputDir = SStringW((dir.path() / "out").wstring());
    param.createSubFolder = false;
    for (const std::string& name : names) {
        CiImageItem item;
        item.path = SStringW(FromUtf8((in / name).string()));
        manager.CreateConvertTask(item, param, window.Handle());
    }
    // Four workers finish in no fixed order, so the results are sorted into maps by file name
    // before they are compared.
    ASSERT_TRUE(window.PumpUntil(names.size()));
    std::map<std::string, int> states;
    std::map<std::string, std::wstring> reasons;
    for (const auto& result : window.results) {
        const std::string name = fs::path(ToUtf8(result->inputPath.str())).filename().string();
        states[name] = result->state;
        if (result->state == CImgTaskResult::kConvertFailed) {
            reasons[name] = result->errorText.str();
            EXPECT_FALSE(fs::exists(ToUtf8(result->outputPath.str()))) << name;
        } else {
            EXPECT_GT(fs::file_size(ToUtf8(result->outputPath.str())), 0u) << name;
        }
    }
    // 3 is kConvertFailed: the five files that have it are the five that have a reason below.
    // Whole maps are compared, so a missing or an extra file also shows up as a difference.
    EXPECT_EQ(states, (std::map<std::string, int>{{"anim.gif", 2}, {"cmyk 名 100%.jpg", 2}, {"cut.jpg", 3},
                                                   {"gone.png", 3}, {"good.png", 2},
                                                   {"huge.png", 3}, {"page.ps", 3}, {"text.png", 3}, {"wide.png", 2}}));
    // The user's words, never the engine's.
    const std::wstring damaged = L"图片解析异常，文件可能已损坏";
    EXPECT_EQ(reasons, (std::map<std::string, std::wstring>{
                           {"cut.jpg", damaged},
                           {"gone.png", L"文件不存在：文件可能被删除/重命名/被移动到其他路径"},
                           {"huge.png", L"图片尺寸过大，无法处理"},
                           {"page.ps", L"不支持该文件格式"},
                           {"text.png", damaged}}));
    for (const auto& [name, bytes] : before) EXPECT_EQ(testing_support::FileBytes(in / name), bytes) << name;
    for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary left: " << entry.path();
    }
    // The GIF has two frames and a JPEG holds one picture, so a single 40 × 30 image is expected
    // and no numbered series.
    EXPECT_EQ(testing_support::Identify(dir.path() / "out" / "anim.jpg", "%w %h"), "40 30");
}

// Another user who may write into the output folder swaps every hidden name for a link to the
// user's own file as soon as it appears or goes: the picture goes into the file the task made
// and takes its final name from that file, never through a name.
TEST(CConvertTaskTest, ALinkPutInPlaceOfTheHiddenOutputIsNeverWrittenThrough) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    ASSERT_TRUE(testing_support::MakeImage({"-size", "320x200", "plasma:"}, dir.path() / "photo.png"));
    const fs::path precious = dir.WriteFile("precious.txt", "the user's own");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // Constructed once the folder exists, since that is what it watches, and before the task is
    // created, so that the first hidden name is already seen.
    const testing_support::NameSwapper swapper(out.string(), precious.string());
    // Together with the count of swaps below, this keeps the test from passing when no name was
    // ever swapped.
    ASSERT_TRUE(swapper.Watching());
    ResultWindow window;
    CImgTaskManager manager(1);
    ImgConvertParam param;
    param.formatName = L"JPG";
    param.quality = 35;
    param.outputDir = SStringW(out.wstring());
    param.createSubFolder = false;
    CiImageItem item;
    item.path = SStringW((dir.path() / "photo.png").wstring());
    manager.CreateConvertTask(item, param, window.Handle());
    ASSERT_TRUE(window.PumpUntil(1));
    EXPECT_EQ(window.results[0]->state, CImgTaskResult::kConverted);
    EXPECT_GT(swapper.Swaps(), 0);
    // Compared inside EXPECT_TRUE, so a failure prints the message and not the bytes of a whole
    // picture.
    EXPECT_TRUE(testing_support::FileBytes(precious) == "the user's own") << "the user's own file was written through a link";
    // is_symlink looks at the name itself. The check by Identify below would follow a link and
    // could not tell.
    EXPECT_FALSE(fs::is_symlink(out / "photo.jpg"));
    EXPECT_EQ(testing_support::Identify(out / "photo.jpg", "%m %w %h"), "JPEG 320 200");
}

// A target size set on the page reaches the encoder: the fake converter is handed it with the
// quality, and the real engine brings a 1000x750 photo (about 95 KB at quality 80) to 20 KB or
// less without flagging it as above its target.
TEST(CConvertTaskTest, ATargetSizeGoesFromThePoolToTheEncoder) {
    constexpr uint32_t kTarget = 20 * 1024;
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    const fs::path photo = dir.path() / "photo.jpg";
    // The fixed seed makes plasma draw the same picture on each run, so the size to be reached
    // does not vary.
    ASSERT_TRUE(testing_support::MakeImage({"-size", "1000x750", "-seed", "3", "plasma:", "-quality", "92"}, photo));
    ImgConvertParam param;
    param.formatName = L"JPG";
    param.quality = 80;
    param.targetSize = kTarget;
    param.outputDir = SStringW((dir.path() / "out").wstring());
    param.createSubFolder = false;
    CiImageItem item;
    item.path = SStringW(FromUtf8(photo.string()));
    for (const bool fake : {true, false}) {
        SCOPED_TRACE(fake ? "recording converter" : "real engine");
        // Declared before the manager and therefore destroyed after it: the fakes stay in place
        // until the pool is gone. In the second round the pointer stays null and the real engine
        // is used.
        std::unique_ptr<ScopedFakeConverters> fakes;
        if (fake) fakes = std::make_unique<ScopedFakeConverters>();
        ResultWindow window;
        CImgTaskManager manager(2);
        manager.CreateConvertTask(item, param, window.Handle());
        ASSERT_TRUE(window.PumpUntil(1));
        const CImgTaskResult& result = *window.results[0];
        ASSERT_EQ(result.state, CImgTaskResult::kConverted) << ToUtf8(result.errorText.str());
        if (fake) {
            const std::vector<std::string> calls = fakes->Calls();
            // The fake records each call as text, here "SetQuality 80 JPG 20480": the quality, the
            // format and the target in bytes, 20 × 1024.
            EXPECT_NE(std::find(calls.begin(), calls.end(), "SetQuality 80 JPG " + std::to_string(kTarget)), calls.end())
                << testing::PrintToString(calls);
            // Frees the name photo.jpg, which the real engine's round would otherwise find taken
            // and turn into photo_0.jpg.
            fs::remove(ToUtf8(result.outputPath.str()));
            continue;
        }
        const fs::path output = ToUtf8(result.outputPath.str());
        EXPECT_GT(fs::file_size(output), 0u);
        EXPECT_LE(fs::file_size(output), kTarget);
        EXPECT_FALSE(result.aboveTarget);
    }
}

// --- runs in a child process: a kill, a file-size limit ---

constexpr char kChildMode[] = "PELLORA_IMG_CHILD";

// Does nothing unless started by one of the tests below: then converts PELLORA_IMG_SRC into
// PELLORA_IMG_OUT with the real engine. "fsize" limits the file size first and expects the
// write to fail with the output-path reason.
TEST(CConvertTaskChild, ConvertsOneFileWhenAsked) {
    // In an ordinary run of the whole program the variable is unset and the test passes without
    // doing anything.
    const char* mode = std::getenv(kChildMode);
    if (mode == nullptr) return;
    const std::string limit = mode;
    // Has to come before the task runs, since the steps it may kill at are part of making the
    // hidden output.
    testing_support::KillAtListingStepAsTold();
    if (limit == "fsize") {
        // 64 KiB, as soft and hard limit, for the whole process from here on, which is why this
        // runs in a child. The signal has to be ignored too: SIGXFSZ by default ends the process,
        // and only when it is ignored does the write return an error that the task can report.
        const rlimit small{64 * 1024, 64 * 1024};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ::signal(SIGXFSZ, SIG_IGN);
    }
    ResultWindow window;
    CConvertTask task(SStringW(FromUtf8(std::getenv("PELLORA_IMG_SRC"))), SStringW());
    task.param.outputDir = SStringW(FromUtf8(std::getenv("PELLORA_IMG_OUT")));
    task.param.createSubFolder = false;
    // Top quality on a noise image gives a large output, far beyond 64 KiB for the 800 × 600
    // pixels used with "fsize".
    task.param.quality = 100;
    // Searching for a quality that meets the size means encoding repeatedly, which gives the
    // parent time to kill the engine at work.
    if (limit == "kill") task.param.targetSize = 200000;  // a long size search
    task.notifyWindow = window.Handle();
    RunAsWorker(task);
    ASSERT_EQ(window.results.size(), 1u);
    const CImgTaskResult& result = *window.results[0];
    EXPECT_EQ(result.cancelled, 0);
    // For the kill modes an uncancelled result is enough. The parent judges those by how the
    // process ended and by what is left on disk.
    if (limit != "fsize") return;
    EXPECT_EQ(result.state, CImgTaskResult::kConvertFailed);
    // A write past the limit fails with EFBIG, as a full disk or quota would with their own.
    EXPECT_EQ(result.errorText.str(), L"硬件(磁盘)存储空间不足");
}

// This test program again, running only the child test above on a noise image of the given
// size made in `dir`: output into dir/out, scratch under dir/cache, its own output into
// dir/child.log; killed at the listing step `killAt` when one is given. -1 when it could not be
// started.
pid_t StartChild(const std::string& mode, int width, int height, const fs::path& dir, const std::string& killAt = "") {
    const fs::path source = dir / "noise.png";
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    // Noise hardly compresses, so the size of the output follows from the dimensions and does not
    // shrink to almost nothing.
    if (!testing_support::MakeImageWithPillow("Image.merge('RGB', [Image.effect_noise((" + size + "), 60)] * 3).save(out)",
                                              source)) {
        return -1;
    }
    // Only the path is passed on: the folder is not made here but by the task, so a parent may
    // look for it before it exists.
    const fs::path out = dir / "out";
    const fs::path cacheHome = dir / "cache";
    const fs::path log = dir / "child.log";
    // XDG_CACHE_HOME keeps the child's scratch files inside the test's own folder, where the
    // parent can inspect them and where nothing of the user's cache is touched.
    std::vector<std::string> environment = {std::string(kChildMode) + "=" + mode, "PELLORA_IMG_SRC=" + source.string(),
                                            "PELLORA_IMG_OUT=" + out.string(), "XDG_CACHE_HOME=" + cacheHome.string()};
    if (!killAt.empty()) environment.push_back(std::string(testing_support::kKillAtVariable) + "=" + killAt);
    const pid_t pid = testing_support::StartSelfAsChild("CConvertTaskChild.ConvertsOneFileWhenAsked", environment,
                                                        log.string());
    // Zero and negative values both become -1, so a caller needs only one check, and kill is not
    // called with a value that addresses a whole process group.
    return pid > 0 ? pid : -1;
}

// The child's exit status as waitpid reports it.
int WaitFor(pid_t pid) {
    int status = 0;
    // A signal may interrupt the wait before the child has ended; the wait is then simply
    // repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Killed at each step of making its hidden output, and while the engine works on it: nothing is
// under a final name, and the next start leaves nothing of the run.
TEST(CConvertTaskTest, AKilledConversionLeavesNothingUnderAFinalNameAndNothingAfterTheNextStart) {
    // With a named step the child is killed at that step by its own hook. With the empty one this
    // test watches the folders and sends the kill itself.
    for (const std::string step : {"file listed", "file named", ""}) {
        SCOPED_TRACE(step.empty() ? "while the engine works" : "killed once " + step);
        testing_support::TempDir dir;
        const fs::path out = dir.path() / "out";
        const fs::path cacheHome = dir.path() / "cache";
        // 6000 × 4000 is 24 million pixels, enough to keep the engine busy while the folders are
        // polled. The named steps come before that work, so a small picture will do.
        const pid_t pid = StartChild("kill", step.empty() ? 6000 : 600, step.empty() ? 4000 : 400, dir.path(), step);
        ASSERT_GT(pid, 0);
        // Each process has a scratch folder named after its pid, so the child's can be told from
        // this process's own.
        const fs::path scratch = cacheHome / "PelloraRODiver" / "scratch" / std::to_string(pid);
        // Killed once the output is under way and the engine has its scratch folder.
        bool started = !step.empty();
        bool ended = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Three ways out: the output and the engine's folder are both there, the child has ended
        // early, or two minutes have passed. A named step skips the loop, as started is already
        // true.
        while (!started && !ended && std::chrono::steady_clock::now() < deadline) {
            started = !EntriesIn(out).empty() && fs::exists(scratch / "magick");
            int status = 0;
            // A waitpid that returns the pid also reaps the child. ended then keeps the code below
            // from killing or waiting for a pid that is no longer this child's. The child is not
            // polled once started is true, so in that case it is still there to be killed.
            ended = !started && ::waitpid(pid, &status, WNOHANG) == pid;
            if (!started && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            if (step.empty()) { ASSERT_EQ(::kill(pid, SIGKILL), 0); }
            const int status = WaitFor(pid);
            // Applies to both ways of killing: a child that missed its step and ran to the end
            // would exit normally and fail here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the step";
        }
        ASSERT_TRUE(started) << testing_support::FileBytes(dir.path() / "child.log");
        // A hidden file may be left at this point, since a killed process cannot clean up after
        // itself.
        for (const std::string& name : EntriesIn(out)) EXPECT_EQ(name.front(), '.') << "under a final name: " << name;
        // Points this process at the child's cache folder for the clean-up below, and only for the
        // rest of this round.
        testing_support::ScopedEnv home("XDG_CACHE_HOME", cacheHome.string());
        // Checked first, as its absence afterwards would otherwise prove nothing.
        EXPECT_TRUE(fs::exists(scratch));
        // What the next start of the program does. The child has been waited for by now, so its
        // pid no longer belongs to a running process.
        win32::RemoveStaleScratch();
        EXPECT_FALSE(fs::exists(scratch));
        // The clean-up also reaches the hidden output, although that lies in the output folder and
        // not in the scratch folder.
        EXPECT_EQ(EntriesIn(out), std::vector<std::string>{});
    }
}

TEST(CConvertTaskTest, AWriteBeyondTheFileSizeLimitFailsTheRowAndLeavesNothing) {
    testing_support::TempDir dir;
    const pid_t pid = StartChild("fsize", 800, 600, dir.path());
    ASSERT_GT(pid, 0);
    const int status = WaitFor(pid);
    // A normal exit is required first: a child ended by SIGXFSZ would have no exit status to look
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 means that the child's own expectations held, among them the failed state and the
    // disk-space reason. Otherwise its log is shown.
    EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::FileBytes(dir.path() / "child.log");
    // Neither a final name nor a hidden file remains: here the process lived on and had to remove
    // its partial output itself.
    EXPECT_EQ(EntriesIn(dir.path() / "out"), std::vector<std::string>{});
}

}  // namespace
