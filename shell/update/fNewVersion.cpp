/*
 * Builds a frameless, modal, white dialog that offers an update, with a Yes/No row and a seconds
 * countdown. Execute resets the count and starts a one-second timer before exec. Each tick of
 * timerCloseTimer decrements the count and, at zero, stops the timer and rejects, so no answer
 * counts as No. Execute stops the timer again once exec returns.
 */
#include "fNewVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Labels wrap so long texts grow the dialog's height instead of being clipped. Bold labels copy
// the label's own font so that only the weight changes.
QLabel* NewLabel(const QString& aText, bool aBold, QWidget* aParent) {
    auto* label = new QLabel(aText, aParent);
    label->setWordWrap(true);
    if (aBold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}
} // namespace

TformNewVersion::TformNewVersion(const QString& aProductName, QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("formNewVersion"));
    setModal(true);
    // At least the designed size; the texts may need more with larger fonts.
    setMinimumSize(351, 165);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewLabel(QStringLiteral("New version available"), true, this));
    layout->addWidget(
        NewLabel(QStringLiteral("Craigslist is constantly changing their search architecture ") +
                     QStringLiteral(".. and we are also upgrading our search engine."),
                 false, this));
    layout->addWidget(NewLabel(QStringLiteral("There is a new version of ") + aProductName, true, this));
    layout->addWidget(NewLabel(QStringLiteral("Do you want to update now?"), false, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new QLabel(QStringLiteral("Closing in "), this));
    lblCloseSeconds = new QLabel(this);
    lblCloseSeconds->setObjectName(QStringLiteral("lblCloseSeconds"));
    row->addWidget(lblCloseSeconds);
    row->addWidget(new QLabel(QStringLiteral(" seconds"), this));
    row->addStretch();
    row->addSpacing(6);
    btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    // As the default button, Yes is what Enter answers.
    btnYes->setDefault(true);
    btnNo = new QPushButton(QStringLiteral("No"), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    row->addWidget(btnYes);
    row->addSpacing(6);
    row->addWidget(btnNo);
    layout->addLayout(row);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
    timerClose = new QTimer(this);
    timerClose->setObjectName(QStringLiteral("timerClose"));
    timerClose->setInterval(1000);
    connect(timerClose, &QTimer::timeout, this, &TformNewVersion::timerCloseTimer);
}

bool TformNewVersion::Execute() {
    fSecondsLeft = kCloseAfterSeconds;
    // The first display is unpadded ("30"), while ticks show two digits, so the count reads 29, 28
    // … 01.
    lblCloseSeconds->setText(QString::number(fSecondsLeft));
    timerClose->start();
    const bool yes = exec() == QDialog::Accepted;
    // Stopping here covers Yes, No and Escape, which end exec while the timer still runs. The
    // timer then stays idle until the next Execute resets the count.
    timerClose->stop();
    return yes;
}

void TformNewVersion::timerCloseTimer() {
    --fSecondsLeft;
    // With the default count, Execute sets 30 and the 30th tick brings it to 0 and rejects, so
    // Execute returns false after about 30 seconds.
    if (fSecondsLeft <= 0) {
        timerClose->stop();
        reject();
        return;
    }
    lblCloseSeconds->setText(QStringLiteral("%1").arg(fSecondsLeft, 2, 10, QLatin1Char('0')));
}
