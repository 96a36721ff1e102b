// The error window: the first 100 characters of an error's message, sized to the text, with OK and
// "Send error report", which sends the full report with a note of the user's to the maker. Closing
// only hides it; the window lives until the program ends.
#pragma once

#include "uErrorReport.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TformException : public QDialog {
    Q_OBJECT
public:
    explicit TformException(QWidget* aParent = nullptr);

    // Fills the window, sizes it to the message and shows it without waiting.
    void Execute(const QString& aMessage, const QString& aDebugInfo);

    // How "Send error report" sends; without one, a send fails with a message that says so.
    void SetSendErrorReport(TSendErrorReport aSend) { fSendErrorReport = std::move(aSend); }
    const QString& DebugInfo() const { return fDebugInfo; }
    // True from the click on "Send error report" until the send has ended.
    bool Sending() const { return fSending; }

    QPlainTextEdit* memoMessage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnSendReport = nullptr;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    // Escape closes the window with the result OK.
    void reject() override;

private:
    void btnSendReportClick();
    void SendFinished(const QString& aError);

    QString fDebugInfo;
    TSendErrorReport fSendErrorReport;
    bool fSending = false;
};

// The lines a message box shows for aText: broken at CR LF, LF or CR; a break at the very end starts
// no further line; an empty text has none.
QStringList MemoLines(const QString& aText);
