/*
 * Shows an error message in a frameless, read-only memo sized to its text, with OK and a send
 * button anchored bottom-right, and sends a report on a worker thread. Execute truncates the
 * message, measures its lines with MemoLines and the font, and fixes the window size. resizeEvent
 * then re-places the memo and buttons against the design rectangles. btnSendReportClick asks for a
 * note, disables sending and runs the send callback on a thread; when the thread finishes,
 * SendFinished runs if the window still exists, reports the outcome and closes the window.
 */
#include "fException.h"

#include "uExceptions.h"
#include "uThreads.h"
#include "uUiHooks.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace {

// The design: client 429 x 68; the memo keeps its distance to the left, top and right edges, the
// buttons theirs to the right and bottom edges.
constexpr int kDesignWidth = 429;
constexpr int kDesignHeight = 68;
// resizeEvent measures distances from these rectangles to the design client edges; OK's left of
// 199 keeps 429 − 199 = 230 pixels to the right edge.
const QRect kMemo(5, 7, 420, 19);
const QRect kOK(199, 38, 75, 25);
const QRect kSend(280, 38, 141, 25);
constexpr int kShownCharacters = 100;

// Keeps the widget's top-left corner at its design distance from the right and bottom edges: with
// a 500 x 90 client, OK goes to (500 − 230, 90 − 30) = (270, 60).
void AnchorRightBottom(QWidget& aWidget, const QRect& aDesign, const QSize& aClient) {
    aWidget.move(aClient.width() - (kDesignWidth - aDesign.left()),
                 aClient.height() - (kDesignHeight - aDesign.top()));
}

} // namespace

QStringList MemoLines(const QString& aText) {
    QString text = aText;
    // CR LF is folded first so that it counts as one break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one trailing break is dropped: "a\n\n" gives "a" and one empty line.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    // The empty check looks at aText, so a lone "\n" still yields one empty line after the chop.
    return aText.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

TformException::TformException(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formException"));
    setWindowTitle(QStringLiteral("Error"));
    // The memo inherits this font and Execute measures with the dialog's font, so the measured and
    // drawn text agree.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    setFixedSize(kDesignWidth, kDesignHeight);

    memoMessage = new QPlainTextEdit(this);
    memoMessage->setObjectName(QStringLiteral("memoMessage"));
    memoMessage->setGeometry(kMemo);
    memoMessage->setReadOnly(true);
    memoMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoMessage->setFrameShape(QFrame::NoFrame);
    memoMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no document margin and no frame, the text starts at the memo's edge, as the size sums
    // in Execute assume.
    memoMessage->document()->setDocumentMargin(0);
    memoMessage->setFocusPolicy(Qt::NoFocus);
    // Coloured like the window, so the message reads as a label.
    QPalette palette = memoMessage->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    memoMessage->setPalette(palette);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(kOK);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    btnSendReport = new QPushButton(QStringLiteral("&Send error report"), this);
    btnSendReport->setObjectName(QStringLiteral("btnSendReport"));
    btnSendReport->setGeometry(kSend);
    // Not auto-default, so Enter keeps pressing OK even when this button has the focus.
    btnSendReport->setAutoDefault(false);
    connect(btnSendReport, &QPushButton::clicked, this, &TformException::btnSendReportClick);
}

void TformException::Execute(const QString& aMessage, const QString& aDebugInfo) {
    // Only the first kShownCharacters characters are shown; fDebugInfo keeps the separate report
    // text that a send will use.
    const QString shown = aMessage.left(kShownCharacters);
    memoMessage->setPlainText(shown);
    fDebugInfo = aDebugInfo;

    const QStringList lines = MemoLines(shown);
    const QFontMetrics metrics(font());
    // One font line for each memo line: three lines at a 16-pixel line height give 48 pixels.
    const int memoHeight = metrics.height() * static_cast<int>(lines.size());
    int textWidth = 0;
    for (const QString& line : lines) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    const int buttonsWidth = btnSendReport->width() + btnOK->width();
    // Text narrower than both buttons: with buttons of 141 + 75 = 216 and the memo at x 5, the
    // width is 216 + 10 + 12 = 238; wider text takes its own width plus 10.
    const int width = textWidth < buttonsWidth ? buttonsWidth + 2 * memoMessage->x() + 12
                                               : 2 * memoMessage->x() + textWidth;
    // The height stacks the memo's top, its text height, one button height and 10 spare pixels.
    const int height = memoMessage->y() + memoHeight + btnSendReport->height() + 10;
    memoMessage->resize(memoMessage->width(), memoHeight);
    // The resize that follows runs resizeEvent, which re-anchors the buttons to the new
    // bottom-right corner and widens the memo.
    setFixedSize(width, height);
    // A dialog without a parent is shown centred on the screen.
    show();
}

void TformException::resizeEvent(QResizeEvent* aEvent) {
    const QSize client = size();
    // The right margin is 429 − 424 − 1 = 4, so a 300-wide client gives a memo 300 − 5 − 4 = 291
    // wide.
    memoMessage->resize(client.width() - kMemo.left() - (kDesignWidth - kMemo.right() - 1),
                        memoMessage->height());
    AnchorRightBottom(*btnOK, kOK, client);
    AnchorRightBottom(*btnSendReport, kSend, client);
    QDialog::resizeEvent(aEvent);
}

void TformException::reject() {
    accept();
}

void TformException::btnSendReportClick() {
    bool confirmed = false;
    QString note = QInputDialog::getText(this, QStringLiteral("Custom note"),
                                         QStringLiteral("Enter a note and/or email address for reply"),
                                         QLineEdit::Normal, QString(), &confirmed);
    if (!confirmed) {
        // A cancelled note still sends the report, with an empty note.
        note.clear();
    }
    // fSending and the disabled button hold off a second send until SendFinished restores them.
    fSending = true;
    btnSendReport->setEnabled(false);
    UiHooks().BusyExecute(false, false, {});

    // Shared between the worker and the finish callback; an empty string means the send succeeded.
    auto error = std::make_shared<QString>();
    const std::shared_ptr<TSimpleThread> thread = TSimpleThread::Create();
    // The send callback, note and report are captured by value, so the worker reads no dialog
    // members while it runs.
    thread->SetExecuteMethod([send = fSendErrorReport, note, report = fDebugInfo, error](TNameValueList&) {
        try {
            if (!send) {
                throw Exception(QStringLiteral("No mail relay is set up to send error reports."));
            }
            send(note, report);
        } catch (...) {
            *error = CurrentExceptionMessage();
            if (error->isEmpty()) {
                *error = QStringLiteral("Unknown exception");
            }
        }
    });
    // The QPointer becomes null if the dialog is destroyed first, and the result is then dropped.
    thread->SetOnFinishedMethod([self = QPointer<TformException>(this), error] {
        if (self) {
            self->SendFinished(*error);
        }
    });
    thread->Start();
}

void TformException::SendFinished(const QString& aError) {
    IUiHooks& ui = UiHooks();
    // The busy display is ended only if it is still showing.
    if (ui.BusyVisible()) {
        ui.BusyFinish();
    }
    if (!aError.isEmpty()) {
        ui.ShowWarning(
            QStringLiteral("The report was NOT sent successfully. \r\nThe following error occured: \r\n") +
            aError);
    } else {
        ui.ShowInformation(
            QStringLiteral("The report was sent succesfully.\r\nThanks for your cooperation!"));
    }
    fSending = false;
    btnSendReport->setEnabled(true);
    // Both outcomes close the window after their message has been shown.
    close();
}
