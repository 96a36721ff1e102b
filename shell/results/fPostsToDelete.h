// "What to delete": all the posts or only the selected ones, and whether later searches ignore them.
#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

class TformPostsToDelete : public QDialog {
    Q_OBJECT
public:
    explicit TformPostsToDelete(QWidget* aParent = nullptr);
    // "Only selected posts" is offered only when some but not all posts are selected. True on OK.
    bool Execute(int aAllPostsCount, int aSelectedPostsCount);
    bool AllPosts() const;
    bool AddToIgnoreList() const;

    QRadioButton* rbAllPosts = nullptr;
    QRadioButton* rbSelectedPosts = nullptr;
    QCheckBox* cbAddToIgnoreList = nullptr;
};
