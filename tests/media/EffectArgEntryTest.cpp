/*
 * Pins who owns the argument bag behind an EffectArgEntry. A copy gets a new bag with equal
 * values, a move hands the pointer over and leaves null behind, and an empty entry copies to an
 * empty one.
 */
#include "EffectArgEntry.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

EffectArgEntry Tempo(float ratio) {
    QAE::IAEArg* bag = QAE::__gnrArg();
    bag->SetFloat("sox_ratio", ratio);
    return EffectArgEntry(5, bag);
}

// The null test comes first, so an entry without a bag fails the expectation and yields 0 instead
// of being dereferenced.
float Ratio(const EffectArgEntry& entry) {
    float value = 0;
    EXPECT_TRUE(entry.arg && entry.arg->GetFloat("sox_ratio", &value));
    return value;
}

}  // namespace

TEST(EffectArgEntryTest, CopyMakesAFreshBagWithTheSameValues) {
    const EffectArgEntry source = Tempo(1.25f);
    const EffectArgEntry copy = source;
    EXPECT_EQ(copy.type, 5);
    ASSERT_NE(copy.arg, nullptr);
    EXPECT_NE(copy.arg, source.arg);
    EXPECT_EQ(Ratio(copy), 1.25f);
    // Writing through the copy would change the source too if both shared one bag.
    copy.arg->SetFloat("sox_ratio", 3.0f);
    EXPECT_EQ(Ratio(source), 1.25f);
}

TEST(EffectArgEntryTest, AssignmentReplacesTheBagAndSelfAssignmentKeepsIt) {
    EffectArgEntry target = Tempo(2.0f);
    const EffectArgEntry source = Tempo(0.5f);
    target = source;
    EXPECT_NE(target.arg, source.arg);
    EXPECT_EQ(Ratio(target), 0.5f);
    QAE::IAEArg* before = target.arg;
    // Assigns the object to itself. Releasing the old bag before copying from it would break here.
    target = *&target;
    EXPECT_EQ(target.arg, before);
    EXPECT_EQ(Ratio(target), 0.5f);
}

TEST(EffectArgEntryTest, MovesHandTheBagOverAndEmptyEntriesCopyEmpty) {
    EffectArgEntry source = Tempo(1.5f);
    QAE::IAEArg* bag = source.arg;
    EffectArgEntry moved = std::move(source);
    EXPECT_EQ(moved.arg, bag);
    EXPECT_EQ(source.arg, nullptr);  // NOLINT(bugprone-use-after-move): moved-from state is defined

    const EffectArgEntry empty;
    const EffectArgEntry copy = empty;
    EXPECT_EQ(copy.arg, nullptr);

    // A growing list moves or copies its entries without losing a bag.
    std::vector<EffectArgEntry> list;
    // There is no reserve, so the vector reallocates several times and relocates the entries
    // already stored.
    for (int i = 0; i < 20; ++i) list.push_back(Tempo(static_cast<float>(i)));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Ratio(list[i]), static_cast<float>(i));
}
