/*
 * Checks how page-range texts become page numbers, spans and fitted selections. Most tests run a
 * table of texts and page counts through one call and compare the result with pages written out by
 * hand. The span test instead takes its expected pages from the list parser, made ascending and
 * unique, so the two readings of a text must agree. The costly inputs run in child processes with
 * a small stack or limited memory, where an overflow or a failed allocation ends only the child.
 * The shared selection is process-wide state, so its test resets it before and after use.
 */
#include "PdfPageSelection.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "PdfImageFixtures.h"
#include "Utf.h"

namespace {

// Both ends are included, and a last page below the first gives an empty list.
std::vector<int> Span(int first, int last) {
    std::vector<int> pages;
    for (int p = first; p <= last; ++p) pages.push_back(p);
    return pages;
}

// Runs `work` to its end on a thread with a 256 KiB stack; false when no thread could start.
bool RunOnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 150,000 characters on 262,144 bytes leave under two bytes of stack per character, so a
    // reader recursing once per character overflows here, though it might pass on a larger default
    // stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create takes, so
    // the work travels through the void pointer instead.
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // The const_cast only fits the void* parameter: the lambda above casts back to const before
    // calling.
    const bool started = pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    // Joining before the return keeps `work`, and the locals it captured by reference, alive while
    // the thread uses them. It also lets the caller read results the work stored there.
    if (started) pthread_join(thread, nullptr);
    return started;
}

// A negative number counts back from the last page: of 10 pages, -3 is page 8, so "-3-" gives 8, 9
// and 10. Zero stands for the last page in these lists, and 12 is capped to 10. An unreadable item
// such as x is skipped and the rest still count. A stepped span counts only as the whole text, so
// "1-5/2,7" yields just 7.
TEST(PdfPageSelectionTest, ParsePageRangeReadsItemsInOrder) {
    const struct {
        int count;
        const wchar_t* text;
        std::vector<int> pages;
    } kCases[] = {
        {10, L"1-", Span(1, 10)},
        {10, L"1-3", {1, 2, 3}},
        {10, L"-3-", {8, 9, 10}},
        {10, L"-1", {10}},
        {10, L"3--1", Span(3, 10)},
        {10, L"5-3", {}},
        {10, L"2, 4 ,x,12", {2, 4, 10}},
        {10, L"1-0", Span(1, 10)},
        {10, L"-0-", {10}},
        {10, L"1 - 3", {1, 2, 3}},
        {10, L"1,,3", {1, 3}},
        {10, L"ODD", {}},                      // not the keyword
        {10, L"odd", {1, 3, 5, 7, 9}},
        {10, L"even", {2, 4, 6, 8, 10}},
        {1, L"odd", {1}},
        {1, L"even", {}},
        {5, L"3,1,3", {3, 1, 3}},              // order and duplicates kept
        {10, L"-20", {1}},                     // below the first page: page 1
        {10, L"0", {10}},
        {0, L"1-", {}},
        {-3, L"odd", {}},
        // Every S-th page of a span, as a whole text: bounds capped at the count.
        {10, L"1-9/2", {1, 3, 5, 7, 9}},
        {10, L"2-10/3", {2, 5, 8}},
        {10, L"3-3/2", {3}},
        {3, L"1-9/2", {1, 3}},
        {2, L"5-9/2", {2}},
        {10, L"1-/2", {}},                     // not a stepped span, nor an item
        {10, L"1-5/2,7", {7}},
        {10, L"0-5/2", {}},
        {10, L"5-3/2", {}},
        {10, L"1-5/0", {}},
        {10, L"1-5/", {}},
        // Unreadable texts.
        {10, L"", {}},
        {10, L",", {}},
        {10, L"x", {}},
        {10, L"--3", {}},
        {10, L"1-2-3", {}},
        {10, L"\u3000", {}},
        // Numbers past the int range saturate instead of wrapping.
        {10, L"12345678901234567890", {10}},
        {10, L"-12345678901234567890", {1}},
        {10, L"2-99999999999999999999", Span(2, 10)},
        {10, L"-99999999999999999999-2", {1, 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.text) + " of " + std::to_string(c.count));
        EXPECT_EQ(ParsePageRange(c.count, c.text), c.pages);
    }
}

// The pages a run draws, as the renderer takes them from ParsePageRange: ascending, once each,
// every page when none is listed.
std::vector<int> DrawnPages(int count, const std::wstring& text) {
    std::vector<int> pages = ParsePageRange(count, text);
    // A text that lists nothing, such as "5-3" or "ODD", draws the whole document.
    if (pages.empty() && count > 0) pages = Span(1, count);
    std::sort(pages.begin(), pages.end());
    // unique drops only neighbouring repeats, so the sort has to come first: 3,1,3 becomes 1,3,3
    // and then 1,3.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// The spans of a selection hold the pages a run draws, no others, and their text names the same
// pages again.
TEST(PdfPageSelectionTest, SelectedSpansHoldThePagesARunDraws) {
    const wchar_t* kTexts[] = {L"1-", L"1-3", L"-3-", L"-1", L"3--1", L"5-3", L"2, 4 ,x,12", L"1-0", L"-0-",
                               L"1,,3", L"ODD", L"odd", L"even", L"3,1,3", L"-20", L"0", L"", L"x", L"1-2-3",
                               L"12345678901234567890", L"2-99999999999999999999", L"1-3,2-5,7,8,10-",
                               L"9-10,1-2,4", L"6-7,5,8", L"1-9/2", L"2-10/2", L"3-11/4", L"2-2/2", L"5-9/3",
                               L"0-5/2", L"1-5/2,7", L"1-/2"};
    // The counts 10 and 11 move the last odd page from 9 to 11 while the last even page stays 10;
    // the small counts push many bounds past the end.
    for (const int count : {1, 2, 3, 10, 11}) {
        for (const wchar_t* text : kTexts) {
            SCOPED_TRACE(win32::EncodeUtf8(text) + " of " + std::to_string(count));
            const std::vector<int> drawn = DrawnPages(count, text);
            const SelectedPageSpans spans = SelectPageSpans(count, text);
            std::vector<int> held;
            // The loop starts below page 1 and ends past the count, so a span reaching outside the
            // document fails too.
            for (int page = -1; page <= count + 2; ++page) {
                if (spans.Contains(page)) held.push_back(page);
            }
            EXPECT_EQ(held, drawn);
            // Stepping from page to page reaches the same pages, from any page before them.
            for (int from = -1; from <= count + 2; ++from) {
                std::vector<int> stepped;
                // Next gives the first held page after its argument and 0 when none is left, so 0
                // ends the walk.
                for (int page = spans.Next(from); page != 0; page = spans.Next(page)) stepped.push_back(page);
                std::vector<int> after;
                for (const int page : drawn) {
                    if (page > from) after.push_back(page);
                }
                EXPECT_EQ(stepped, after) << "from " << from;
            }
            EXPECT_EQ(spans.Count(), static_cast<int64_t>(drawn.size()));
            // The text is read again with the same count; its wording may differ from the input as
            // long as the pages match.
            EXPECT_EQ(DrawnPages(count, spans.Text()), drawn) << win32::EncodeUtf8(spans.Text());
        }
    }
    // 1-3 and 2-5 overlap and join into 1-5, the neighbours 7 and 8 become 7-8, and the open 10-
    // closes at page 10.
    EXPECT_EQ(SelectPageSpans(10, L"1-3,2-5,7,8,10-").Text(), L"1-5,7-8,10");
    // By number, never by a keyword that a document of more pages would read otherwise.
    EXPECT_EQ(SelectPageSpans(10, L"odd").Text(), L"1-9/2");
    EXPECT_EQ(SelectPageSpans(11, L"even").Text(), L"2-10/2");
    // A step that reaches only one page is written as a single number.
    EXPECT_EQ(SelectPageSpans(2, L"odd").Text(), L"1");
    EXPECT_EQ(SelectPageSpans(2, L"even").Text(), L"2");
    // Steps of 4 from 3 reach 7 and then 11, which is past page 10, so the text ends at 7, the
    // last page held.
    EXPECT_EQ(SelectPageSpans(10, L"3-11/4").Text(), L"3-7/4");
    // With no pages in the document, the rule that an empty list means every page has nothing to
    // add.
    EXPECT_EQ(SelectPageSpans(0, L"1-").Count(), 0);
    EXPECT_FALSE(SelectPageSpans(0, L"1-").Contains(1));
}

// A count of billions (a file may state any) is held by the text's items, at once.
TEST(PdfPageSelectionTest, SelectedSpansOfBillionsOfPagesCostNoMoreThanTheirText) {
    const auto start = std::chrono::steady_clock::now();
    const SelectedPageSpans all = SelectPageSpans(INT_MAX, L"1-");
    const SelectedPageSpans odd = SelectPageSpans(INT_MAX, L"odd");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5);
    EXPECT_EQ(all.Count(), int64_t{INT_MAX});
    EXPECT_EQ(all.Text(), L"1-2147483647");
    EXPECT_EQ(odd.Text(), L"1-2147483647/2");
    EXPECT_TRUE(all.Contains(INT_MAX));
    // INT_MAX is odd, so the odd pages number 2147483648 / 2 = 1073741824. The sum is made in 64
    // bits because it does not fit an int.
    EXPECT_EQ(odd.Count(), (int64_t{INT_MAX} + 1) / 2);
    EXPECT_TRUE(odd.Contains(INT_MAX));
    EXPECT_FALSE(odd.Contains(INT_MAX - 1));
    EXPECT_EQ(odd.Next(INT_MAX - 2), INT_MAX);
    // One more step from INT_MAX would not fit an int; the answer has to be 0, not a wrapped
    // number.
    EXPECT_EQ(odd.Next(INT_MAX), 0);
    EXPECT_EQ(all.Next(INT_MAX - 1), INT_MAX);
}

// Unlike ParsePageRange, this drops an item that leaves the document instead of capping it: "3-12"
// of 10 gives nothing. Pages come back ascending and once each, while the text keeps the items'
// order and repeats: "7, 2-3, 3" gives pages 2, 3, 7 and the text "7,2-3,3".
TEST(PdfPageSelectionTest, NormalizePageRangeKeepsOnlyWholeItemsInsideTheFile) {
    const struct {
        int count;
        const wchar_t* text;
        std::vector<int> pages;
        const wchar_t* normalized;
    } kCases[] = {
        {10, L"1,3,5-7", {1, 3, 5, 6, 7}, L"1,3,5-7"},
        {10, L"7, 2-3, 3", {2, 3, 7}, L"7,2-3,3"},
        {10, L"0,11,-2,4-", {}, L""},
        {10, L"3-12", {}, L""},
        {10, L"007", {7}, L"007"},
        {10, L"4-4", {4}, L"4"},
        {10, L"5-3", {}, L""},
        {10, L"a,2", {2}, L"2"},
        {10, L"99999999999999999999,1", {1}, L"1"},
        {10, L"1-99999999999999999999", {}, L""},
        // Overlapping and nested ranges: each page once.
        {20, L"1-10,2-3,5-12", Span(1, 12), L"1-10,2-3,5-12"},
        {20, L"5-12,1-10,2-3", Span(1, 12), L"5-12,1-10,2-3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.text));
        // The old value shows that a text with no usable item still overwrites the out-text, with
        // an empty one.
        std::wstring normalized = L"old";
        EXPECT_EQ(NormalizePageRange(c.count, c.text, &normalized), c.pages);
        EXPECT_EQ(normalized, c.normalized);
    }
    // Nothing to read: the out-text is not touched.
    for (const auto& [count, text] : {std::pair<int, const wchar_t*>{0, L"1"}, {5, L""}}) {
        std::wstring normalized = L"old";
        EXPECT_TRUE(NormalizePageRange(count, text, &normalized).empty());
        EXPECT_EQ(normalized, L"old");
    }
}

TEST(PdfPageSelectionTest, ItemsOfAnyLengthAreReadWithoutDeepRecursion) {
    // A pasted item of 150,000 characters and more, read on a small stack: reading must not
    // recurse once per character.
    const std::wstring zeros(150000, L'0');
    // The two readers differ on some items: the open range gives 9 and 10 when parsed but is
    // dropped by normalizing, as is the negative number.
    const struct {
        const char* what;
        std::wstring text;
        std::vector<int> parsed;
        std::vector<int> normalized;
        std::wstring normalizedText;
    } kCases[] = {
        {"one long number", zeros + L"3", {3}, {3}, zeros + L"3"},
        {"a long range", zeros + L"2-" + zeros + L"4", {2, 3, 4}, {2, 3, 4}, zeros + L"2-" + zeros + L"4"},
        {"a long open range", zeros + L"9-", {9, 10}, {}, L""},
        {"a long negative number", L"-" + zeros + L"1", {10}, {}, L""},
        {"letters", std::wstring(150000, L'x'), {}, {}, L""},
        {"blanks around a number", std::wstring(75000, L' ') + L"5" + std::wstring(75000, L'\t'), {5}, {5}, L"5"},
        {"commas only", std::wstring(150000, L','), {}, {}, L""},
        {"many short items", [] {
             // The trailing comma adds no item: parsing gives page 7 40,000 times, normalizing
             // gives it once, with a text of 40,000 sevens and no last comma.
             std::wstring t;
             for (int i = 0; i < 40000; ++i) t += L"7,";
             return t;
         }(), std::vector<int>(40000, 7), {7}, [] {
             std::wstring t = L"7";
             for (int i = 1; i < 40000; ++i) t += L",7";
             return t;
         }()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so a stack overflow fails this one case and the
        // remaining cases still run.
        EXPECT_EXIT(
            {
                bool same = false;
                const bool ran = RunOnSmallStack([&] {
                    std::wstring normalized;
                    same = ParsePageRange(10, c.text) == c.parsed &&
                           NormalizePageRange(10, c.text, &normalized) == c.normalized &&
                           normalized == c.normalizedText;
                });
                std::_Exit(ran && same ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Limits the process to growing by `room` bytes from now on.
void LimitGrowth(rlim_t room) {
    // The first field of statm is the process's whole address space in pages, the same measure
    // RLIMIT_AS limits.
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    // The hard limit is lowered along with the soft one and lasts as long as the process, so call
    // this only in a child that is about to exit.
    const rlimit address{limit, limit};
    setrlimit(RLIMIT_AS, &address);
}

TEST(PdfPageSelectionTest, ARepeatedLongRangeCostsMemoryByTheItemsAndPagesItNames) {
    // 20,000 items each naming all of 100,000 pages: two billion pages before de-duplication.
    std::wstring text;
    // Each item is 9 characters, so the text has 180,000. A list of 4-byte page numbers per item
    // would need about 8 GB in all, far over the limit set below.
    for (int i = 0; i < 20000; ++i) text += L"1-100000,";
    EXPECT_EXIT(
        {
            // 256 MB: plenty for the items and the pages, not for a page list per item.
            LimitGrowth(rlim_t{256} << 20);
            std::wstring normalized;
            const bool same = NormalizePageRange(100000, text, &normalized) == Span(1, 100000) &&
                              normalized.size() == text.size() - 1;
            std::_Exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

using pdf_image_test::Mode;

// The first count is capped in the other modes too: 8 becomes 5 in the "last 3" case. A custom
// text keeps the items that fit, "2,9" becoming "2"; when none fits, the range falls back to "1-"
// with all 5 pages.
TEST(PdfPageSelectionTest, FittingAdjustsOnlyTheSelectionsOwnRange) {
    struct Case {
        const char* name;
        PdfPageSelection selection;
        int pageCount;
        const wchar_t* range;
        int selected;
        int firstCount;
        int lastCount;
    };
    // Takes the selection by value and returns the changed copy, so each table row can adjust a
    // Mode result in place.
    auto with = [](PdfPageSelection s, auto change) {
        change(s);
        return s;
    };
    const Case kCases[] = {
        {"all", with(Mode("all"), [](auto& s) { s.rangeText = L"x"; }), 7, L"1-", 7, 1, 1},
        {"first 8 of 5", with(Mode("first"), [](auto& s) { s.firstCount = 8; s.rangeText = L"1-8"; }), 5, L"1-5", 0, 5,
         1},
        {"last 3 keeps its range, the old first N is capped",
         with(Mode("last"), [](auto& s) { s.firstCount = 8; s.lastCount = 3; s.rangeText = L"-3-"; s.selectedCount = 3; }),
         5, L"-3-", 3, 5, 3},
        {"odd of 4", with(Mode("odd"), [](auto& s) { s.rangeText = L"odd"; s.selectedCount = 5; }), 4, L"odd", 2, 1, 1},
        {"even of 5", with(Mode("even"), [](auto& s) { s.rangeText = L"even"; }), 5, L"even", 2, 1, 1},
        {"custom 2 and 9 of 5", with(Mode("custom"), [](auto& s) { s.customText = L"2,9"; s.rangeText = L"2,9"; }), 5,
         L"2", 1, 1, 1},
        {"custom 9 of 5", with(Mode("custom"), [](auto& s) { s.customText = L"9"; s.rangeText = L"9"; }), 5, L"1-", 5, 1,
         1},
        {"custom 9-12 of 5", with(Mode("custom"), [](auto& s) { s.customText = L"9-12"; }), 5, L"1-", 5, 1, 1},
        {"custom empty keeps its range", with(Mode("custom"), [](auto& s) { s.rangeText = L"3"; s.selectedCount = 1; }),
         5, L"3", 1, 1, 1},
        {"first 10 of 5", with(Mode("first"), [](auto& s) { s.firstCount = 10; s.selectedCount = 10; }), 5, L"1-5", 5,
         5, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fitting changes its argument, and the table is const, so each case works on a copy.
        PdfPageSelection s = c.selection;
        FitSelectionToPageCount(s, c.pageCount);
        EXPECT_EQ(s.pageCount, c.pageCount);
        EXPECT_EQ(s.rangeText, c.range);
        EXPECT_EQ(s.selectedCount, c.selected);
        EXPECT_EQ(s.firstCount, c.firstCount);
        EXPECT_EQ(s.lastCount, c.lastCount);
    }
}

TEST(PdfPageSelectionTest, TheSharedSelectionAppliesOnlyWhileTheFlagIsSet) {
    // Clears whatever an earlier test in this process left in the shared selection and its flag.
    SharedPageSelection::ResetForTesting();
    PdfPageSelection own = Mode("odd");
    own.rangeText = L"odd";
    PdfPageSelection shared = Mode("first");
    shared.firstCount = 10;
    shared.rangeText = L"1-10";
    SharedPageSelection::Assign(shared);

    // Assigning a shared selection is not enough to make it apply: the selection's own range
    // counts until the flag is set.
    EXPECT_EQ(EffectivePageSelection(own).rangeText, L"odd");
    ApplyPageSelectionToAll() = true;
    EXPECT_EQ(EffectivePageSelection(own).rangeText, L"1-10");
    ApplyPageSelectionToAll() = false;
    EXPECT_EQ(EffectivePageSelection(own).rangeText, L"odd");

    // Leaves the defaults behind for later tests: the range "1-" and the flag off.
    SharedPageSelection::ResetForTesting();
    EXPECT_EQ(SharedPageSelection::Copy().rangeText, L"1-");
    EXPECT_FALSE(ApplyPageSelectionToAll());
}

}  // namespace
