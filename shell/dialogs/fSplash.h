// The splash window: thanks the user, shows the version and closes by itself after a while, or on
// Escape or a mouse press; the company logo links to the maker's web site.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

class TformSplash : public QDialog {
    Q_OBJECT
public:
    // aLogoFileName: the branding logo (used when the file exists); aMakerSite: opened by the logo.
    TformSplash(const QString& aProductName, const QString& aLogoFileName, const QString& aMakerSite,
                QWidget* aParent = nullptr);

    // aCloseAfterMiliseconds <= 0: stays until Escape or a mouse press.
    void Execute(bool aModal, int aCloseAfterMiliseconds);

    QLabel* imgCompanyLogo = nullptr;
    QLabel* lblVersion = nullptr;
    QTimer* timerClose = nullptr;

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QString fMakerSite;
};
