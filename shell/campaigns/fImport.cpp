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
    ChooseFile = [this] {
        return ChooseOpenFileName(this, QStringLiteral("Import campaigns"), TformExportCampaigns::kFileFilter,
                                  TformExportCampaigns::kFolderKind);
    };
}

void TformImport::Execute(TSearch* aSearch) {
    static_cast<void>(aSearch);
    if (fVisitors != nullptr) {
        fVisitors->VisitForm(*this);
    }
    exec();
}

void TformImport::btnImportCampaignsFromFileClick() {
    struct TCloseGuard {
        TformImport& Form;
        ~TCloseGuard() { Form.reject(); }
    } close{*this};
    const QString fileName = ChooseFile ? ChooseFile() : QString();
    if (!fileName.isEmpty()) {
        ImportFile(fileName);
    }
}

int TformImport::ImportFile(const QString& aFileName) {
    std::vector<std::shared_ptr<TSearch>> searches;
    UiHooks().BusyExecute(false, false, nullptr);
    QCoreApplication::processEvents();
    try {
        // Every campaign is read before any is added: a damaged file adds nothing.
        searches = ReadCampaignFile(aFileName, fHost.Services, fHost.LiveStoreFileName);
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
    for (std::size_t i = 0; i < searches.size(); ++i) {
        const auto& search = searches[i];
        // New to this store: it gets an id of its own when saved, and runs nothing on its own until
        // the user trusts it.
        search->SetID(0);
        search->SetUserId(fHost.CurrentUserId);
        search->SetName(search->Name() + kImportedSuffix);
        search->SetTrusted(false);
        if (fHost.AddTab) {
            fHost.AddTab(search, i + 1 == searches.size());
        }
    }
    return static_cast<int>(searches.size());
}
