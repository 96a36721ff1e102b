/*
 * Builds the splash window once in the constructor and shows it on each Execute, which fills in
 * the version, arms the close timer and sizes the window. The window ends through accept in three
 * ways: the single-shot timer, a press anywhere on the window, or a press on the logo. A press on
 * the logo first opens the maker's site. The window's event filter catches the logo label's
 * presses before the label handles them.
 */
#include "fSplash.h"

#include "uExternalUrl.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

TformSplash::TformSplash(const QString& aProductName, const QString& aLogoFileName, const QString& aMakerSite,
                         QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::FramelessWindowHint)
    , fMakerSite(aMakerSite) {
    setObjectName(QStringLiteral("formSplash"));
    // Borderless, so the title shows only in the desktop's window list; without one the desktop
    // would list the product name, which is the main window's title.
    setWindowTitle(QStringLiteral("Thank you for using %1!").arg(aProductName));
    setFixedWidth(336);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlSplash"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    imgCompanyLogo = new QLabel(panel);
    imgCompanyLogo->setObjectName(QStringLiteral("imgCompanyLogo"));
    imgCompanyLogo->setAlignment(Qt::AlignCenter);
    imgCompanyLogo->setCursor(Qt::PointingHandCursor);
    QPixmap logo;
    // The logo is used only when a name is given, the file exists and it loads as a picture.
    // Otherwise the product name is shown in bold, at twice the label's point size.
    if (!aLogoFileName.isEmpty() && QFile::exists(aLogoFileName) && logo.load(aLogoFileName)) {
        // A logo wider than 300 pixels is scaled down to 300 keeping its aspect ratio, e.g. 640 x
        // 160 becomes 300 x 75. A narrower one keeps its size.
        imgCompanyLogo->setPixmap(logo.scaledToWidth(std::min(logo.width(), 300), Qt::SmoothTransformation));
    } else {
        imgCompanyLogo->setText(QStringLiteral("<b>%1</b>").arg(aProductName));
        QFont big = imgCompanyLogo->font();
        big.setPointSize(big.pointSize() * 2);
        imgCompanyLogo->setFont(big);
    }
    // Presses on the logo reach eventFilter before the label itself sees them.
    imgCompanyLogo->installEventFilter(this);
    layout->addWidget(imgCompanyLogo);
    auto* thanks =
        new QLabel(QStringLiteral("Thank you for using ") + aProductName + QLatin1Char('!'), panel);
    thanks->setObjectName(QStringLiteral("lblThanks"));
    QFont bold = thanks->font();
    bold.setBold(true);
    thanks->setFont(bold);
    thanks->setAlignment(Qt::AlignCenter);
    layout->addWidget(thanks);
    lblVersion = new QLabel(panel);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont italic = lblVersion->font();
    italic.setItalic(true);
    lblVersion->setFont(italic);
    lblVersion->setAlignment(Qt::AlignRight);
    layout->addWidget(lblVersion);
    auto* escape = new QLabel(QStringLiteral("(ESC to close)"), panel);
    escape->setAlignment(Qt::AlignCenter);
    layout->addWidget(escape);
    timerClose = new QTimer(this);
    timerClose->setObjectName(QStringLiteral("timerClose"));
    // Its timeout closes the window as accepted.
    timerClose->setSingleShot(true);
    connect(timerClose, &QTimer::timeout, this, &QDialog::accept);
}

void TformSplash::Execute(bool aModal, int aCloseAfterMiliseconds) {
    lblVersion->setText(QStringLiteral("version: ") + QStringLiteral(QV_VERSION) + QLatin1Char(' '));
    // Stopped first, so a timer armed by an earlier non-modal call cannot close this showing
    // early. With no positive delay it stays stopped.
    timerClose->stop();
    if (aCloseAfterMiliseconds > 0) {
        timerClose->setInterval(aCloseAfterMiliseconds);
        timerClose->start();
    }
    // Sized after the version text is set: the width is fixed and only the height follows the
    // contents.
    adjustSize();
    if (aModal) {
        exec();
        // exec may have returned through Escape or a press while the timer still runs. Left
        // running, it would accept a later showing.
        timerClose->stop();
    } else {
        show();
    }
}

void TformSplash::mousePressEvent(QMouseEvent* aEvent) {
    QDialog::mousePressEvent(aEvent);
    // A press anywhere on the window outside the logo closes it as accepted.
    accept();
}

bool TformSplash::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == imgCompanyLogo && aEvent->type() == QEvent::MouseButtonPress) {
        OpenExternalUrl(fMakerSite);
        accept();
        // Returning true consumes the press, so the label never handles it.
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}
