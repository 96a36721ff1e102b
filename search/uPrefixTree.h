// A character prefix tree: answers "every key starting with these characters" in time proportional
// to the prefix length plus the number of answers, in the order the keys were added.
#pragma once

#include "uExceptions.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

template <typename T> class TPrefixTree;

// One character of a key. Nodes live in their tree's pool and link to each other by position, so a
// tree of tens of thousands of keys costs a few allocations instead of one per node.
template <typename T> class TPrefixTreeNode {
public:
    explicit TPrefixTreeNode(QChar aLocalKey)
        : fLocalKey(aLocalKey) {}

    QChar LocalKey() const { return fLocalKey; }
    bool IsWord() const { return fIsWord; }
    const T& Data() const { return fData; }

private:
    friend class TPrefixTree<T>;
    static constexpr std::int32_t kNone = -1;

    QChar fLocalKey;
    bool fIsWord = false;
    T fData{};
    // Children in the order they were added: the first, the last (for appending) and each one's next.
    std::int32_t fFirstChild = kNone;
    std::int32_t fLastChild = kNone;
    std::int32_t fNextSibling = kNone;
};

// The root's own key is a blank that is never matched, and it holds no word itself. Node pointers
// that FindChild returns stay valid until the next AddChild.
template <typename T> class TPrefixTree {
public:
    using TNode = TPrefixTreeNode<T>;

    TPrefixTree() { fNodes.emplace_back(QLatin1Char(' ')); }

    // Adds aKey. A key that ends on an existing plain node makes it a word node; one that ends on a
    // word node raises "Duplicate values not allowed!".
    void AddChild(QStringView aKey, const T& aData) {
        if (!TryAddChild(aKey, aData)) {
            throw Exception(QStringLiteral("Duplicate values not allowed!"));
        }
    }

    // The same, but false instead of the exception for a key that is there already.
    bool TryAddChild(QStringView aKey, const T& aData) {
        if (aKey.isEmpty()) {
            throw Exception(QStringLiteral("An empty key cannot be added to a prefix tree."));
        }
        std::int32_t node = 0;
        for (qsizetype i = 0; i < aKey.size(); ++i) {
            std::int32_t child = DirectChild(node, aKey.at(i));
            if (child == TNode::kNone) {
                child = static_cast<std::int32_t>(fNodes.size());
                fNodes.emplace_back(aKey.at(i));
                TNode& parent = fNodes[static_cast<std::size_t>(node)];
                if (parent.fLastChild == TNode::kNone) {
                    parent.fFirstChild = child;
                } else {
                    fNodes[static_cast<std::size_t>(parent.fLastChild)].fNextSibling = child;
                }
                parent.fLastChild = child;
            } else if (i + 1 == aKey.size() && fNodes[static_cast<std::size_t>(child)].fIsWord) {
                return false;
            }
            node = child;
        }
        TNode& last = fNodes[static_cast<std::size_t>(node)];
        last.fIsWord = true;
        last.fData = aData;
        return true;
    }

    // The node of aKey's last character: nullptr when there is none, or when only whole keys are
    // wanted and it is no word.
    const TNode* FindChild(QStringView aKey, bool aOnlyWholeKeys) const {
        const std::int32_t node = NodeOf(aKey);
        if (node == TNode::kNone) {
            return nullptr;
        }
        const TNode& found = fNodes[static_cast<std::size_t>(node)];
        return aOnlyWholeKeys && !found.fIsWord ? nullptr : &found;
    }

    // Every word at or below aPrefix's node: that node first when it is a word, then its subtree in
    // pre-order, children in the order they were added. aList is emptied first.
    void FindChildren(QStringView aPrefix, std::vector<T>& aList) const {
        aList.clear();
        const std::int32_t node = NodeOf(aPrefix);
        if (node != TNode::kNone) {
            CollectWords(node, aList);
        }
    }

    // Makes room for about aNodes nodes, so a large tree grows without copying its pool.
    void Reserve(std::size_t aNodes) { fNodes.reserve(aNodes + 1); }

private:
    std::int32_t DirectChild(std::int32_t aNode, QChar aKey) const {
        // Keys mostly come in order, so the child added last is the likely one.
        const std::int32_t last = fNodes[static_cast<std::size_t>(aNode)].fLastChild;
        if (last != TNode::kNone && fNodes[static_cast<std::size_t>(last)].fLocalKey == aKey) {
            return last;
        }
        for (std::int32_t child = fNodes[static_cast<std::size_t>(aNode)].fFirstChild; child != TNode::kNone;
             child = fNodes[static_cast<std::size_t>(child)].fNextSibling) {
            if (fNodes[static_cast<std::size_t>(child)].fLocalKey == aKey) {
                return child;
            }
        }
        return TNode::kNone;
    }

    std::int32_t NodeOf(QStringView aKey) const {
        if (aKey.isEmpty()) {
            return TNode::kNone;
        }
        std::int32_t node = 0;
        for (qsizetype i = 0; i < aKey.size() && node != TNode::kNone; ++i) {
            node = DirectChild(node, aKey.at(i));
        }
        return node;
    }

    void CollectWords(std::int32_t aNode, std::vector<T>& aList) const {
        const TNode& node = fNodes[static_cast<std::size_t>(aNode)];
        if (node.fIsWord) {
            aList.push_back(node.fData);
        }
        for (std::int32_t child = node.fFirstChild; child != TNode::kNone;
             child = fNodes[static_cast<std::size_t>(child)].fNextSibling) {
            CollectWords(child, aList);
        }
    }

    // The root first; the others in the order they were made.
    std::vector<TNode> fNodes;
};
