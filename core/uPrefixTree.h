// A character prefix tree: answers "every key starting with these characters" in time proportional
// to the prefix length plus the number of answers, in the order the keys were added.
#pragma once

#include "uExceptions.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

template <typename T> class TPrefixTreeNode {
public:
    explicit TPrefixTreeNode(QChar aLocalKey)
        : fLocalKey(aLocalKey) {}
    virtual ~TPrefixTreeNode() = default;
    TPrefixTreeNode(const TPrefixTreeNode&) = delete;
    TPrefixTreeNode& operator=(const TPrefixTreeNode&) = delete;

    // Adds aKey below this node (this node's own key is not part of aKey). A key that ends on an
    // existing plain node makes it a word node; one that ends on a word node raises
    // "Duplicate values not allowed!".
    void AddChild(QStringView aKey, const T& aData) {
        if (aKey.isEmpty()) {
            throw Exception(QStringLiteral("An empty key cannot be added to a prefix tree."));
        }
        TPrefixTreeNode* node = this;
        for (qsizetype i = 0; i < aKey.size(); ++i) {
            const bool last = i + 1 == aKey.size();
            TPrefixTreeNode* child = node->DirectChild(aKey.at(i));
            if (!child) {
                node->fChildNodes.push_back(std::make_unique<TPrefixTreeNode>(aKey.at(i)));
                child = node->fChildNodes.back().get();
                if (last) {
                    child->fIsWord = true;
                    child->fData = aData;
                }
            } else if (last) {
                if (child->fIsWord) {
                    throw Exception(QStringLiteral("Duplicate values not allowed!"));
                }
                child->fIsWord = true;
                child->fData = aData;
            }
            node = child;
        }
    }

    // On a node: nullptr unless aKey starts with this node's own key; the node itself when nothing
    // follows that character (nullptr when only whole keys are wanted and it is no word); otherwise
    // the search goes on in the child that matches the next character.
    virtual const TPrefixTreeNode* FindChild(QStringView aKey, bool aOnlyWholeKeys) const {
        if (aKey.isEmpty() || aKey.at(0) != fLocalKey) {
            return nullptr;
        }
        const TPrefixTreeNode* node = this;
        for (qsizetype i = 1; i < aKey.size(); ++i) {
            node = node->DirectChild(aKey.at(i));
            if (!node) {
                return nullptr;
            }
        }
        return aOnlyWholeKeys && !node->fIsWord ? nullptr : node;
    }

    // Every word at or below aPrefix's node: that node first when it is a word, then its subtree in
    // pre-order, children in the order they were added. aList is emptied first.
    void FindChildren(QStringView aPrefix, std::vector<T>& aList) const {
        aList.clear();
        if (const TPrefixTreeNode* node = FindChild(aPrefix, false)) {
            node->CollectWords(aList);
        }
    }

    QChar LocalKey() const { return fLocalKey; }
    bool IsWord() const { return fIsWord; }
    const T& Data() const { return fData; }
    const std::vector<std::unique_ptr<TPrefixTreeNode>>& ChildNodes() const { return fChildNodes; }

protected:
    TPrefixTreeNode* DirectChild(QChar aKey) const {
        for (const auto& child : fChildNodes) {
            if (child->fLocalKey == aKey) {
                return child.get();
            }
        }
        return nullptr;
    }

private:
    void CollectWords(std::vector<T>& aList) const {
        if (fIsWord) {
            aList.push_back(fData);
        }
        for (const auto& child : fChildNodes) {
            child->CollectWords(aList);
        }
    }

    QChar fLocalKey;
    bool fIsWord = false;
    T fData{};
    std::vector<std::unique_ptr<TPrefixTreeNode>> fChildNodes;
};

// The root: its own key is a blank that is never matched, and it holds no word itself.
template <typename T> class TPrefixTree : public TPrefixTreeNode<T> {
public:
    TPrefixTree()
        : TPrefixTreeNode<T>(QLatin1Char(' ')) {}

    // The node of aKey: the search starts in the root's child for the key's first character.
    const TPrefixTreeNode<T>* FindChild(QStringView aKey, bool aOnlyWholeKeys) const override {
        if (aKey.isEmpty()) {
            return nullptr;
        }
        const TPrefixTreeNode<T>* first = this->DirectChild(aKey.at(0));
        return first ? first->FindChild(aKey, aOnlyWholeKeys) : nullptr;
    }
};
