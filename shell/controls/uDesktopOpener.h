// The desktop's own programs open what the program hands over (a web page, a mail address, an
// exported file or folder) through xdg-open, started as the program starts its other programs:
// with its standard streams and nothing else of the program's descriptors. Qt's own start would
// hand it every descriptor that is not close-on-exec (the browser engine's channels and files
// among them), and so to the user's browser that it starts in turn.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class TDesktopOpener : public QObject {
    Q_OBJECT

public:
    // The schemes it opens for QDesktopServices::openUrl while it lives.
    static inline const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                QStringLiteral("mailto"), QStringLiteral("file")};

    // aLauncher: the desktop's opener, looked up on the search path.
    explicit TDesktopOpener(QString aLauncher = QStringLiteral("xdg-open"));
    ~TDesktopOpener() override;
    TDesktopOpener(const TDesktopOpener&) = delete;
    TDesktopOpener& operator=(const TDesktopOpener&) = delete;

    // Starts the launcher with aUrl, encoded, as its one argument; without a launcher, Qt's own way
    // with this opener out of its way. True when something was started to open aUrl.
    bool Start(const QUrl& aUrl);

public slots:
    // Start for QDesktopServices::openUrl, which answers true once a handler took the address,
    // whatever became of it: a caller that needs to know uses OpenOnDesktop.
    void Open(const QUrl& aUrl);

private:
    QString fLauncher;
};

// Hands aUrl to the desktop (UI thread): through the opener that lives, else Qt's own way. True
// when something was started to open it.
bool OpenOnDesktop(const QUrl& aUrl);
