/*
 * Builds the modal "What to delete" dialog: two radio buttons in a group, an ignore-list check
 * box, and an OK button that accepts. Execute puts the counts into the button captions, picks the
 * default choice and runs the dialog. AllPosts and AddToIgnoreList read the widgets directly, so
 * they give the user's choice only once Execute has returned.
 */
#include "fPostsToDelete.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TformPostsToDelete::TformPostsToDelete(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formPostsToDelete"));
    setWindowTitle(QStringLiteral("What to delete"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("What to delete?"), this);
    auto* groupLayout = new QVBoxLayout(group);
    rbAllPosts = new QRadioButton(group);
    rbAllPosts->setObjectName(QStringLiteral("rbAllPosts"));
    rbSelectedPosts = new QRadioButton(group);
    rbSelectedPosts->setObjectName(QStringLiteral("rbSelectedPosts"));
    groupLayout->addWidget(rbAllPosts);
    groupLayout->addWidget(rbSelectedPosts);
    layout->addWidget(group);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    cbAddToIgnoreList = new QCheckBox(
        QStringLiteral("Also add these posts to ignore list (excludes them from future searches)"), this);
    cbAddToIgnoreList->setObjectName(QStringLiteral("cbAddToIgnoreList"));
    layout->addWidget(cbAddToIgnoreList);
    // Only OK is offered. Closing the window any other way, such as Escape or the title bar,
    // rejects the dialog, and Execute returns false.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("btnOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool TformPostsToDelete::Execute(int aAllPostsCount, int aSelectedPostsCount) {
    // True only for a non-empty proper subset. With 10 posts, 3 selected gives true, while 0 or 10
    // selected gives false.
    const bool some = aSelectedPostsCount > 0 && aSelectedPostsCount < aAllPostsCount;
    rbAllPosts->setText(QStringLiteral("All the posts (") + QString::number(aAllPostsCount) +
                        QLatin1Char(')'));
    // When every post is selected this shows 0, because the choice would equal "All the posts" and
    // is disabled anyway.
    rbSelectedPosts->setText(
        QStringLiteral("Only selected posts (") +
        QString::number(aSelectedPostsCount == aAllPostsCount ? 0 : aSelectedPostsCount) + QLatin1Char(')'));
    rbSelectedPosts->setEnabled(some);
    (some ? rbSelectedPosts : rbAllPosts)->setChecked(true);
    // Reset to ticked on each run, whatever the user left it at last time.
    cbAddToIgnoreList->setChecked(true);
    return exec() == QDialog::Accepted;
}

bool TformPostsToDelete::AllPosts() const {
    return rbAllPosts->isChecked();
}

bool TformPostsToDelete::AddToIgnoreList() const {
    return cbAddToIgnoreList->isChecked();
}
