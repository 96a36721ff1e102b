#include "fInfo.h"

#include "fShadow.h"
#include "uNumberText.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace {

constexpr int kWidth = 258;
constexpr int kHeight = 105;
// The text's place, and how far a longer one may reach: right of the picture, inside the frame.
constexpr int kTextLeft = 86;
constexpr int kTextLeftmost = 10 + 32 + 8;
constexpr int kTextRight = kWidth - 8;
const QColor kTeal(0, 128, 128);

// An hourglass, for the dialog's 32 x 32 picture.
QPixmap HourglassPicture() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kTeal, 2));
    painter.drawLine(8, 3, 24, 3);
    painter.drawLine(8, 29, 24, 29);
    const QPolygonF glass({{10, 4}, {22, 4}, {17, 16}, {22, 28}, {10, 28}, {15, 16}});
    painter.drawPolygon(glass);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTeal);
    painter.drawPolygon(QPolygonF({{12, 27}, {20, 27}, {16, 21}}));
    return picture;
}

QFont BoldPixelFont(int aPixelSize) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(aPixelSize);
    return font;
}

} // namespace

TfrmInfo::TfrmInfo(TformShadow& aShadow)
    : QDialog(&aShadow, Qt::Dialog | Qt::FramelessWindowHint)
    , fShadow(aShadow) {
    setObjectName(QStringLiteral("frmInfo"));
    setFixedSize(kWidth, kHeight);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(0, 0, kWidth, kHeight);
    Panel1->setFont(BoldPixelFont(15));
    QPalette teal = Panel1->palette();
    teal.setColor(QPalette::WindowText, kTeal);
    Panel1->setPalette(teal);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    SetText(kPleaseWait);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 10, 32, 32);
    Image1->setPixmap(HourglassPicture());

    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 50, 239, 21);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 0);

    // Laid over the bar itself, so the percentage stands centred on it.
    lblPercents = new QLabel(ProgressBar);
    lblPercents->setObjectName(QStringLiteral("lblPercents"));
    lblPercents->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblPercents->setFont(BoldPixelFont(15));
    QPalette black = lblPercents->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblPercents->setPalette(black);
    lblPercents->setGeometry(0, 3, ProgressBar->width(), ProgressBar->height());
    lblPercents->hide();

    btnCancel = new QPushButton(QStringLiteral("cancel"), Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(100, 75, 60, 25);
    btnCancel->setFocusPolicy(Qt::NoFocus);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInfo::btnCancelClick);
}

void TfrmInfo::Execute(bool aModal, bool aCanCancel, TOnCancelled aOnCancelCallback) {
    btnCancel->setEnabled(aCanCancel);
    btnCancel->setVisible(aCanCancel);
    const int height = aCanCancel ? btnCancel->y() + btnCancel->height() + 5 : btnCancel->y() + 5;
    setFixedHeight(height);
    Panel1->setFixedHeight(height);
    fOnCancelCallback = std::move(aOnCancelCallback);
    if (isVisible()) {
        return;
    }
    lblPercents->hide();
    // The shadow first, so the dialog lies above it.
    fShadow.Execute();
    if (aModal) {
        exec();
    } else {
        show();
    }
}

void TfrmInfo::ReportProgress(double aProgress) {
    if (ProgressBar->maximum() == 0) {
        ProgressBar->setRange(0, 100);
    }
    ProgressBar->setValue(RoundHalfEven32(ProgressBar->maximum() * aProgress));
    lblPercents->setText(QString::number(RoundHalfEven32(aProgress * 100)) + QLatin1Char('%'));
    if (lblPercents->isHidden()) {
        lblPercents->show();
    }
}

void TfrmInfo::SetText(const QString& aText) {
    Label5->setText(aText);
    Label5->adjustSize();
    // "Please wait..." stands at 86; a longer text moves left as far as the picture allows, so it
    // stays whole inside the dialog.
    Label5->move(std::max(kTextLeftmost, std::min(kTextLeft, kTextRight - Label5->width())), 22);
}

void TfrmInfo::Finish() {
    SetText(kPleaseWait);
    btnCancel->hide();
    if (isVisible()) {
        // Hiding ends a modal Execute.
        hide();
    }
    fShadow.Finish();
}

void TfrmInfo::CancelForStop() {
    if (isVisible() && btnCancel->isVisibleTo(this) && btnCancel->isEnabled()) {
        btnCancelClick();
    }
}

void TfrmInfo::showEvent(QShowEvent* aEvent) {
    // Every show starts as a marquee until progress is reported.
    ProgressBar->setRange(0, 0);
    ProgressBar->reset();
    QDialog::showEvent(aEvent);
}

void TfrmInfo::btnCancelClick() {
    if (fOnCancelCallback) {
        fOnCancelCallback();
    }
    btnCancel->setEnabled(false);
}

void TfrmInfo::CloseRequest() {
    if (btnCancel->isVisibleTo(this) && btnCancel->isEnabled()) {
        btnCancelClick();
        hide();
    } else {
        Finish();
    }
}

void TfrmInfo::closeEvent(QCloseEvent* aEvent) {
    // The dialog hides itself (or stays, on no request at all); the event itself changes nothing.
    aEvent->ignore();
    if (isVisible()) {
        CloseRequest();
    }
}

void TfrmInfo::reject() {
    CloseRequest();
}
