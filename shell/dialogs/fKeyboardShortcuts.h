// "Keyboard shortcuts": the program's shortcut keys as a fixed text.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TformKeyboardShortcuts : public QDialog {
    Q_OBJECT
public:
    explicit TformKeyboardShortcuts(QWidget* aParent = nullptr);
    void Execute() { exec(); }

    QPlainTextEdit* memoShortcuts = nullptr;
};
