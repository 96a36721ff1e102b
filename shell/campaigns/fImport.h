// "Import stuff": adds the campaigns of a campaign file as new campaigns, each with a marked name
// and a tab of its own. Imported campaigns stay untrusted (their auto-run scripts, auto-replies and
// alert notices wait until the user confirms them); their results whose link is no web page are
// left out. A summary tells what was added. A file that cannot be read adds nothing and changes
// nothing.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QPushButton;
class TResellerVisitors;
class TSearch;
struct TSearchServices;

// What the import works on: the program's searches and the window's tabs.
struct TCampaignImportHost {
    std::shared_ptr<const TSearchServices> Services;
    QString LiveStoreFileName;
    qint32 CurrentUserId = 0;
    // Adds the imported campaign with a tab; aLast also shows it in the criteria pane.
    std::function<void(const std::shared_ptr<TSearch>& aSearch, bool aLast)> AddTab;
};

class TformImport : public QDialog {
    Q_OBJECT
public:
    static inline const QString kImportedSuffix = QStringLiteral(" - imported");
    static inline const QString kInvalidFormat = QStringLiteral("Import failed! Invalid file format.");

    TformImport(TCampaignImportHost aHost, const TResellerVisitors* aVisitors, QWidget* aParent = nullptr);

    // Lets the window visitors visit the window, then shows it modally.
    void Execute(TSearch* aSearch);
    // The import button's work: asks for the file, imports it, closes the window.
    void btnImportCampaignsFromFileClick();
    // Imports aFileName; the number of campaigns added. The summary and the errors reach the user
    // as boxes.
    int ImportFile(const QString& aFileName);
    // The summary of an import that added aCampaigns, leaving aLeftOutResults results out.
    static QString SummaryText(int aCampaigns, int aLeftOutResults);

    // Asks for the file to import; empty when cancelled (an open dialog unless a test sets it).
    std::function<QString()> ChooseFile;

    QPushButton* btnImportCampaignsFromFile = nullptr;

private:
    TCampaignImportHost fHost;
    const TResellerVisitors* fVisitors;
};
