// Finding the nodes of the criteria trees and clicking their tick boxes as a user does.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

// The first node of that caption at any depth, or null.
inline QTreeWidgetItem* FindNode(const QTreeWidget& aTree, const QString& aName) {
    const QList<QTreeWidgetItem*> found = aTree.findItems(aName, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Clicks a node's tick box as the user does: opens its parents, scrolls to it, clicks the box.
inline void ClickTick(QTreeWidget& aTree, QTreeWidgetItem* aNode) {
    ASSERT_NE(aNode, nullptr);
    for (QTreeWidgetItem* parent = aNode->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    aTree.scrollToItem(aNode);
    QApplication::processEvents();
    const QRect rect = aTree.visualItemRect(aNode);
    QTest::mouseClick(aTree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 8, rect.center().y()));
}
