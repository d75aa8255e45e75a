/*
 * Stores words as paths of folded segments, so words with a common beginning share nodes. Insert
 * and Contains walk down alike: FindChild picks the one child that can match by its first
 * character, then the rest of its segment is compared. Where a new word leaves a segment midway,
 * Split cuts the node there. Segments below the root are never empty, which the calls to front()
 * rely on.
 */
#include "ExtensionTrie.h"

#include <utility>

int ExtensionTrie::Node::ChildCount() const {
    int count = 0;
    for (const auto& bucket : children) count += static_cast<int>(bucket.size());
    return count;
}

int ExtensionTrie::BucketOf(wchar_t foldedChar) {
    // The unsigned cast keeps the index from going negative where wchar_t is signed; 'j' (106)
    // gives bucket 2.
    return static_cast<int>(static_cast<uint32_t>(foldedChar) % kBucketCount);
}

const ExtensionTrie::Node* ExtensionTrie::FindChild(const Node& node, wchar_t c) const {
    const wchar_t folded = Fold(c);
    for (const auto& child : node.children[BucketOf(folded)]) {
        if (child.segment.front() == folded) return &child;
    }
    return nullptr;
}

ExtensionTrie::Node* ExtensionTrie::FindChild(Node& node, wchar_t c) {
    // Without as_const this overload would call itself endlessly.
    return const_cast<Node*>(std::as_const(*this).FindChild(std::as_const(node), c));
}

void ExtensionTrie::AppendChild(Node& parent, const wchar_t* rest, int length, int startOffset) {
    Node child;
    child.segment.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) child.segment.push_back(Fold(rest[i]));
    child.startOffset = startOffset;
    child.endOfWord = 1;
    parent.children[BucketOf(child.segment.front())].push_back(std::move(child));
}

// Keeps the first `keep` characters in `child`; the tail takes over its word mark and children.
void ExtensionTrie::Split(Node& child, int keep) {
    Node tail;
    tail.segment = child.segment.substr(static_cast<size_t>(keep));
    tail.startOffset = child.startOffset + keep;
    tail.endOfWord = child.endOfWord;
    // The children must move before the tail is pushed into the same buckets, or the tail would
    // end up beside them.
    tail.children = std::move(child.children);

    child.segment.resize(static_cast<size_t>(keep));
    child.endOfWord = 0;
    child.children = {};
    child.children[BucketOf(tail.segment.front())].push_back(std::move(tail));
}

bool ExtensionTrie::Insert(const wchar_t* word, int length) {
    if (!word || length <= 0) return false;
    Node* node = &m_root;
    int pos = 0;
    for (;;) {
        Node* child = FindChild(*node, word[pos]);
        if (!child) {
            AppendChild(*node, word + pos, length - pos, pos);
            ++m_wordCount;
            return true;
        }
        const int segLen = static_cast<int>(child->segment.size());
        int k = 0;
        while (k < segLen && pos + k < length && child->segment[k] == Fold(word[pos + k])) ++k;

        // FindChild matched the first character, so k is at least 1 and neither half is empty.
        // With "abc" stored, "abd" gives k = 2: "ab" keeps the children "c" and "d", both at
        // offset 2. Inserting "ab" instead only marks the shortened node.
        if (k < segLen) {
            Split(*child, k);
            if (pos + k == length) {
                child->endOfWord = 1;
            } else {
                AppendChild(*child, word + pos + k, length - pos - k, pos + k);
            }
            ++m_wordCount;
            return true;
        }
        pos += segLen;
        if (pos == length) {
            // The path existed already: either the word is a duplicate, or it ends at a node made
            // by a split.
            if (child->endOfWord) return false;
            child->endOfWord = 1;
            ++m_wordCount;
            return true;
        }
        node = child;
    }
}

bool ExtensionTrie::Contains(const wchar_t* word, int length) const {
    if (!word || length <= 0) return false;
    const Node* node = &m_root;
    int pos = 0;
    for (;;) {
        const Node* child = FindChild(*node, word[pos]);
        if (!child) return false;
        const int segLen = static_cast<int>(child->segment.size());
        // Checked first, so the loop below cannot read past the word.
        if (length - pos < segLen) return false;
        for (int i = 0; i < segLen; ++i) {
            if (child->segment[i] != Fold(word[pos + i])) return false;
        }
        pos += segLen;
        if (pos == length) return child->endOfWord != 0;
        node = child;
    }
}
