// The import of proxies from a delimited text file: a sample of the eight columns, the separator
// and the file. OK reads every line; on the first bad line nothing is kept and the window stays.
#pragma once

#include "uProxy.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TformImportProxies : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNoFile = QStringLiteral("The file you want to import from does NOT exist!");

    explicit TformImportProxies(QWidget* aParent);

    // Empties the proxies read, fills the sample and shows the window modally; true when proxies were
    // read (they are then in Proxies()).
    bool Execute();
    // The first steps of Execute without showing the window.
    void Open();
    const TProxyList& Proxies() const { return fProxies; }
    void ClearProxies() { fProxies.clear(); }

    QTableWidget* sgCSV = nullptr;
    QLabel* lblHelp = nullptr;
    QLineEdit* edtSeparatorSymbol = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Reads the file.
    void accept() override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void ChooseFile();

    TProxyList fProxies;
};

// The separator a list in this locale uses: ";" where "," is the decimal point, else ",".
QString SystemListSeparator();
