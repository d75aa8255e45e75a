/*
 * Exercises the keyed argument container behind QAE::IAEArg: typed storage, replacement, copying
 * and release. Values go in through a setter per kind and come back through getters that return
 * whether the name holds that kind and write the result through an out pointer. The Bag guard
 * pairs each __gnrArg with __releaseArg, so an ASSERT that leaves a test early still frees the
 * container. The last test calls both functions directly, because there the release itself is
 * under test.
 */
#include "AEArgBag.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Releases the bag at the end of the test.
struct Bag {
    Bag() : arg(QAE::__gnrArg()) {}
    ~Bag() { QAE::__releaseArg(&arg); }
    QAE::IAEArg* operator->() const { return arg; }
    QAE::IAEArg* arg;
};

}  // namespace

TEST(AEArgBagTest, EachSetterStoresAValueOfItsKind) {
    Bag bag;
    ASSERT_NE(bag.arg, nullptr);
    EXPECT_EQ(bag->Count(), 0);
    bag->SetInt("smplr_out", 48000);
    bag->SetFloat("sox_ratio", 1.5f);
    bag->SetBool("mix_repeat", true);
    bag->SetString("mix_file_name", "/tmp/音乐.mp3");
    // The largest 64-bit value is cut by an int and rounded by a double, so getting it back
    // exactly proves full-width storage.
    bag->SetInt64("mix_nmb", std::numeric_limits<int64_t>::max());
    EXPECT_EQ(bag->Count(), 5);

    int i = 0;
    float f = 0;
    bool b = false;
    const char* s = nullptr;
    int64_t l = 0;
    EXPECT_TRUE(bag->GetInt("smplr_out", &i));
    EXPECT_EQ(i, 48000);
    EXPECT_TRUE(bag->GetFloat("sox_ratio", &f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(bag->GetBool("mix_repeat", &b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(bag->GetString("mix_file_name", &s));
    EXPECT_STREQ(s, "/tmp/音乐.mp3");
    EXPECT_TRUE(bag->GetInt64("mix_nmb", &l));
    EXPECT_EQ(l, std::numeric_limits<int64_t>::max());
}

TEST(AEArgBagTest, ANameHoldsOneValueAndWrongKindsOrNamesAreNotFound) {
    Bag bag;
    bag->SetInt("volume_ratio", 2);
    bag->SetFloat("volume_ratio", 0.5f);  // replaces value and kind
    EXPECT_EQ(bag->Count(), 1);
    // 7 is a marker: a getter that fails must leave the out parameter as it was.
    int i = 7;
    EXPECT_FALSE(bag->GetInt("volume_ratio", &i));
    EXPECT_EQ(i, 7);
    float f = 0;
    EXPECT_TRUE(bag->GetFloat("volume_ratio", &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_FALSE(bag->GetFloat("Volume_Ratio", &f));  // names are exact
    EXPECT_FALSE(bag->GetFloat(nullptr, &f));
    bag->SetInt(nullptr, 1);  // ignored
    // A null string is stored as an empty one, so the name is still found below.
    bag->SetString("text", nullptr);
    const char* s = nullptr;
    ASSERT_TRUE(bag->GetString("text", &s));
    EXPECT_STREQ(s, "");
}

TEST(AEArgBagTest, CopyFromReplacesEveryValueAndLeavesTheSourceAlone) {
    Bag source;
    source->SetInt("chnl_out", 2);
    source->SetString("mix_file_name", "a.mp3");
    Bag target;
    // Only the target has this name, so a CopyFrom that merged would count 3 instead of 2.
    target->SetBool("stale", true);
    target->CopyFrom(source.arg);
    EXPECT_EQ(target->Count(), 2);
    bool b = false;
    EXPECT_FALSE(target->GetBool("stale", &b));
    // The copy is its own: changing it does not reach the source.
    target->SetInt("chnl_out", 6);
    int i = 0;
    EXPECT_TRUE(source->GetInt("chnl_out", &i));
    EXPECT_EQ(i, 2);
    target->CopyFrom(target.arg);  // self-copy keeps the values
    EXPECT_EQ(target->Count(), 2);
    target->CopyFrom(nullptr);
    EXPECT_EQ(target->Count(), 0);
}

TEST(AEArgBagTest, ReleaseNullsThePointerAndToleratesNull) {
    QAE::IAEArg* arg = QAE::__gnrArg();
    QAE::IAEArg* other = QAE::__gnrArg();
    EXPECT_NE(arg, other);
    QAE::__releaseArg(&arg);
    EXPECT_EQ(arg, nullptr);
    QAE::__releaseArg(&arg);
    QAE::__releaseArg(nullptr);
    QAE::__releaseArg(&other);
}
