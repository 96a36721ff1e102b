/*
 * Builds the "Import stuff" window and imports a campaign file into the running program. The
 * constructor lays out one button; its click asks for a file through ChooseFile, hands a chosen
 * name to ImportFile and then closes the window in every case. ImportFile reads the whole file
 * through ReadCampaignFile while a busy indicator shows, and turns read failures into error boxes.
 * It then gives each campaign a fresh id, the current user, a marked name and no trust, passes it
 * to the host's AddTab, and ends with the box from SummaryText.
 */
#include "fImport.h"

#include "fExportCampaigns.h"
#include "uCampaignFile.h"
#include "uFileWindows.h"
#include "uResellerVisitors.h"
#include "uSQLite.h"
#include "uSearch.h"
#include "uUiHooks.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformImport::TformImport(TCampaignImportHost aHost, const TResellerVisitors* aVisitors, QWidget* aParent)
    : QDialog(aParent)
    , fHost(std::move(aHost))
    , fVisitors(aVisitors) {
    setObjectName(QStringLiteral("formImport"));
    setWindowTitle(QStringLiteral("Import stuff"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Import campaigns from file "), this);
    group->setObjectName(QStringLiteral("gbImportCampaigns"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* text = new QLabel(
        QStringLiteral(
            "If you have a file with exported search campaigns (for example one that was sent to you "
            "by a colleague of your or you have exported from another PC), then you can imported "
            "into the program using the button below."),
        group);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    groupLayout->addWidget(text);
    btnImportCampaignsFromFile =
        new QPushButton(QStringLiteral("Import search campaigns from a file"), group);
    btnImportCampaignsFromFile->setObjectName(QStringLiteral("btnImportCampaignsFromFile"));
    groupLayout->addWidget(btnImportCampaignsFromFile, 0, Qt::AlignHCenter);
    layout->addWidget(group);
    connect(btnImportCampaignsFromFile, &QPushButton::clicked, this,
            &TformImport::btnImportCampaignsFromFileClick);
    // The default chooser is an open-file dialog that uses the export window's filter and folder
    // kind, so import and export start in the same folder. A test can replace ChooseFile after
    // construction.
    ChooseFile = [this] {
        return ChooseOpenFileName(this, QStringLiteral("Import campaigns"), TformExportCampaigns::kFileFilter,
                                  TformExportCampaigns::kFolderKind);
    };
}

void TformImport::Execute(TSearch* aSearch) {
    // The search argument plays no part in the import.
    static_cast<void>(aSearch);
    if (fVisitors != nullptr) {
        fVisitors->VisitForm(*this);
    }
    exec();
}

void TformImport::btnImportCampaignsFromFileClick() {
    // The guard's destructor rejects the window when the method leaves, even when ImportFile
    // throws, so the window closes after a cancel, a failure or a success alike.
    struct TCloseGuard {
        TformImport& Form;
        ~TCloseGuard() { Form.reject(); }
    } close{*this};
    // An unset ChooseFile counts as a cancel, and nothing is imported.
    const QString fileName = ChooseFile ? ChooseFile() : QString();
    if (!fileName.isEmpty()) {
        ImportFile(fileName);
    }
}

// Example: (3, 2) gives "3 campaigns were imported. 2 results were left out: their links are not
// web pages." followed by the trust note. (0, n) returns only the no-campaigns sentence, without
// the note. A left-out count of 0 or less adds no sentence.
QString TformImport::SummaryText(int aCampaigns, int aLeftOutResults) {
    if (aCampaigns == 0) {
        return QStringLiteral("The file holds no campaigns.");
    }
    QString text = aCampaigns == 1 ? QStringLiteral("1 campaign was imported.")
                                   : QStringLiteral("%1 campaigns were imported.").arg(aCampaigns);
    if (aLeftOutResults == 1) {
        text += QStringLiteral(" 1 result was left out: its link is not a web page.");
    } else if (aLeftOutResults > 1) {
        text +=
            QStringLiteral(" %1 results were left out: their links are not web pages.").arg(aLeftOutResults);
    }
    // The user learns here why an imported alert stays quiet.
    return text + QStringLiteral("\r\n\r\nAn imported campaign runs no scripts and sends no auto-replies, "
                                 "e-mail or SMS by itself until you trust it in \"Autorun scripts\".");
}

int TformImport::ImportFile(const QString& aFileName) {
    TCampaignFileContents contents;
    UiHooks().BusyExecute(false, false, nullptr);
    // Lets the busy indicator paint before the read, which blocks this thread.
    QCoreApplication::processEvents();
    try {
        // Every campaign is read before any is added: a damaged file adds nothing.
        contents = ReadCampaignFile(aFileName, fHost.Services, fHost.LiveStoreFileName);
        UiHooks().BusyFinish();
    } catch (const ESQLiteException&) {
        UiHooks().BusyFinish();
        UiHooks().ShowError(kInvalidFormat);
        return 0;
    } catch (const ECampaignFileException& e) {
        UiHooks().BusyFinish();
        UiHooks().ShowError(QStringLiteral("Import failed! ") + e.Message());
        return 0;
    } catch (...) {
        UiHooks().BusyFinish();
        throw;
    }
    const std::vector<std::shared_ptr<TSearch>>& searches = contents.Searches;
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const auto& search = searches[i];
        // New to this store: it gets an id of its own when saved, and runs and sends nothing on its
        // own until the user trusts it.
        search->SetID(0);
        search->SetUserId(fHost.CurrentUserId);
        // Example: "Cars" becomes "Cars - imported".
        search->SetName(search->Name() + kImportedSuffix);
        search->SetTrusted(false);
        if (fHost.AddTab) {
            // Only the last campaign gets aLast true, so it is the one shown in the criteria pane.
            // With 3 campaigns, i = 2 gives 2 + 1 == 3.
            fHost.AddTab(search, i + 1 == searches.size());
        }
    }
    // The count is the number of campaigns the file held, all of which were added above.
    UiHooks().ShowInformation(SummaryText(static_cast<int>(searches.size()), contents.LeftOutResults));
    return static_cast<int>(searches.size());
}
