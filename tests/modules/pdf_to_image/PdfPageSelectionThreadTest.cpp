/*
 * Races a writer thread that alternately assigns two distinct selections to the shared one against
 * a reader copying it, and counts copies whose fields match no single selection.
 */
#include "PdfPageSelection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

PdfPageSelection Mode(bool custom) {
    PdfPageSelection s;
    s.selectAll = false;
    s.selectCustom = custom;
    s.selectLast = !custom;
    return s;
}

TEST(PdfPageSelectionThreadTest, ACopyTakenWhileAssigningIsOneWholeSelection) {
    SharedPageSelection::ResetForTesting();
    PdfPageSelection a = Mode(true);
    // The texts differ in digit and length and outgrow a wstring's inline buffer, so a copy mixing
    // both matches neither a nor b.
    a.customText = std::wstring(200, L'1');
    a.rangeText = L"a";
    PdfPageSelection b = Mode(false);
    b.customText = std::wstring(300, L'2');
    b.rangeText = L"b";
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) SharedPageSelection::Assign(i % 2 ? a : b);
        stop = true;
    });
    int torn = 0;
    while (!stop) {
        const PdfPageSelection copy = SharedPageSelection::Copy();
        const bool isA = copy.rangeText == L"a" && copy.customText == a.customText && copy.selectCustom;
        const bool isB = copy.rangeText == L"b" && copy.customText == b.customText && copy.selectLast;
        // A copy made before the writer's first Assign still holds the reset state, which counts
        // as whole.
        const bool isDefault = copy.rangeText == L"1-" && copy.selectAll;
        torn += isA || isB || isDefault ? 0 : 1;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    SharedPageSelection::ResetForTesting();
}

}  // namespace
