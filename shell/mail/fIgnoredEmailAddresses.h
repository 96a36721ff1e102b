// "Ignored email addresses": the addresses of a campaign that are not answered again, the two
// "ignore all" choices for the site's relay addresses, import, export and delete all.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class TSearch;

class TformIgnoredEmailAddresses : public QDialog {
    Q_OBJECT
public:
    explicit TformIgnoredEmailAddresses(QWidget* aParent = nullptr);

    // Shows the campaign's list modally; the two choices are written back however it closes.
    void Execute(TSearch& aSearch);
    // The halves of Execute, for tests that drive the window without its modal loop.
    void Open(TSearch& aSearch);
    void Close();
    // Adds the non-blank lines of a text file, trimmed, each once.
    void ImportFrom(const QString& aFileName);
    // Writes the list to aFileName, one address a line; false with a message when it cannot.
    bool ExportTo(const QString& aFileName);
    void DeleteAll();
    QStringList ShownAddresses() const;

    QTreeWidget* lvEmailAddresses = nullptr;
    QCheckBox* cbIgnoreAllCraigslistAddresses = nullptr;
    QCheckBox* cbIgnoreAllNonCraigslistAddresses = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnDeleteAll = nullptr;

private:
    void FillView();
    void WriteFlags();

    TSearch* fSearch = nullptr;
};
