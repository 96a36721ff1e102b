// "Preview e-mail": an HTML message as it will look. The page is the user's own message, but its
// text may come from ads and scripts: the view runs no script and loads nothing from the network
// or from other local files.
#pragma once

#include <QDialog>

class QWebEnginePage;
class QWebEngineView;

class TformPreviewHtml : public QDialog {
    Q_OBJECT
public:
    // aDataFolder: where "htmlPreview.html" is written.
    TformPreviewHtml(QWidget* aParent, QString aDataFolder);
    // The page goes before its profile.
    ~TformPreviewHtml() override;

    // Writes the page, loads it and shows the window modally.
    void Execute(const QString& aHTML);
    // The first half of Execute: writes and loads the page; false when it could not be written.
    bool Load(const QString& aHTML);
    QString PreviewFileName() const;

    QWebEngineView* WebBrowser = nullptr;

private:
    QString fDataFolder;
    QWebEnginePage* fPage = nullptr;
};
