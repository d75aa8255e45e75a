/*
 * Exercises a compressed prefix tree, in which a node holds a run of characters and its children
 * sit in buckets chosen by their first character. Fixed words drive inserts that extend a path,
 * split a node, branch or meet a duplicate. The tests read the nodes as well as asking Contains,
 * since a badly shaped tree could still answer correctly. CheckShape walks a whole tree for the
 * structural rules, and the random test combines it with a std::set as reference.
 */
#include "ExtensionTrie.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Node = ExtensionTrie::Node;

// Finds the child in whichever bucket it sits, and gives null when there are none or several. The
// pointer leads into the trie's own storage, so take it after the last Insert, which may rearrange
// nodes.
const Node* OnlyChild(const Node& node) {
    if (node.ChildCount() != 1) return nullptr;
    for (const auto& bucket : node.children) {
        if (!bucket.empty()) return &bucket.front();
    }
    // Reached only if ChildCount reports a child that no bucket holds.
    return nullptr;
}

// Checks the shape rules of every node below `node`; returns the number of word ends.
int CheckShape(const Node& node, int depth) {
    int words = 0;
    for (int b = 0; b < ExtensionTrie::kBucketCount; ++b) {
        std::set<wchar_t> firsts;
        for (const auto& child : node.children[b]) {
            EXPECT_FALSE(child.segment.empty());
            // The failure is already recorded; front() on an empty segment would be undefined, so
            // this child and its subtree are skipped.
            if (child.segment.empty()) continue;
            // The unsigned cast keeps the remainder from going negative where wchar_t is signed.
            // For example, '3' is 51 and belongs in bucket 25.
            EXPECT_EQ(static_cast<uint32_t>(child.segment.front()) % ExtensionTrie::kBucketCount, static_cast<uint32_t>(b));
            // Different characters may share a bucket, as 'a' (97) and '{' (123) both give 19, but
            // two children with the same first character should have been joined under a common
            // prefix.
            EXPECT_TRUE(firsts.insert(child.segment.front()).second) << "two children start alike";
            EXPECT_EQ(child.startOffset, depth);
            // A node that ends no word must branch, or the trie is not compressed.
            if (!child.endOfWord) {
                EXPECT_GE(child.ChildCount(), 2);
            }
            // endOfWord adds 0 or 1, so the total can be compared with WordCount. The depth passed
            // down is the number of characters on the path so far: below "m2" and "ts" it is 4.
            words += child.endOfWord + CheckShape(child, depth + static_cast<int>(child.segment.size()));
        }
    }
    return words;
}

}  // namespace

TEST(ExtensionTrieTest, EmptyTrieFindsNothing) {
    const ExtensionTrie trie;
    EXPECT_EQ(trie.WordCount(), 0);
    EXPECT_EQ(trie.FoldMask(), ExtensionTrie::kFoldCase);
    EXPECT_FALSE(trie.Contains(L"mp4"));
    EXPECT_FALSE(trie.Contains(L""));
    EXPECT_FALSE(trie.Contains(nullptr, 3));
}

TEST(ExtensionTrieTest, PrefixWordBecomesNodeWithOneChild) {
    ExtensionTrie trie;
    EXPECT_TRUE(trie.Insert(L"3gp"));
    EXPECT_TRUE(trie.Insert(L"3gpp"));
    ASSERT_EQ(trie.Root().ChildCount(), 1);
    const Node* gp = OnlyChild(trie.Root());
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->segment, L"3gp");
    EXPECT_EQ(gp->endOfWord, 1);
    EXPECT_EQ(gp->startOffset, 0);
    EXPECT_EQ(trie.Root().children[L'3' % 26].size(), 1u);
    // "3gp" is matched in full, so nothing is split: the leftover "p" becomes a child starting at
    // offset 3.
    const Node* p = OnlyChild(*gp);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->segment, L"p");
    EXPECT_EQ(p->endOfWord, 1);
    EXPECT_EQ(p->startOffset, 3);
    EXPECT_EQ(p->ChildCount(), 0);
    EXPECT_EQ(trie.WordCount(), 2);
}

TEST(ExtensionTrieTest, ShorterWordSplitsLongerSegment) {
    ExtensionTrie trie;
    trie.Insert(L"rmvb");
    trie.Insert(L"rm");
    const Node* rm = OnlyChild(trie.Root());
    ASSERT_NE(rm, nullptr);
    // "rm" ends inside "rmvb", so that node is cut in two. The upper part becomes a word, and the
    // lower part keeps the old word's mark and moves to offset 2.
    EXPECT_EQ(rm->segment, L"rm");
    EXPECT_EQ(rm->endOfWord, 1);
    const Node* vb = OnlyChild(*rm);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->segment, L"vb");
    EXPECT_EQ(vb->endOfWord, 1);
    EXPECT_EQ(vb->startOffset, 2);
    // The shortened node must take the old one's place in the bucket; a second entry would leave
    // two children starting with 'r'.
    EXPECT_EQ(trie.Root().children[L'r' % 26].size(), 1u);
    EXPECT_EQ(rm->children[L'v' % 26].size(), 1u);
    EXPECT_TRUE(trie.Contains(L"rm"));
    EXPECT_TRUE(trie.Contains(L"rmvb"));
    // Running out of characters inside a segment is no match, here within "vb" and next within
    // "rm".
    EXPECT_FALSE(trie.Contains(L"rmv"));
    EXPECT_FALSE(trie.Contains(L"r"));
}

TEST(ExtensionTrieTest, DivergingWordSplitsAndKeepsOldChildren) {
    ExtensionTrie trie;
    trie.Insert(L"m2ts");
    trie.Insert(L"m2tsx");  // child below the segment that gets split
    trie.Insert(L"m2v");
    const Node* m2 = OnlyChild(trie.Root());
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->segment, L"m2");
    // The shared prefix was never inserted itself, so the node made by the split must not count as
    // a word.
    EXPECT_EQ(m2->endOfWord, 0);
    ASSERT_EQ(m2->ChildCount(), 2);
    const Node* ts = trie.FindChild(*m2, L't');
    const Node* v = trie.FindChild(*m2, L'v');
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ts->segment, L"ts");
    EXPECT_EQ(ts->endOfWord, 1);
    EXPECT_EQ(ts->startOffset, 2);
    ASSERT_NE(OnlyChild(*ts), nullptr);
    EXPECT_EQ(OnlyChild(*ts)->segment, L"x");
    // The split above leaves this offset alone, since four characters still precede "x".
    EXPECT_EQ(OnlyChild(*ts)->startOffset, 4);
    EXPECT_EQ(v->segment, L"v");
    EXPECT_EQ(v->startOffset, 2);
    EXPECT_EQ(trie.WordCount(), 3);
    EXPECT_FALSE(trie.Contains(L"m2"));
    EXPECT_EQ(CheckShape(trie.Root(), 0), 3);
}

TEST(ExtensionTrieTest, DuplicateIsCountedOnce) {
    ExtensionTrie trie;
    EXPECT_TRUE(trie.Insert(L"m4v"));
    EXPECT_FALSE(trie.Insert(L"m4v"));
    EXPECT_FALSE(trie.Insert(L"M4V"));  // the same word once folded
    EXPECT_EQ(trie.WordCount(), 1);
    // Adds no new characters, only a word end partway through "m4v", yet it counts as a new word.
    EXPECT_TRUE(trie.Insert(L"m4"));
    EXPECT_FALSE(trie.Insert(L"m4"));
    EXPECT_EQ(trie.WordCount(), 2);
}

TEST(ExtensionTrieTest, EmptyWordIsIgnored) {
    ExtensionTrie trie;
    EXPECT_FALSE(trie.Insert(L""));
    EXPECT_FALSE(trie.Insert(nullptr, 2));
    EXPECT_FALSE(trie.Insert(L"abc", -1));
    EXPECT_EQ(trie.WordCount(), 0);
    // A refused word must leave no node behind, as one with an empty segment would have no first
    // character to choose a bucket by.
    EXPECT_EQ(trie.Root().ChildCount(), 0);
    trie.Insert(L"a");
    EXPECT_FALSE(trie.Contains(L""));
}

TEST(ExtensionTrieTest, LengthLimitsTheWord) {
    ExtensionTrie trie;
    // The length decides what is stored, not the terminator: only "mpe" goes in, so "mpeg" is
    // found with length 3 but not with 2 or 4.
    trie.Insert(L"mpeg", 3);
    EXPECT_TRUE(trie.Contains(L"mpe", 3));
    EXPECT_FALSE(trie.Contains(L"mpeg", 2));
    EXPECT_TRUE(trie.Contains(L"mpeg", 3));
    EXPECT_FALSE(trie.Contains(L"mpeg", 4));
}

TEST(ExtensionTrieTest, FoldedAndExactLookups) {
    ExtensionTrie folded(ExtensionTrie::kFoldCase);
    ExtensionTrie exact(ExtensionTrie::kFoldNone);
    for (const wchar_t* w : {L"Mp4", L"mts", L"WEBM"}) {
        folded.Insert(w);
        exact.Insert(w);
    }
    const struct {
        const wchar_t* word;
        bool inFolded;
        bool inExact;
    } kCases[] = {
        {L"mp4", true, false}, {L"MP4", true, false}, {L"Mp4", true, true},   {L"MTS", true, false},
        {L"mts", true, true},  {L"webm", true, false}, {L"WEBM", true, true}, {L"mp", false, false},
        {L"mp44", false, false}, {L"wEbM", true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(folded.Contains(c.word), c.inFolded);
        EXPECT_EQ(exact.Contains(c.word), c.inExact);
    }
    // Folded tries store the folded form.
    ASSERT_NE(folded.FindChild(folded.Root(), L'M'), nullptr);
    // The lookup character is folded too: 'M' (0x4D) finds the child stored under 'm' (0x6D).
    EXPECT_EQ(folded.FindChild(folded.Root(), L'M')->segment.front(), L'm');
    // Without folding, "Mp4" and "mts" share no first character and stay separate children of the
    // root.
    EXPECT_EQ(exact.FindChild(exact.Root(), L'm')->segment, L"mts");
    EXPECT_EQ(exact.FindChild(exact.Root(), L'M')->segment, L"Mp4");
}

TEST(ExtensionTrieTest, CharactersBeyondAsciiAreStoredWhole) {
    ExtensionTrie trie;
    trie.Insert(L"视频");
    trie.Insert(L"视图");
    // Needs a 32-bit wchar_t, as on Linux; a 16-bit one would cut the value to 0xF600.
    trie.Insert(std::wstring(1, static_cast<wchar_t>(0x1F600)));  // outside the BMP
    EXPECT_TRUE(trie.Contains(L"视频"));
    EXPECT_TRUE(trie.Contains(L"视图"));
    // Both words start with this character, so it becomes a branching node that ends no word.
    EXPECT_FALSE(trie.Contains(L"视"));
    EXPECT_TRUE(trie.Contains(std::wstring(1, static_cast<wchar_t>(0x1F600))));
    EXPECT_EQ(trie.WordCount(), 3);
    EXPECT_EQ(CheckShape(trie.Root(), 0), 3);
}

// Many words over a small alphabet force every split path; a std::set is the reference.
TEST(ExtensionTrieTest, AgreesWithSetOnRandomWords) {
    const std::wstring alphabet = L"aAbB3";
    // The trie folds by default, so the reference must hold folded words. The five letters shrink
    // to a, b and 3, the alphabet of the probes below.
    auto fold = [](std::wstring w) {
        for (auto& c : w) c = static_cast<wchar_t>(c | ExtensionTrie::kFoldCase);
        return w;
    };
    // The fixed seed makes every run draw the same words, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        ExtensionTrie trie;
        std::set<std::wstring> reference;
        for (int i = 0; i < 40; ++i) {
            std::wstring word(1 + rng() % 5, L'a');
            for (auto& c : word) c = alphabet[rng() % alphabet.size()];
            // Short words over few letters often repeat after folding, so this also checks that
            // Insert returns false just when the set already has the word.
            EXPECT_EQ(trie.Insert(word), reference.insert(fold(word)).second) << word;
        }
        EXPECT_EQ(trie.WordCount(), static_cast<int>(reference.size()));
        EXPECT_EQ(CheckShape(trie.Root(), 0), trie.WordCount());
        // Every word up to length 6 over the folded alphabet.
        std::vector<std::wstring> probes = {L""};
        // Walks by index because push_back may move the elements. Each probe shorter than 6 adds
        // three longer ones, giving 1 + 3 + 9 + 27 + 81 + 243 + 729 = 1093. Stored words have at
        // most 5 characters, so the longest probes run past every one of them.
        for (size_t start = 0; start < probes.size(); ++start) {
            if (probes[start].size() == 6) continue;
            for (wchar_t c : std::wstring(L"ab3")) probes.push_back(probes[start] + c);
        }
        for (const auto& p : probes) ASSERT_EQ(trie.Contains(p), reference.count(p) == 1) << p;
    }
}
