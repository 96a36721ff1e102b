/*
 * Implements the modal proxies window: it lists the proxies of the shared container in fEnv and
 * offers add, edit, delete, enable, disable and CSV import. FillList rebuilds the tree and the
 * parallel vector fRows together, so tree row i is always fRows[i]. Every action ends by refilling
 * the list or the edited row. Editing and importing go through the child dialogs fEditor and
 * fImport, which are created once and reused. Closing the window by any path goes through done,
 * which saves the container and asks the forward proxy to reload its proxies.
 */
#include "fProxies.h"

#include "fImportProxies.h"
#include "fProxySettings.h"
#include "uExceptions.h"
#include "uObjectsStorage.h"
#include "uProxyContainer.h"
#include "uUiHooks.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// psUnknown, and any value not listed, falls through to the question icon.
QIcon StatusIcon(TProxyStatus aStatus) {
    QStyle* style = QApplication::style();
    switch (aStatus) {
    case psOk:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case psWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case psUnknown:
        break;
    }
    return style->standardIcon(QStyle::SP_MessageBoxQuestion);
}

QAction* NewAction(QObject* aParent, const char* aName, const QString& aText) {
    auto* action = new QAction(aText, aParent);
    action->setObjectName(QString::fromLatin1(aName));
    return action;
}

} // namespace

// Returns an empty string when neither HTTP nor SMTP use is enabled.
QString ProxyUsageText(const TProxy& aProxy) {
    if (aProxy.IsHttpEnabled() && aProxy.IsSmtpEnabled()) {
        return QStringLiteral("HTTP & SMTP");
    }
    if (aProxy.IsHttpEnabled()) {
        return QStringLiteral("HTTP");
    }
    if (aProxy.IsSmtpEnabled()) {
        return QStringLiteral("SMTP");
    }
    return QString();
}

TformProxies::TformProxies(QWidget* aParent, TProxiesWindowEnv aEnv)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , fEnv(std::move(aEnv)) {
    setObjectName(QStringLiteral("formProxies"));
    setWindowTitle(QStringLiteral("Proxies"));
    setModal(true);
    QStyle* style = QApplication::style();

    actNewProxy = NewAction(this, "actNewProxy", QStringLiteral("New proxy"));
    actNewProxy->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    actEditProxy = NewAction(this, "actEditProxy", QStringLiteral("Edit proxy"));
    actEditProxy->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    actDeleteProxy = NewAction(this, "actDeleteProxy", QStringLiteral("Delete proxy"));
    actDeleteProxy->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    actSelectAll = NewAction(this, "actSelectAll", QStringLiteral("Select All"));
    actEnable = NewAction(this, "actEnable", QStringLiteral("Enable"));
    actDisable = NewAction(this, "actDisable", QStringLiteral("Disable"));
    actDisableAllProblematic =
        NewAction(this, "actDisableAllProblematic", QStringLiteral("Disable all problematic"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    tbProxies = new QToolBar(this);
    tbProxies->setObjectName(QStringLiteral("tbProxies"));
    tbProxies->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbProxies->addAction(actNewProxy);
    tbProxies->addAction(actEditProxy);
    tbProxies->addAction(actDeleteProxy);
    top->addWidget(tbProxies);
    top->addStretch();
    btnImport = new QPushButton(QStringLiteral("Import from CSV"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setAutoDefault(false);
    top->addWidget(btnImport);
    layout->addLayout(top);

    lvProxies = new QTreeWidget(this);
    lvProxies->setObjectName(QStringLiteral("lvProxies"));
    lvProxies->setRootIsDecorated(false);
    lvProxies->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvProxies->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvProxies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvProxies->setHeaderLabels({QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Enabled"),
                                QStringLiteral("Usage"), QStringLiteral("Consumers")});
    lvProxies->setColumnWidth(0, 200);
    lvProxies->setColumnWidth(1, 60);
    lvProxies->setColumnWidth(2, 60);
    lvProxies->setColumnWidth(3, 100);
    lvProxies->setMinimumSize(560, 280);
    lvProxies->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(lvProxies);

    pmProxies = new QMenu(this);
    pmProxies->setObjectName(QStringLiteral("pmProxies"));
    pmProxies->addAction(actNewProxy);
    QAction* edit = pmProxies->addAction(QStringLiteral("Edit"));
    QAction* remove = pmProxies->addAction(QStringLiteral("Delete"));
    pmProxies->addSeparator();
    pmProxies->addAction(actSelectAll);
    pmProxies->addSeparator();
    pmProxies->addAction(actEnable);
    pmProxies->addAction(actDisable);
    pmProxies->addAction(actDisableAllProblematic);
    // The menu's Edit and Delete entries are separate actions that forward to actEditProxy and
    // actDeleteProxy. They do not follow those actions' enabled state on their own, so it is
    // copied just before the menu shows.
    connect(edit, &QAction::triggered, actEditProxy, &QAction::trigger);
    connect(remove, &QAction::triggered, actDeleteProxy, &QAction::trigger);
    connect(pmProxies, &QMenu::aboutToShow, this, [this, edit, remove] {
        UpdateActions();
        edit->setEnabled(actEditProxy->isEnabled());
        remove->setEnabled(actDeleteProxy->isEnabled());
    });
    connect(lvProxies, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPoint) { pmProxies->popup(lvProxies->viewport()->mapToGlobal(aPoint)); });

    // Both child dialogs have this window as their parent, which owns them. They are created once
    // and reused by every action.
    fEditor = new TformProxySettings(this, fEnv.TestEndpoints);
    fImport = new TformImportProxies(this);

    connect(actNewProxy, &QAction::triggered, this, &TformProxies::actNewProxyExecute);
    connect(actEditProxy, &QAction::triggered, this, &TformProxies::actEditProxyExecute);
    connect(actDeleteProxy, &QAction::triggered, this, &TformProxies::actDeleteProxyExecute);
    connect(actSelectAll, &QAction::triggered, lvProxies, &QTreeWidget::selectAll);
    connect(actEnable, &QAction::triggered, this, [this] { actEnableExecute(true); });
    connect(actDisable, &QAction::triggered, this, [this] { actEnableExecute(false); });
    connect(actDisableAllProblematic, &QAction::triggered, this,
            &TformProxies::actDisableAllProblematicExecute);
    connect(btnImport, &QPushButton::clicked, this, &TformProxies::btnImportClick);
    // A double click runs the edit action, which works on the current item rather than the clicked
    // argument.
    connect(lvProxies, &QTreeWidget::itemDoubleClicked, this, [this] { actEditProxyExecute(); });
    connect(lvProxies, &QTreeWidget::itemSelectionChanged, this, &TformProxies::UpdateActions);
}

TformProxies::~TformProxies() = default;

void TformProxies::Execute() {
    // The list is rebuilt on each Execute, so changes made to the container while the window was
    // hidden appear.
    FillList();
    exec();
}

// done runs for accept, reject and closing the window, so saving and refreshing happen however the
// window closes. The base done runs first, so the window is already closed when an error message
// appears.
void TformProxies::done(int aResult) {
    QDialog::done(aResult);
    SaveAndRefresh();
}

void TformProxies::FillRow(QTreeWidgetItem& aItem, const TProxy& aProxy) const {
    aItem.setText(0, aProxy.Host());
    aItem.setText(1, QString::number(aProxy.Port()));
    aItem.setText(2, aProxy.IsEnabled() ? QStringLiteral("yes") : QStringLiteral("no"));
    aItem.setText(3, ProxyUsageText(aProxy));
    aItem.setText(4, QString::number(aProxy.GetConsumersCount()));
    aItem.setIcon(0, StatusIcon(aProxy.Status()));
}

void TformProxies::FillList() {
    lvProxies->clear();
    fRows.clear();
    if (fEnv.Proxies != nullptr) {
        for (const std::shared_ptr<TProxy>& proxy : fEnv.Proxies->GetAllProxies()) {
            auto item = std::make_unique<QTreeWidgetItem>();
            // The unique_ptr frees a row whose fill throws. Only rows that are added get an fRows
            // entry, which keeps the indexes aligned. If the second of three proxies fails, tree
            // rows 0 and 1 map to the first and third proxies.
            try {
                FillRow(*item, *proxy);
            } catch (const std::exception&) {
                // A proxy whose row cannot be filled is left out.
                continue;
            }
            lvProxies->addTopLevelItem(item.release());
            fRows.push_back(proxy);
        }
    }
    UpdateActions();
}

std::shared_ptr<TProxy> TformProxies::ProxyOf(const QTreeWidgetItem* aItem) const {
    // indexOfTopLevelItem gives -1 for an item that is not in the list. Both -1 and an index past
    // fRows yield null.
    const int row =
        aItem != nullptr ? lvProxies->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(aItem)) : -1;
    return row >= 0 && row < static_cast<int>(fRows.size()) ? fRows[static_cast<std::size_t>(row)] : nullptr;
}

std::vector<std::shared_ptr<TProxy>> TformProxies::SelectedProxies() const {
    std::vector<std::shared_ptr<TProxy>> proxies;
    for (int row = 0; row < lvProxies->topLevelItemCount(); ++row) {
        if (lvProxies->topLevelItem(row)->isSelected()) {
            // This relies on FillList keeping tree row i matched to fRows[i].
            proxies.push_back(fRows[static_cast<std::size_t>(row)]);
        }
    }
    return proxies;
}

void TformProxies::UpdateActions() {
    const int selected = static_cast<int>(lvProxies->selectedItems().size());
    actNewProxy->setEnabled(true);
    // Edit needs a current item and at least one selected row. The current item may itself be
    // unselected, and actEditProxyExecute handles that case.
    actEditProxy->setEnabled(lvProxies->currentItem() != nullptr && selected > 0);
    actDeleteProxy->setEnabled(selected > 0);
    actEnable->setEnabled(selected > 0);
    actDisable->setEnabled(selected > 0);
    actDisableAllProblematic->setEnabled(lvProxies->topLevelItemCount() > 0);
}

void TformProxies::actNewProxyExecute() {
    // Passing null asks the editor for a new proxy. Cancelling adds nothing and leaves the list as
    // it is.
    if (!fEditor->Execute(nullptr)) {
        return;
    }
    if (fEnv.Proxies != nullptr) {
        fEnv.Proxies->Add(fEditor->Proxy());
    }
    FillList();
}

void TformProxies::actEditProxyExecute() {
    QTreeWidgetItem* item = lvProxies->currentItem();
    // After a ctrl-click the current item can lie outside the selection. In that case the first
    // entry of selectedItems() is edited instead.
    if (item == nullptr || !item->isSelected()) {
        item = lvProxies->selectedItems().isEmpty() ? nullptr : lvProxies->selectedItems().first();
    }
    const std::shared_ptr<TProxy> proxy = ProxyOf(item);
    if (!proxy) {
        return;
    }
    // However the editor closes, the row shows the proxy as it now is (a cancelled test still counts).
    fEditor->Execute(proxy);
    // Only this row is refilled from the same proxy object; fRows is unchanged.
    FillRow(*item, *proxy);
}

void TformProxies::actDeleteProxyExecute() {
    IUiHooks& ui = UiHooks();
    std::vector<std::shared_ptr<TProxy>> deletable;
    for (const std::shared_ptr<TProxy>& proxy : SelectedProxies()) {
        // Each proxy that has consumers gets its own warning and is skipped. The rest are deleted
        // after a single confirmation. With three selected and one consumed, there is one warning
        // and then a question about deleting 2 proxies.
        if (proxy->HasConsumers()) {
            ui.ShowWarning(
                QStringLiteral("The following proxy: ") + proxy->ToString() +
                QStringLiteral(" is consumed by these entities: ") + QStringLiteral("\r\n") +
                proxy->GetConsumersString() + QStringLiteral("\r\n\r\n") +
                QStringLiteral("You must edit or delete those entities before deleting this proxy."));
        } else {
            deletable.push_back(proxy);
        }
    }
    // If every selected proxy has consumers, no question is asked. The confirmation defaults to
    // No.
    if (deletable.empty() ||
        !ui.ConfirmDefaultNo(QStringLiteral("Are you sure you want to delete ") +
                             QString::number(deletable.size()) + QStringLiteral(" proxies?"))) {
        return;
    }
    if (fEnv.Proxies != nullptr) {
        for (const std::shared_ptr<TProxy>& proxy : deletable) {
            fEnv.Proxies->Remove(proxy);
        }
    }
    FillList();
}

void TformProxies::actEnableExecute(bool aEnable) {
    for (const std::shared_ptr<TProxy>& proxy : SelectedProxies()) {
        // The proxy objects are changed directly. They are written to storage only when the window
        // closes, through done.
        proxy->SetIsEnabled(aEnable);
    }
    FillList();
}

void TformProxies::actDisableAllProblematicExecute() {
    if (fEnv.Proxies != nullptr) {
        for (const std::shared_ptr<TProxy>& proxy : fEnv.Proxies->GetAllProxies()) {
            // The whole container is scanned, not just the selection. Only psWarning proxies are
            // disabled; psUnknown ones stay as they are.
            if (proxy->Status() == psWarning) {
                proxy->SetIsEnabled(false);
            }
        }
    }
    FillList();
}

void TformProxies::btnImportClick() {
    if (!fImport->Execute()) {
        return;
    }
    if (fEnv.Proxies != nullptr) {
        for (const std::shared_ptr<TProxy>& proxy : fImport->Proxies()) {
            fEnv.Proxies->Add(proxy);
        }
    }
    // The dialog's copies of the pointers are dropped once the proxies are in the container.
    fImport->ClearProxies();
    FillList();
}

void TformProxies::SaveAndRefresh() {
    IUiHooks& ui = UiHooks();
    if (fEnv.Proxies != nullptr && fEnv.Store != nullptr) {
        try {
            // A failed save is shown as an error and returns here, so no refresh request is sent
            // after it.
            fEnv.Proxies->Save(*fEnv.Store, true);
        } catch (...) {
            ui.ShowError(CurrentExceptionMessage());
            return;
        }
    }
    QString reply;
    try {
        // A transport exception's message becomes the reply, so both kinds of failure show as one
        // error after kRefreshFailed. The request is sent even when the container or the store is
        // null.
        reply = ForwardProxyControlRequest(fEnv.ForwardProxy, QStringLiteral("/refreshProxies"));
    } catch (...) {
        reply = CurrentExceptionMessage();
    }
    if (reply != kForwardProxyOk) {
        ui.ShowError(kRefreshFailed + reply);
    }
}
