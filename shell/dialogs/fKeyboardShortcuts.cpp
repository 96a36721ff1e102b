/*
 * Builds a modal dialog whose only content is a read-only plain text box holding the shortcut
 * list, laid out to fill the window. The constructor does all the work; Execute in the header just
 * runs it.
 */
#include "fKeyboardShortcuts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TformKeyboardShortcuts::TformKeyboardShortcuts(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formKeyboardShortcuts"));
    setWindowTitle(QStringLiteral("Keyboard shortcuts"));
    setModal(true);
    resize(449, 342);
    auto* layout = new QVBoxLayout(this);
    memoShortcuts = new QPlainTextEdit(this);
    memoShortcuts->setObjectName(QStringLiteral("memoShortcuts"));
    memoShortcuts->setReadOnly(true);
    // The lines are joined with line feeds. Each empty string becomes a blank line between groups,
    // and the two-space indent sets each shortcut under its group title.
    memoShortcuts->setPlainText(QStringList{
        QStringLiteral("Program"),
        QStringLiteral("  Alt + Q = Exit program"),
        QString(),
        QStringLiteral("Search campaigns"),
        QStringLiteral("  Ctrl + T = New campaign"),
        QStringLiteral("  Ctrl + W = Close current campaign"),
        QStringLiteral("  Ctrl + PgUp = Switch to the previous campaign"),
        QStringLiteral("  Ctrl + PgDown = Switch to the next campaign"),
        QStringLiteral("  Ctrl + S = Start / Stop searching"),
        QString(),
        QStringLiteral("Results"),
        QStringLiteral("  Ctrl + A = Select all results"),
        QStringLiteral("  Del = Delete selected results (the results view must be focused)"),
        QStringLiteral("  Ctrl + Del = Delete selected results (works anywhere)"),
        QStringLiteral("  Ctrl + E = Delete all results"),
        QStringLiteral("  Ctrl + F = Add / Remove from favorites"),
    }
                                    .join(QLatin1Char('\n')));
    layout->addWidget(memoShortcuts);
}
