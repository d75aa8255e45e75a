/*
 * Checks the list of images, which finds its rows by path as well as by index. GetAt and GetByKey
 * hand out copies, so a changed field returns to the list only through Put or a setter. The
 * progress cell is the exception: copies share it by pointer, and a write through one shows in the
 * list at once. The tests also fix what each call returns for a missing row and when a row's stop
 * mark comes and goes.
 */
#include "CiImageList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ListText.h"
#include "TempDir.h"

namespace {

// The path is the key; the fields not set here keep their defaults, such as result -2 and run
// state 1.
CiImageItem Item(const wchar_t* path) {
    CiImageItem item;
    item.path = path;
    item.fileName = path;
    return item;
}

TEST(CiImageListTest, PutReplacesAListedPathInPlaceProgressCellIncluded) {
    CiImageList list;
    list.Put(Item(L"/a.png"));
    list.Put(Item(L"/b.png"));
    CiImageItem again = Item(L"/a.png");
    again.sizeText = L"2.00KB";
    *again.progress = 40;
    // The path is already listed, so the row keeps index 0 and takes over the new item whole, its
    // progress cell replacing the old one.
    list.Put(again);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(L"/a.png"), 0);
    const CiImageItem copy = list.GetAt(0);
    EXPECT_EQ(copy.sizeText.str(), L"2.00KB");
    EXPECT_EQ(copy.progress, again.progress);  // the copy shares the live cell
    *again.progress = 70;
    EXPECT_EQ(list.GetByKey(L"/a.png").progress->load(), 70);
}

TEST(CiImageListTest, RemovingRenumbersAndMissingRowsChangeNothing) {
    testing_support::TempDir dir;
    const auto temp = dir.WriteFile("companion.tmp", "x");
    CiImageList list;
    for (const wchar_t* p : {L"/a", L"/b", L"/c"}) list.Put(Item(p));
    // The copy has to be put back, or the listed row would not know its temporary file and
    // removing it would leave that file on disk.
    CiImageItem b = list.GetAt(1);
    b.tempFile = SStringW(temp.wstring());
    list.Put(b);
    EXPECT_EQ(list.RemoveItemAt(1), 1);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(L"/c"), 1);
    EXPECT_EQ(list.IndexOf(L"/b"), -1);
    // The result is 1 for a missing row too, so only the count tells whether something was
    // removed.
    EXPECT_EQ(list.RemoveItemAt(7), 1);
    EXPECT_EQ(list.RemoveItemAt(-1), 1);
    EXPECT_EQ(list.Count(), 2);
    // Letter case makes two items.
    list.Put(Item(L"/C"));
    EXPECT_EQ(list.Count(), 3);
    list.RemoveAllItems();
    EXPECT_EQ(list.Count(), 0);
}

TEST(CiImageListTest, MissingKeysGiveDefaultsAndTheDocumentedResults) {
    CiImageList list;
    list.Put(Item(L"/a"));
    const CiImageItem none = list.GetByKey(L"/zz");
    EXPECT_TRUE(none.path.IsEmpty());
    EXPECT_EQ(none.result, -2);
    EXPECT_EQ(none.runState, 1);
    EXPECT_EQ(none.progress->load(), 0);
    // The default item has a cell of its own, so writing progress to it cannot move a listed row.
    EXPECT_NE(none.progress, list.GetAt(0).progress);
    EXPECT_EQ(list.SetRunState(L"/zz", 0), -2);
    EXPECT_EQ(list.SetRunStateAt(5, 0), -2);
    EXPECT_EQ(list.SetOutputSize(L"/zz", 10), -1);
    EXPECT_EQ(list.ResetOutputSizeAt(5), -1);
    EXPECT_EQ(list.ResetProgress(L"/zz"), 0);
    // Unlike GetByKey, Get throws on a missing key, and what it throws is a wide string pointer
    // that a handler for std::exception would not catch.
    try {
        list.Get(L"/zz");
        ADD_FAILURE() << "no throw";
    } catch (const wchar_t* text) {
        EXPECT_EQ(std::wstring(text), L"call WqVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
}

TEST(CiImageListTest, FieldSettersReturnWhatWasThere) {
    CiImageList list;
    list.Put(Item(L"/a"));
    *list.GetAt(0).progress = 55;
    // Each setter returns the value it replaces: the run state goes from its default 1 to 0 and
    // then to -1, so the two calls give 1 and 0.
    EXPECT_EQ(list.SetRunState(L"/a", 0), 1);
    EXPECT_EQ(list.SetRunStateAt(0, -1), 0);
    EXPECT_EQ(list.ResetProgressAt(0), 55);
    EXPECT_EQ(list.SetOutputSize(L"/a", 2048), 0);
    EXPECT_EQ(list.GetAt(0).outputSizeText.str(), FormatFileSize(2048).str());
    EXPECT_EQ(list.ResetOutputSizeAt(0), 2048);
    list.SetError(L"/a", 3, L"why");
    // Marking the row pending sets its result to -1 but keeps the error code and text set just
    // before.
    list.MarkPendingAt(0);
    list.SetOutputPath(L"/a", L"/out/a.jpg");
    const CiImageItem a = list.GetAt(0);
    EXPECT_EQ(a.errorCode, 3);
    EXPECT_EQ(a.errorText, L"why");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.outputPath, L"/out/a.jpg");
    list.SetResult(L"/a", 1);
    EXPECT_EQ(list.GetAt(0).result, 1);
}

// A cancel marks the rows still pending, or the one named; an outcome, a new run's reset or the
// run's end takes the mark off.
TEST(CiImageListTest, StoppingMarksPendingRowsUntilAnOutcomeAResetOrTheEnd) {
    CiImageList list;
    for (const wchar_t* path : {L"/a", L"/b", L"/c", L"/d"}) list.Put(Item(path));
    for (int i = 0; i < 3; ++i) list.MarkPendingAt(i);
    list.SetResult(L"/c", CiImageItem::kSucceeded);
    // A null path means every pending row: /c has its outcome and /d was never marked pending, so
    // only /a and /b are marked.
    list.MarkStopping(nullptr);
    auto marks = [&list] {
        std::wstring out;
        for (int i = 0; i < list.Count(); ++i) out += list.GetAt(i).stopping ? L'S' : L'-';
        return out;
    };
    EXPECT_EQ(marks(), L"SS--");
    list.SetResult(L"/a", CiImageItem::kNoOutcome);  // cancelled: still a row of the run
    list.SetResult(L"/b", CiImageItem::kSucceeded);  // ended before its cancel came
    EXPECT_EQ(marks(), L"S---");
    const SStringW d = L"/d";
    // A named row is marked even though it is not pending.
    list.MarkStopping(&d);
    list.MarkPendingAt(0);
    EXPECT_EQ(marks(), L"---S");
    list.ClearStopping();
    EXPECT_EQ(marks(), L"----");
}

}  // namespace
