/*
 * Checks which kind of report an export ends with, given its success, failure and cancel counts,
 * and the headline for that kind.
 */
#include "ExportSummary.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"

namespace {

TEST(ExportSummaryTest, EveryCombinationOfSuccessFailureAndCancelHasItsReport) {
    using K = ExportSummaryKind;
    // For each of "none", "one" and "two" of each count.
    for (int s = 0; s <= 2; ++s) {
        for (int f = 0; f <= 2; ++f) {
            for (int c = 0; c <= 2; ++c) {
                SCOPED_TRACE(testing::Message() << "s=" << s << " f=" << f << " c=" << c);
                // None stands when nothing succeeded or failed, so cancels alone (s=0, f=0, c=2)
                // give no report. The cancel count never changes the kind.
                K want = K::None;
                if (f == 0 && s > 0) want = K::Succeeded;
                if (f > 0 && s == 0) want = K::Failed;  // also with cancels: failures are never hidden
                if (f > 0 && s > 0) want = K::Partly;
                EXPECT_EQ(DecideExportSummary(s, f, c), want);
            }
        }
    }
}

TEST(ExportSummaryTest, HeadlinesCarryTheCounts) {
    testing_support::KitTestApp kit;
    // This headline leaves out the counts it is given, 2 failed and 1 cancelled.
    EXPECT_EQ(ExportSummaryHeadline(ExportSummaryKind::Failed, 0, 2, 1), L"导出失败，失败原因如下");
    EXPECT_EQ(ExportSummaryHeadline(ExportSummaryKind::Partly, 1, 1, 0), L"导出完成！成功1个，失败1个，失败原因如下");
    // One cancel adds a clause that the zero above left out.
    EXPECT_EQ(ExportSummaryHeadline(ExportSummaryKind::Partly, 1, 1, 1),
              L"导出完成！成功1个，失败1个，用户取消1个，失败原因如下");
    EXPECT_TRUE(ExportSummaryHeadline(ExportSummaryKind::Succeeded, 3, 0, 0).empty());
}

}  // namespace
