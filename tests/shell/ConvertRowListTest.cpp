#include "ConvertRowList.h"

#include <gtest/gtest.h>

#include "ConvertItem.h"

namespace {

std::string Join(const std::vector<char>& rows) { return std::string(rows.begin(), rows.end()); }

TEST(ConvertRowListTest, MoveRowBlockLandsBeforeTheDropRowOrAfterItWhenItsUpperNeighbourMoved) {
    const struct {
        std::vector<int> selection;
        int drop;
        const char* want;
        std::vector<int> newSelection;
    } kCases[] = {
        {{1}, 3, "ACBDE", {2}},            // onto its lower neighbour's neighbour: after the drop row
        {{2}, 3, "ABDCE", {3}},            // onto its lower neighbour: the two swap
        {{0, 4}, 2, "BAECD", {1, 2}},      // two rows from both ends gather before C
        {{0}, 5, "BCDEA", {4}},            // past the end: appended
        {{4}, 0, "EABCD", {0}},            // to the top
        {{3, 1}, 0, "BDACE", {0, 1}},      // the selection's order does not matter
        {{1, 2}, 99, "ADEBC", {3, 4}},     // far past the end
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        std::vector<char> rows = {'A', 'B', 'C', 'D', 'E'};
        std::vector<int> selection = c.selection;
        MoveRowBlock(rows, c.drop, selection);
        EXPECT_EQ(Join(rows), c.want);
        EXPECT_EQ(selection, c.newSelection);
    }
    std::vector<char> none;
    std::vector<int> selection = {0};
    MoveRowBlock(none, 0, selection);
    EXPECT_TRUE(none.empty());
}

TEST(ConvertRowListTest, SamePathTwiceIsADuplicateExactlyAndCaseSensitively) {
    ConvertRowList<ConvertItem> list;
    EXPECT_EQ(list.Add(L"/in/a.pdf"), L"");
    EXPECT_EQ(list.Add(L"/in/a.pdf"), L"已存在重复文件");
    EXPECT_EQ(list.Add(L"/in/A.pdf"), L"");
    EXPECT_EQ(list.Add(L"/in//a.pdf"), L"");
    EXPECT_EQ(list.Count(), 3);
}

TEST(ConvertRowListTest, AnItemItsListRefusesIsReleasedAndItsPathStaysFree) {
    ConvertRowList<ConvertItem> list;
    std::shared_ptr<const ConvertItem> refused;
    auto refuseB = [&refused](const ConvertItem& item) {
        if (item.fileName != L"b.pdf") return std::wstring();
        refused = item.shared_from_this();
        return std::wstring(L"PDF解析异常");
    };
    EXPECT_EQ(list.Add(L"/in/a.pdf", refuseB), L"");
    EXPECT_EQ(list.Add(L"/in/b.pdf", refuseB), L"PDF解析异常");
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->IsInList());
    EXPECT_FALSE(list.HasPath(L"/in/b.pdf"));
    EXPECT_EQ(list.Count(), 1);
    // Refused again for the same reason, not as a duplicate; and a duplicate is never shown.
    EXPECT_EQ(list.Add(L"/in/b.pdf", refuseB), L"PDF解析异常");
    EXPECT_EQ(list.Add(L"/in/a.pdf", [](const ConvertItem&) -> std::wstring {
        ADD_FAILURE() << "a duplicate was made";
        return L"";
    }),
              L"已存在重复文件");
}

TEST(ConvertRowListTest, RemovedRowsAreReleasedAndTheirPathsFreed) {
    ConvertRowList<ConvertItem> list;
    ASSERT_EQ(list.Add(L"/in/a.pdf"), L"");
    ASSERT_EQ(list.Add(L"/in/b.pdf"), L"");
    const auto a = list.At(0);
    EXPECT_EQ(list.RemoveAt(5), nullptr);
    EXPECT_EQ(list.RemoveAt(0), a);
    EXPECT_FALSE(a->IsInList());
    EXPECT_FALSE(list.HasPath(L"/in/a.pdf"));
    EXPECT_EQ(list.Add(L"/in/a.pdf"), L"");  // may come back
    const auto b = list.At(0);
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(b->IsInList());
    EXPECT_EQ(list.At(0), nullptr);
}

// A row whose maker refuses it leaves the path free and reports the maker's reason; while the
// maker runs, the path already counts as listed.
TEST(ConvertRowListTest, AddMadeKeepsOnlyRowsItsMakerBuiltAndReportsItsReason) {
    ConvertRowList<ConvertItem> list;
    auto refuse = [](const std::wstring&, std::wstring& reason) -> std::shared_ptr<ConvertItem> {
        reason = L"不支持该文件格式";
        return nullptr;
    };
    EXPECT_EQ(list.AddMade(L"/in/a.mp4", refuse), L"不支持该文件格式");
    EXPECT_FALSE(list.HasPath(L"/in/a.mp4"));
    EXPECT_EQ(list.Count(), 0);
    std::wstring seenDuring;
    auto build = [&list, &seenDuring](const std::wstring& path, std::wstring&) {
        seenDuring = list.AddMade(path, [](const std::wstring&, std::wstring&) { return nullptr; });
        return std::make_shared<ConvertItem>(path);
    };
    EXPECT_EQ(list.AddMade(L"/in/a.mp4", build), L"");
    EXPECT_EQ(seenDuring, L"已存在重复文件");
    EXPECT_EQ(list.AddMade(L"/in/a.mp4", build), L"已存在重复文件");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->sourcePath, L"/in/a.mp4");
}

TEST(ConvertRowListTest, MoveKeepsThePathsAndRewritesTheSelection) {
    ConvertRowList<ConvertItem> list;
    for (const wchar_t* p : {L"/a.pdf", L"/b.pdf", L"/c.pdf"}) ASSERT_EQ(list.Add(p), L"");
    std::vector<int> selection = {0};
    list.Move(3, selection);
    EXPECT_EQ(list.At(2)->sourcePath, L"/a.pdf");
    EXPECT_EQ(selection, std::vector<int>{2});
    EXPECT_EQ(list.Add(L"/a.pdf"), L"已存在重复文件");
}

}  // namespace
