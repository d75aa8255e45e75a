#pragma once
// A compressed (radix) trie of short wide words, optionally case-folded: the set test behind
// the accepted-extension checks. Not locked: fill it once, then any number of threads may read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ExtensionTrie {
public:
    static constexpr int kBucketCount = 26;
    // Characters are compared as (c | fold mask); 32 folds ASCII letters to lower case.
    static constexpr uint16_t kFoldNone = 0;
    static constexpr uint16_t kFoldCase = 32;

    struct Node {
        std::wstring segment;  // stored folded
        int startOffset = 0;   // word characters before this segment
        int endOfWord = 0;     // 1 when a stored word ends here
        // Bucket b holds the children whose first folded character c has c % 26 == b,
        // in insertion order; no two children share a first character.
        std::array<std::vector<Node>, kBucketCount> children;

        int ChildCount() const;
    };

    explicit ExtensionTrie(uint16_t foldMask = kFoldCase) : m_foldMask(foldMask) {}

    // Adds the word; true when it was not stored yet. An empty word or a null pointer is
    // ignored, since it could never be found.
    bool Insert(const wchar_t* word, int length);
    bool Insert(const std::wstring& word) { return Insert(word.c_str(), static_cast<int>(word.size())); }
    bool Contains(const wchar_t* word, int length) const;
    bool Contains(const std::wstring& word) const { return Contains(word.c_str(), static_cast<int>(word.size())); }

    int WordCount() const { return m_wordCount; }
    uint16_t FoldMask() const { return m_foldMask; }
    // The root holds no text; only its children are used.
    const Node& Root() const { return m_root; }
    // The child of `node` whose segment begins with `c` (folded), or null.
    const Node* FindChild(const Node& node, wchar_t c) const;

private:
    wchar_t Fold(wchar_t c) const { return static_cast<wchar_t>(c | m_foldMask); }
    static int BucketOf(wchar_t foldedChar);
    Node* FindChild(Node& node, wchar_t c);
    void AppendChild(Node& parent, const wchar_t* rest, int length, int startOffset);
    void Split(Node& child, int keep);

    Node m_root;
    int m_wordCount = 0;
    uint16_t m_foldMask;
};
