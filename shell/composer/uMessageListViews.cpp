/*
 * Fills the account list, the saved-message combo and a script's per-entry variables. Each account
 * row carries its account pointer in a custom item role, wrapped so that a QVariant can hold it.
 * EmailAccountOfItem reads that pointer back, which lets EmailAccountsUpdateListView refresh rows
 * in place.
 */
#include "uMessageListViews.h"

#include "uEntry.h"
#include "uSavedMessages.h"
#include "uScriptExecutor.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QUuid>

namespace {

// The status pictures of the accounts list: unknown, OK, warning.
QIcon StatusIcon(TAccountStatus aStatus) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Ok and warning each get their own colour, and any other status gets the third.
    const QColor colour = aStatus == asOk        ? QColor(0x2e, 0xa0, 0x43)
                          : aStatus == asWarning ? QColor(0xd9, 0x7b, 0x16)
                                                 : QColor(0x9a, 0x9a, 0x9a);
    painter.setPen(colour.darker(130));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

// The account a row shows.
constexpr int kAccountRole = Qt::UserRole + 1;

// Wraps the shared account pointer so that, once declared as a metatype below, it can travel
// inside a QVariant.
struct TAccountHolder {
    IEmailAccountPtr Account;
};

} // namespace

Q_DECLARE_METATYPE(TAccountHolder)

// ---- List routines

IEmailAccountPtr EmailAccountOfItem(const QTreeWidgetItem* aItem) {
    if (aItem == nullptr) {
        return nullptr;
    }
    // A row set up without an account yields a default holder and so a null pointer.
    return aItem->data(0, kAccountRole).value<TAccountHolder>().Account;
}

void EmailAccountUpdateListViewItem(QTreeWidgetItem& aItem, const IEmailAccountPtr& aAccount) {
    aItem.setData(0, kAccountRole, QVariant::fromValue(TAccountHolder{aAccount}));
    aItem.setText(0, aAccount->GetFrom());
    aItem.setText(1, QString::number(aAccount->GetUsageHistory().GetCount()));
    aItem.setIcon(0, StatusIcon(aAccount->GetStatus()));
}

void EmailAccountAddToListView(QTreeWidget& aView, const IEmailAccountPtr& aAccount) {
    auto* item = new QTreeWidgetItem(&aView);
    // New rows start checked, and refreshing a row later leaves its check state alone.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    EmailAccountUpdateListViewItem(*item, aAccount);
    // Scrolls to the current row rather than to the new one, so adding a row keeps the selection
    // in view.
    if (QTreeWidgetItem* selected = aView.currentItem()) {
        aView.scrollToItem(selected);
    }
}

void EmailAccountsFillListView(QTreeWidget& aView, const std::vector<IEmailAccountPtr>& aAccounts,
                               const QString& aFilter) {
    aView.clear();
    // The filter is trimmed and matched case-sensitively against the SMTP host or the username.
    // For example, " smtp " matches host "mysmtp1" but not "MySMTP1", and an empty filter lists
    // every account.
    const QString filter = aFilter.trimmed();
    for (const IEmailAccountPtr& account : aAccounts) {
        if (filter.isEmpty() || account->GetSMTPHost().contains(filter, Qt::CaseSensitive) ||
            account->GetUsername().contains(filter, Qt::CaseSensitive)) {
            EmailAccountAddToListView(aView, account);
        }
    }
}

void EmailAccountsUpdateListView(QTreeWidget& aView) {
    for (int i = 0; i < aView.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = aView.topLevelItem(i);
        if (const IEmailAccountPtr account = EmailAccountOfItem(item)) {
            EmailAccountUpdateListViewItem(*item, account);
        }
    }
}

void SavedMessageAddToComboBox(QComboBox& aCombo, TEmailMessageTemplate& aTemplate) {
    // Each template is inserted at the top, so templates A, B, C show as C, B, A. The item holds a
    // raw pointer to the template, which must outlive the combo's items.
    aCombo.insertItem(0, aTemplate.TemplateName(), QVariant::fromValue(static_cast<void*>(&aTemplate)));
}

void SavedMessageFillComboBox(QComboBox& aCombo, const TSavedMessages& aSavedMessages) {
    aCombo.clear();
    for (const auto& message : aSavedMessages) {
        SavedMessageAddToComboBox(aCombo, *message);
    }
}

void SetEntryScriptVariables(IScriptExecutor& aExecutor, const IEntry& aEntry) {
    // cancel is reset to false on each call.
    aExecutor.SetLocalVar(QStringLiteral("cancel"), TVariant(false));
    aExecutor.SetLocalVar(QStringLiteral("url"), TVariant(aEntry.GetLink()));
    aExecutor.SetLocalVar(QStringLiteral("date"), TVariant(aEntry.GetDate()));
    aExecutor.SetLocalVar(QStringLiteral("caption"), TVariant(aEntry.GetName()));
    aExecutor.SetLocalVar(QStringLiteral("price"), TVariant(aEntry.GetPrice()));
    aExecutor.SetLocalVar(QStringLiteral("location"), TVariant(aEntry.GetLocationString()));
    aExecutor.SetLocalVar(QStringLiteral("category"), TVariant(aEntry.GetCategoryString()));
    aExecutor.SetLocalVar(QStringLiteral("email"), TVariant(aEntry.GetContact()));
    // A new GUID is made on each call, in braces and upper-cased.
    aExecutor.SetLocalVar(QStringLiteral("GUID"),
                          TVariant(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()));
}
