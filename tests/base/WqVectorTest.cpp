/*
 * Checks that WqVector keeps its two views in step: a queue of values reached by index, and a map
 * from key to index. Removal, replacement, failed lookups, clearing and key order are each tested
 * on small vectors.
 */
#include "WqVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utf16Order.h"

namespace {

using Vector = WqVector<std::wstring, int>;

// Each value is its key's position in the list, so a, b, c hold 0, 1, 2.
void Fill(Vector& v, const std::vector<std::wstring>& keys) {
    int value = 0;
    for (const auto& key : keys) v.Put(key, value++);
}

}  // namespace

TEST(WqVectorTest, RemoveAtRenumbersTheLaterKeys) {
    const struct {
        size_t remove;
        std::vector<std::wstring> keys;  // what stays, in map order
        std::vector<int> values;         // in queue order
    } kCases[] = {
        {1, {L"a", L"c"}, {0, 2}},
        {0, {L"b", L"c"}, {1, 2}},
        {2, {L"a", L"b"}, {0, 1}},
        {3, {L"a", L"b", L"c"}, {0, 1, 2}},  // out of range: nothing
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.remove);
        Vector v;
        Fill(v, {L"a", L"b", L"c"});
        // Removing index 1 moves c from index 2 to 1; its map entry must follow, or Get(L"c")
        // would miss the value 2.
        v.RemoveAt(c.remove);
        EXPECT_EQ(v.Keys(), c.keys);
        ASSERT_EQ(v.Size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(*v.At(i), c.values[i]);
        // Every key still finds its own value.
        for (const auto& key : c.keys) EXPECT_EQ(v.Get(key), key[0] - L'a');
    }
}

TEST(WqVectorTest, PutReplacesAMappedKeyInPlace) {
    Vector v;
        Fill(v, {L"a", L"b"});
    // Put returns the key's index: 0 for the replaced a, and 2 below for the appended A.
    EXPECT_EQ(v.Put(L"a", 9), 0u);
    EXPECT_EQ(v.Size(), 2u);
    EXPECT_EQ(v.Get(L"a"), 9);
    EXPECT_EQ(v.Put(L"A", 5), 2u);  // keys are exact: another case is another key
}

TEST(WqVectorTest, MissingKeysThrowTheWideText) {
    Vector v;
        Fill(v, {L"a"});
    // A bad index gives null, whereas a missing key throws a wide string pointer.
    EXPECT_EQ(v.At(1), nullptr);
    try {
        v.Get(L"b");
        ADD_FAILURE() << "no throw";
    } catch (const wchar_t* text) {
        EXPECT_STREQ(text, L"call WqVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
    v.Clear();
    EXPECT_EQ(v.Size(), 0u);
    EXPECT_FALSE(v.Contains(L"a"));
}

TEST(WqVectorTest, KeysOrderAsUtf16CodeUnits) {
    const std::wstring high(1, static_cast<wchar_t>(0xFF21));     // one unit, above the surrogates
    // Needs a 32-bit wchar_t to fit in one element. In UTF-16 it starts with 0xD83D, which sorts
    // below 0xFF21 although the code point itself is larger.
    const std::wstring astral(1, static_cast<wchar_t>(0x1F600));  // a surrogate pair in UTF-16
    Vector v;
        // Inserted in the reverse of the expected order, so insertion order cannot pass the test.
        Fill(v, {high, astral, L"z"});
    EXPECT_EQ(v.Keys(), (std::vector<std::wstring>{L"z", astral, high}));
    // One unit for a, two for the surrogate pair, one for the last character.
    EXPECT_EQ(Utf16Length(L"a" + astral + high), 4u);
}
