// "Export campaigns": which campaigns go into a campaign file, and the file's name. The main
// window's export command then writes the file (ExportCampaigns).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class TSearch;

class TformExportCampaigns : public QDialog {
    Q_OBJECT
public:
    static inline const QString kFileFilter = QStringLiteral("Known files (*.cur);;All files (*)");
    // The campaign files' windows (export and import) share the folder they start in.
    static inline const QString kFolderKind = QStringLiteral("Campaigns");

    explicit TformExportCampaigns(QWidget* aParent = nullptr);

    // Lists aSearches, all ticked, and shows the window modally; true when the user confirmed a
    // choice and a file (then in fSelectedCampaigns and fFileName).
    bool Execute(const std::vector<std::shared_ptr<TSearch>>& aSearches);
    // Whether a chosen campaign has that store id.
    bool IsCampaignSelected(qint32 aID) const;
    void accept() override;

    // Asks for the file to save into; empty when cancelled (a save dialog unless a test sets it).
    std::function<QString()> ChooseFile;

    std::vector<std::shared_ptr<TSearch>> fSelectedCampaigns;
    QString fFileName;
    QListWidget* lvCampaigns = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Browse();

    std::vector<std::shared_ptr<TSearch>> fListed;
};
