// The list routines that the composer shares with the other account and template windows (the
// accounts list with its ticks, usage counts and status pictures; the templates combo, newest
// first), and the script variables of a reply to one ad, for previews.
#pragma once

#include "uEmailAccount.h"

#include <vector>

class IEntry;
class IScriptExecutor;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class TEmailMessageTemplate;
class TSavedMessages;

// Clears aView and adds a ticked row per account whose SMTP host or user name contains the trimmed
// aFilter (exact case; every account when it is empty).
void EmailAccountsFillListView(QTreeWidget& aView, const std::vector<IEmailAccountPtr>& aAccounts,
                               const QString& aFilter);
// Appends a ticked row and keeps the selected row in view.
void EmailAccountAddToListView(QTreeWidget& aView, const IEmailAccountPtr& aAccount);
// The row shows the account: its sender, its usage count and its status picture.
void EmailAccountUpdateListViewItem(QTreeWidgetItem& aItem, const IEmailAccountPtr& aAccount);
void EmailAccountsUpdateListView(QTreeWidget& aView);
// The account a row shows, or nullptr.
IEmailAccountPtr EmailAccountOfItem(const QTreeWidgetItem* aItem);
// Inserts the template's name at the top, with the template attached.
void SavedMessageAddToComboBox(QComboBox& aCombo, TEmailMessageTemplate& aTemplate);
// Every template in list order through the routine above: the newest shows first.
void SavedMessageFillComboBox(QComboBox& aCombo, const TSavedMessages& aSavedMessages);

// The script variables of a reply to aEntry (as the reply itself sets them), for previews.
void SetEntryScriptVariables(IScriptExecutor& aExecutor, const IEntry& aEntry);
