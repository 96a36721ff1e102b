/*
 * Runs the modal window that composes an e-mail message and picks the accounts that send it.
 * Execute fills the fields from the session's settings, templates, tags and an optional existing
 * message, runs the dialog, and on OK builds a new message from the fields and ticked accounts
 * (MessageFromWindow). While open, the window edits the session's accounts, templates, tags and
 * usage-limit settings directly; limit changes are saved at once. Script runs, previews and test
 * sends go through RunWorker: the work runs on a worker thread and its result comes back on the UI
 * thread. fSearch is set only for one Execute call, and the preview entry and ignored-address
 * count depend on it.
 */
#include "fSendMail.h"

#include "uMessageListViews.h"

#include "uAlert.h"
#include "uComposerDialogs.h"
#include "uEmailAccounts.h"
#include "uEntry.h"
#include "uExceptions.h"
#include "uFilter.h"
#include "uSavedMessages.h"
#include "uScriptExecutor.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"
#include "uVSUser.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

// ---- Execute

bool TformSendMail::Execute(const std::shared_ptr<TSearch>& aSearch, int aSelectedEntriesCount,
                            IEmailMessageWithAccountsPtr& aResult,
                            const IEmailMessageWithAccountsPtr& aExistingMessage) {
    // A count of 0 or less keeps the plain caption. A count of 5 gives "Prepare e-mail message to
    // send to 5 recipients".
    setWindowTitle(aSelectedEntriesCount <= 0
                       ? kCaption
                       : QStringLiteral("Prepare e-mail message to send to ") +
                             QString::number(aSelectedEntriesCount) + QStringLiteral(" recipients"));
    // Cleared first, so a cancelled window leaves the caller a null result.
    aResult = nullptr;
    if (const QScreen* screen = this->screen()) {
        // Shrinks the window to fit the screen's free area. An over-tall window gets 30 pixels
        // less than the available height.
        const QRect available = screen->availableGeometry();
        if (height() > available.height()) {
            resize(width(), available.height() - 30);
        }
        if (width() > available.width()) {
            resize(available.width(), height());
        }
    }
    // Set before the captions and actions are updated, because the ignored-addresses button counts
    // and enables on it.
    fSearch = aSearch;
    {
        // The filter is emptied with its signals blocked, and FillAccounts then lists every
        // account once.
        const QSignalBlocker block(edtAccountsFilter);
        edtAccountsFilter->clear();
    }
    FillAccounts();
    const TSettings& settings = fSession.Settings();
    const int limit = settings.EmailAccountsUsageLimit();
    // A stored limit of 0 means no limit: the box is unticked and the spin box shows
    // kDefaultUsageLimit. A stored 25 ticks the box and shows 25.
    edtAccountUsageLimit->setValue(limit == 0 ? kDefaultUsageLimit : limit);
    cbAccountUsageLimit->setChecked(limit > 0);
    // A stored interval of 0 selects the first entry; any other stored value selects the second.
    cbAccountUsageLimitInterval->setCurrentIndex(settings.AccountUsageLimitInterval() == 0 ? 0 : 1);
    SavedMessageFillComboBox(*cbSavedMessages, fSession.SavedMessages());
    FillTags();
    ClearMessageFields();
    // With an existing message, exactly the listed accounts that message holds (matched by id) are
    // ticked, and every other row is unticked. Without one, the ticks stay as FillAccounts left
    // them.
    if (aExistingMessage) {
        for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
            const IEmailAccountPtr account = EmailAccountOfItem(item);
            item->setCheckState(0, account && aExistingMessage->GetAccountByID(account->GetID())
                                       ? Qt::Checked
                                       : Qt::Unchecked);
        }
        FillFromMessage(*aExistingMessage);
    }
    UpdateButtonCaptions();
    UpdateActions();
    // The idle timer runs only while the dialog is open.
    fIdleTimer->start();
    const bool ok = exec() == QDialog::Accepted;
    fIdleTimer->stop();
    if (ok) {
        // The result is a new message built from the fields, not the existing message passed in.
        aResult = MessageFromWindow();
    }
    // Dropped so the window keeps no search between calls.
    fSearch.reset();
    return ok;
}

void TformSendMail::FillAccounts() {
    EmailAccountsFillListView(*lvEmailAccounts, fSession.EmailAccounts().GetAccounts(),
                              edtAccountsFilter->text());
}

void TformSendMail::FillTags() {
    lvTags->clear();
    for (const IContentTagPtr& tag : fSession.ContentTags().GetCopy()) {
        auto* item = new QListWidgetItem(tag->GetName(), lvTags);
        // Stores the tag's raw address. SelectedTag matches it against the current tag list and
        // never dereferences it directly.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(tag.get())));
    }
}

// The include-title box and the account ticks are left as they are.
void TformSendMail::ClearMessageFields() {
    cbSavedMessages->setCurrentIndex(-1);
    edtBCC->clear();
    edtEmailTrackingAppendix->clear();
    edtSubject->clear();
    memoBody->clear();
    rbPlainText->setChecked(true);
    fAttachments.clear();
}

void TformSendMail::FillFromMessage(const IEmailMessage& aMessage) {
    edtBCC->setText(aMessage.GetBCC());
    edtEmailTrackingAppendix->setText(aMessage.GetEmailTrackingAppendix());
    edtSubject->setText(aMessage.GetSubject());
    cbIncludeTitleInSubject->setChecked(aMessage.GetIncludeAdTitleInSubject());
    memoBody->setPlainText(aMessage.GetBody());
    if (aMessage.GetIsHTML()) {
        rbHTML->setChecked(true);
    } else {
        rbPlainText->setChecked(true);
    }
    fAttachments = aMessage.GetAttachments();
    UpdateButtonCaptions();
}

// Subject, body, BCC and tracking appendix are stored trimmed. The attachments list replaces the
// message's list.
void TformSendMail::FillMessage(IEmailMessage& aMessage) const {
    aMessage.SetBCC(edtBCC->text().trimmed());
    aMessage.SetEmailTrackingAppendix(edtEmailTrackingAppendix->text().trimmed());
    aMessage.SetSubject(edtSubject->text().trimmed());
    aMessage.SetBody(memoBody->toPlainText().trimmed());
    aMessage.SetIncludeAdTitleInSubject(cbIncludeTitleInSubject->isChecked());
    aMessage.SetIsHTML(rbHTML->isChecked());
    aMessage.GetAttachments() = fAttachments;
}

// Each ticked row that has an account adds that account; a ticked row without one is skipped.
IEmailMessageWithAccountsPtr TformSendMail::MessageFromWindow() const {
    auto message = std::make_shared<TEmailMessageWithAccounts>(fSession.MessagingServices());
    FillMessage(*message);
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) {
            if (const IEmailAccountPtr account = EmailAccountOfItem(item)) {
                message->AddAccount(account);
            }
        }
    }
    return message;
}

void TformSendMail::SetAttachments(const QStringList& aAttachments) {
    fAttachments = aAttachments;
    UpdateButtonCaptions();
}

void TformSendMail::UpdateButtonCaptions() {
    btnAttachments->setText(QStringLiteral("Attachments (") + QString::number(fAttachments.size()) +
                            QLatin1Char(')'));
    // Without a search, the ignored-addresses count shows 0.
    btnIgnoredAddresses->setText(QStringLiteral("Ignored email addresses (") +
                                 QString::number(fSearch ? fSearch->IgnoredEmailAddresses().Count() : 0) +
                                 QLatin1Char(')'));
}

void TformSendMail::UpdateActions() {
    gbAccounts->setTitle(QStringLiteral("My email accounts (") +
                         QString::number(lvEmailAccounts->topLevelItemCount()) + QLatin1Char(')'));
    const TComposerDialogs& dialogs = ComposerDialogs();
    const bool accountSelected = lvEmailAccounts->currentItem() != nullptr;
    // The account editor and import are bound by the messaging windows; unbound, their commands wait.
    actAddAccount->setEnabled(static_cast<bool>(dialogs.EditAccount));
    actImportAccounts->setEnabled(static_cast<bool>(dialogs.ImportAccounts));
    // Editing needs both a current row and a bound editor. Deleting needs only a current row.
    actEditAccount->setEnabled(accountSelected && dialogs.EditAccount);
    actDeleteAccount->setEnabled(accountSelected);
    actMoreEmailSettings->setEnabled(static_cast<bool>(dialogs.MoreEmailSettings));
    actHistory->setEnabled(static_cast<bool>(dialogs.ReplyHistory));
    btnIgnoredAddresses->setEnabled(fSearch && dialogs.IgnoredAddresses);
    const bool templateSelected = SelectedTemplate() != nullptr;
    actUpdateSelected->setEnabled(templateSelected);
    actDeleteTemplate->setEnabled(templateSelected);
    const bool tagSelected = SelectedTag() != nullptr;
    actNewTag->setEnabled(static_cast<bool>(dialogs.EditTag));
    actEditTag->setEnabled(tagSelected && dialogs.EditTag);
    actCloneTag->setEnabled(tagSelected);
    actDeleteTag->setEnabled(tagSelected);
    actAddTagToBody->setEnabled(tagSelected);
    const bool limited = cbAccountUsageLimit->isChecked();
    edtAccountUsageLimit->setEnabled(limited);
    cbAccountUsageLimitInterval->setEnabled(limited);
    // The listing title and URL fields show only while the title goes into the subject.
    edtListingTitle->setVisible(cbIncludeTitleInSubject->isChecked());
    edtListingUrl->setVisible(cbIncludeTitleInSubject->isChecked());
}

// ---- OK and the checks

bool TformSendMail::CheckBody() {
    // A body of only blank space counts as empty.
    if (memoBody->toPlainText().trimmed().isEmpty()) {
        UiHooks().ShowWarning(kNoBody);
        return false;
    }
    return true;
}

bool TformSendMail::CheckAttachments() {
    for (const QString& file : fAttachments) {
        const QFileInfo info(file);
        // Stops at the first attachment that is missing or unreadable and names its path.
        if (!info.isFile() || !info.isReadable()) {
            UiHooks().ShowWarning(kMissingAttachment + file);
            return false;
        }
    }
    return true;
}

void TformSendMail::btnOKClick() {
    // OK passes four checks in order: at least one ticked account, a body, readable attachments,
    // and scripts that compile. Any failure keeps the window open.
    bool anyTicked = false;
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        anyTicked = anyTicked || lvEmailAccounts->topLevelItem(i)->checkState(0) == Qt::Checked;
    }
    if (!anyTicked) {
        UiHooks().ShowWarning(kNoAccount);
        return;
    }
    if (!CheckBody() || !CheckAttachments()) {
        return;
    }
    // A block that does not compile would fail every reply; the user fixes it here instead.
    try {
        const IScriptExecutorPtr executor = fSession.ScriptExecutorFactory().GetExecutor();
        // Tags are evaluated before the scripts are compiled, so scripts inside tag text are
        // checked too.
        executor->CompileAllScriptsInText(fSession.ContentTags().EvalText(edtSubject->text()));
        executor->CompileAllScriptsInText(fSession.ContentTags().EvalText(memoBody->toPlainText()));
    } catch (const std::exception&) {
        UiHooks().ShowError(CurrentExceptionMessage());
        return;
    }
    accept();
}

// ---- Accounts

void TformSendMail::actAddAccountExecute() {
    if (!ComposerDialogs().EditAccount) {
        return;
    }
    const IEmailAccountPtr account = std::make_shared<TEmailAccount>(fSession.MessagingServices());
    // The new account joins the session only when the editor confirms it.
    if (!ComposerDialogs().EditAccount(this, account)) {
        return;
    }
    // The filter is emptied so the new account's row is visible after the refill.
    edtAccountsFilter->clear();
    fSession.EmailAccounts().Add(account);
    FillAccounts();
}

void TformSendMail::actEditAccountExecute() {
    QTreeWidgetItem* item = lvEmailAccounts->currentItem();
    const IEmailAccountPtr account = EmailAccountOfItem(item);
    if (!account || !ComposerDialogs().EditAccount) {
        return;
    }
    // The row is refreshed whether or not the editor confirmed a change.
    ComposerDialogs().EditAccount(this, account);
    EmailAccountUpdateListViewItem(*item, account);
}

// Refuses while any search's alert auto-reply message uses the account. One warning names every
// such search, e.g. "\"Cars\", \"Flats\"".
bool TformSendMail::CanDeleteAccount(const IEmailAccountPtr& aAccount) {
    QStringList users;
    for (const auto& search : fSession.MySearches().AllSearches()) {
        const IEmailMessageWithAccountsPtr message = AlertOf(*search).AutoReplyMessage();
        if (message && message->GetAccountByID(aAccount->GetID())) {
            users << QLatin1Char('"') + search->Name() + QLatin1Char('"');
        }
    }
    if (users.isEmpty()) {
        return true;
    }
    UiHooks().ShowWarning(
        QStringLiteral("The following alerts still use the email account ") + QLatin1Char('"') +
        aAccount->GetFrom() + QLatin1Char('"') + QStringLiteral(" for auto-reply: ") +
        users.join(QStringLiteral(", ")) + QStringLiteral(". ") + QStringLiteral("\r\n\r\n") +
        QStringLiteral("The email account must not be used in order to delete it. ") +
        QStringLiteral("\r\n") +
        QStringLiteral("You should go to the alert(s) stated and uncheck the account prior to deletion."));
    return false;
}

void TformSendMail::DeleteAccountRow(QTreeWidgetItem* aItem) {
    const IEmailAccountPtr account = EmailAccountOfItem(aItem);
    // The account's proxy is cleared before it leaves the session, then its row is freed.
    account->SetProxy(nullptr);
    fSession.EmailAccounts().Delete(account);
    delete aItem;
}

void TformSendMail::actDeleteAccountExecute() {
    QTreeWidgetItem* item = lvEmailAccounts->currentItem();
    const IEmailAccountPtr account = EmailAccountOfItem(item);
    if (!account || !CanDeleteAccount(account)) {
        return;
    }
    // Selects the row that now holds the deleted row's index, or the last row. With 5 rows,
    // deleting index 4 selects new index 3. An emptied list gets index -1, which gives no item.
    const int index = lvEmailAccounts->indexOfTopLevelItem(item);
    DeleteAccountRow(item);
    if (QTreeWidgetItem* next =
            lvEmailAccounts->topLevelItem(std::min(index, lvEmailAccounts->topLevelItemCount() - 1))) {
        lvEmailAccounts->setCurrentItem(next);
    }
}

void TformSendMail::actDeleteAllVisibleExecute() {
    if (!UiHooks().ConfirmDefaultNo(QStringLiteral("Do you really want to delete all the accounts?"))) {
        return;
    }
    // Walks from the bottom so removing a row never shifts rows not yet visited. It stops at the
    // first account still in use, keeping that row and all rows above it.
    for (int i = lvEmailAccounts->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
        if (!CanDeleteAccount(EmailAccountOfItem(item))) {
            break;
        }
        DeleteAccountRow(item);
    }
}

void TformSendMail::actDeleteCheckedExecute() {
    if (!UiHooks().ConfirmDefaultNo(
            QStringLiteral("Do you really want to delete all the accounts that are check-marked?"))) {
        return;
    }
    // Same bottom-up walk, limited to ticked rows. An in-use ticked account ends the deletion
    // there.
    for (int i = lvEmailAccounts->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) {
            continue;
        }
        if (!CanDeleteAccount(EmailAccountOfItem(item))) {
            break;
        }
        DeleteAccountRow(item);
    }
}

void TformSendMail::actImportAccountsExecute() {
    if (!ComposerDialogs().ImportAccounts) {
        return;
    }
    const std::vector<IEmailAccountPtr> imported = ComposerDialogs().ImportAccounts(this);
    if (imported.empty()) {
        return;
    }
    edtAccountsFilter->clear();
    // Each imported account joins the session in the order returned, then the unfiltered list is
    // rebuilt.
    for (const IEmailAccountPtr& account : imported) {
        fSession.EmailAccounts().Add(account);
    }
    FillAccounts();
}

void TformSendMail::actCheckAllExecute(bool aChecked) {
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        lvEmailAccounts->topLevelItem(i)->setCheckState(0, aChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void TformSendMail::actCheckAllWithErrorsExecute() {
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
        const IEmailAccountPtr account = EmailAccountOfItem(item);
        // Only accounts with the warning status are ticked; other ticks are left unchanged.
        if (account && account->GetStatus() == asWarning) {
            item->setCheckState(0, Qt::Checked);
        }
    }
}

void TformSendMail::actResetUsageExecute() {
    // Clears the usage history of the listed rows only, so a filter narrows what is reset.
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        if (const IEmailAccountPtr account = EmailAccountOfItem(lvEmailAccounts->topLevelItem(i))) {
            account->GetUsageHistory().Clear();
        }
    }
    EmailAccountsUpdateListView(*lvEmailAccounts);
}

void TformSendMail::UsageLimitClick() {
    TSettings& settings = fSession.Settings();
    // An unticked box saves 0, the "no limit" value that Execute reads back.
    settings.SetEmailAccountsUsageLimit(cbAccountUsageLimit->isChecked() ? edtAccountUsageLimit->value() : 0);
    settings.SaveSettings();
    UpdateActions();
}

void TformSendMail::UsageLimitIntervalChange() {
    TSettings& settings = fSession.Settings();
    // The combo index is saved as the interval value, and the rows are redrawn for the new
    // interval.
    settings.SetAccountUsageLimitInterval(cbAccountUsageLimitInterval->currentIndex());
    settings.SaveSettings();
    EmailAccountsUpdateListView(*lvEmailAccounts);
}

// ---- Templates

TEmailMessageTemplate* TformSendMail::SelectedTemplate() const {
    if (cbSavedMessages->currentIndex() < 0) {
        return nullptr;
    }
    // The combo item's data holds the template's address, which SavedMessageFillComboBox or
    // SavedMessageAddToComboBox put there.
    return static_cast<TEmailMessageTemplate*>(cbSavedMessages->currentData().value<void*>());
}

void TformSendMail::cbSavedMessagesChange() {
    // Loading a template fills the message fields but not the account ticks.
    if (const TEmailMessageTemplate* chosen = SelectedTemplate()) {
        FillFromMessage(*chosen);
    }
}

void TformSendMail::actSaveAsNewExecute() {
    if (!CheckBody()) {
        return;
    }
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Template name"),
                                               QStringLiteral("Set a name for your message template"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    // Cancel returns silently. An empty name after trimming gets a warning instead.
    if (!ok) {
        return;
    }
    if (name.isEmpty()) {
        UiHooks().ShowWarning(QStringLiteral("Template name is empty"));
        return;
    }
    auto message = std::make_unique<TEmailMessageTemplate>();
    FillMessage(*message);
    message->SetTemplateName(name);
    TEmailMessageTemplate& added = fSession.SavedMessages().Add(std::move(message));
    SavedMessageAddToComboBox(*cbSavedMessages, added);
    // After the new template is added to the combo, the first combo entry is selected.
    cbSavedMessages->setCurrentIndex(0);
}

void TformSendMail::actUpdateSelectedExecute() {
    TEmailMessageTemplate* chosen = SelectedTemplate();
    if (chosen == nullptr || !CheckBody()) {
        return;
    }
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Template name"),
                                               QStringLiteral("Set a name for your message template"),
                                               QLineEdit::Normal, chosen->TemplateName(), &ok)
                             .trimmed();
    // Here an empty name cancels the update without a warning.
    if (!ok || name.isEmpty()) {
        return;
    }
    // The template is overwritten from the current fields, then renamed in place in both the store
    // and the combo.
    FillMessage(*chosen);
    chosen->SetTemplateName(name);
    cbSavedMessages->setItemText(cbSavedMessages->currentIndex(), name);
}

void TformSendMail::actDeleteTemplateExecute() {
    const TEmailMessageTemplate* chosen = SelectedTemplate();
    if (chosen == nullptr || !UiHooks().ConfirmDefaultNo(QStringLiteral("Are you sure?"))) {
        return;
    }
    // The combo entry goes first, so the combo no longer points at the template when it is
    // deleted.
    cbSavedMessages->removeItem(cbSavedMessages->currentIndex());
    fSession.SavedMessages().Delete(chosen);
    ClearMessageFields();
    UpdateButtonCaptions();
}

// ---- Tags

IContentTagPtr TformSendMail::SelectedTag() const {
    const QListWidgetItem* item = lvTags->currentItem();
    if (item == nullptr) {
        return nullptr;
    }
    const void* wanted = item->data(Qt::UserRole).value<void*>();
    // A tag whose address is no longer in the session's list gives null, and the tag commands then
    // do nothing.
    for (const IContentTagPtr& tag : fSession.ContentTags().GetCopy()) {
        if (tag.get() == wanted) {
            return tag;
        }
    }
    return nullptr;
}

void TformSendMail::actNewTagExecute() {
    if (!ComposerDialogs().EditTag) {
        return;
    }
    const IContentTagPtr tag = TContentTagFactory::CreateTag();
    if (ComposerDialogs().EditTag(this, tag)) {
        fSession.ContentTags().Add(tag);
        FillTags();
    }
}

void TformSendMail::actEditTagExecute() {
    const IContentTagPtr tag = SelectedTag();
    if (tag && ComposerDialogs().EditTag && ComposerDialogs().EditTag(this, tag)) {
        lvTags->currentItem()->setText(tag->GetName());
    }
}

void TformSendMail::actCloneTagExecute() {
    const IContentTagPtr tag = SelectedTag();
    if (!tag) {
        return;
    }
    const IContentTagPtr clone = tag->Clone();
    // A clone whose name is already taken is not added.
    if (fSession.ContentTags().TagExists(clone->GetName())) {
        UiHooks().ShowWarning(QStringLiteral("There is already another tag with the same name: ") +
                              clone->GetName());
        return;
    }
    fSession.ContentTags().Add(clone);
    FillTags();
}

void TformSendMail::actDeleteTagExecute() {
    const IContentTagPtr tag = SelectedTag();
    if (!tag || !UiHooks().ConfirmDefaultNo(QStringLiteral("Are you sure you want to delete the tag: ") +
                                            tag->GetName())) {
        return;
    }
    fSession.ContentTags().Delete(tag);
    FillTags();
}

void TformSendMail::actAddTagToBodyExecute() {
    const IContentTagPtr tag = SelectedTag();
    if (!tag) {
        return;
    }
    QTextCursor cursor = memoBody->textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    QTextCursor insert(memoBody->document());
    // Inserts the placement name at the end of the selection, whichever way it was made. The
    // selection from 10 to 15 gets the text at 15 and stays 10 to 15, because text after it does
    // not move its positions.
    insert.setPosition(std::max(anchor, position));
    insert.insertText(tag->GetPlacementName());
    // The selection stays as it was.
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memoBody->setTextCursor(cursor);
}

void TformSendMail::actScanUnusedTagsExecute() {
    std::vector<IContentTagPtr> unused;
    for (const IContentTagPtr& tag : fSession.ContentTags().GetCopy()) {
        const QString placement = tag->GetPlacementName();
        bool used = false;
        for (const auto& message : fSession.SavedMessages()) {
            // A tag counts as used when its placement name appears, in any letter case, in the
            // subject or body of some saved template. The message being composed is not checked.
            used = used || message->GetSubject().contains(placement, Qt::CaseInsensitive) ||
                   message->GetBody().contains(placement, Qt::CaseInsensitive);
        }
        if (!used) {
            unused.push_back(tag);
        }
    }
    if (unused.empty()) {
        UiHooks().ShowInformation(QStringLiteral("There are no unused tags."));
        return;
    }
    QStringList names;
    for (const IContentTagPtr& tag : unused) {
        names << tag->GetName();
    }
    if (UiHooks().ConfirmDefaultNo(
            QStringLiteral("The following tags are not used in any of your templates: \r\n\r\n") +
            names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") +
            QStringLiteral("Do you want to delete them?"))) {
        for (const IContentTagPtr& tag : unused) {
            fSession.ContentTags().Delete(tag);
        }
        FillTags();
    }
}

// ---- Scripts, preview and the test send

void TformSendMail::RunWorker(const QString& aCallName, std::function<void()> aWork,
                              std::function<void()> aDone) {
    // Runs aWork on a new simple thread. When that thread finishes, aDone is queued through Synch,
    // and the busy indicator ends just before it. The busy indicator starts after the thread is
    // started.
    auto thread = TSimpleThread::Create();
    thread->SetExecuteMethod([work = std::move(aWork)](TNameValueList& aParams) {
        try {
            work();
        } catch (const std::exception&) {
            aParams.SetValue(QStringLiteral("exception"), CurrentExceptionMessage());
        }
    });
    thread->SetOnFinishedMethodAsync([aCallName, done = std::move(aDone)](TNameValueList&) {
        Synch().SynchronizeNonBlocking(
            aCallName,
            [done](const QString&) {
                UiHooks().BusyFinish();
                done();
            },
            QString(), 0, false, true, false, false);
    });
    thread->Start();
    UiHooks().BusyExecute(false, false, nullptr);
}

// Picks the first checked result of the search's filter, or else its first result; null without a
// search or results. The search lock is taken before the filter lock.
std::shared_ptr<IEntry> TformSendMail::PreviewEntry() const {
    if (!fSearch) {
        return nullptr;
    }
    const TVLock lock(fSearch->CriticalSection());
    const TVLock filterLock(fSearch->Filter().CriticalSection());
    IEntryPtr first;
    for (const IEntryPtr& entry : fSearch->Filter().Results()) {
        if (entry->GetChecked()) {
            return entry;
        }
        if (!first) {
            first = entry;
        }
    }
    return first;
}

void TformSendMail::actCompileScriptExecute() {
    try {
        const IScriptExecutorPtr executor = fSession.ScriptExecutorFactory().GetExecutor();
        executor->CompileAllScriptsInText(fSession.ContentTags().EvalText(memoBody->toPlainText()));
        UiHooks().ShowInformation(kCompiled);
    } catch (const std::exception&) {
        UiHooks().ShowError(CurrentExceptionMessage());
    }
}

void TformSendMail::actExecScriptExecute() {
    // The body and preview entry are taken on the UI thread; the worker reads only these copies
    // and the session.
    const QString body = memoBody->toPlainText();
    TSession& session = fSession;
    const IEntryPtr entry = PreviewEntry();
    // Shared between the worker and the finish callback, so an error set on the worker reaches the
    // UI thread.
    auto error = std::make_shared<QString>();
    RunWorker(
        QStringLiteral("TformSendMail.actExecScriptExecute:frmInfo.Finish"),
        [&session, body, entry, error] {
            const IScriptExecutorPtr executor = session.ScriptExecutorFactory().GetExecutor();
            if (entry) {
                SetEntryScriptVariables(*executor, *entry);
            }
            // Each piece of script output is queued as its own information box on the UI thread.
            executor->SetOnScriptExecured([](const QString& aOutput) {
                Synch().SynchronizeNonBlockingPushToBack(
                    QStringLiteral("TformSendMail.actExecScriptExecute:ShowMessage(aParams)"),
                    [](const QString& aParams) { UiHooks().ShowInformation(aParams); }, aOutput, 0);
            });
            try {
                executor->EvalText(session.ContentTags().EvalText(body));
            } catch (const std::exception&) {
                *error = CurrentExceptionMessage();
            }
        },
        [error] {
            if (!error->isEmpty()) {
                UiHooks().ShowError(*error);
            }
        });
}

void TformSendMail::actPreviewBodyExecute() {
    const QString subject = edtSubject->text();
    const QString body = memoBody->toPlainText();
    const bool plain = rbPlainText->isChecked();
    const IEntryPtr entry = PreviewEntry();
    TSession& session = fSession;
    auto page = std::make_shared<QString>();
    auto error = std::make_shared<QString>();
    // The finish callback shows the preview only if the window still exists by then.
    QPointer<TformSendMail> self(this);
    RunWorker(
        QStringLiteral("TformSendMail.actPreviewBodyExecute"),
        [&session, subject, body, plain, entry, page, error] {
            try {
                const IScriptExecutorPtr executor = session.ScriptExecutorFactory().GetExecutor();
                if (entry) {
                    SetEntryScriptVariables(*executor, *entry);
                }
                const TTextEvaluators evaluators{&session.ContentTags(), executor.get()};
                const QString evaluatedSubject = TEmailMessage::EvalText(subject, evaluators);
                QString evaluatedBody = TEmailMessage::EvalText(body, evaluators);
                // Plain text keeps its line breaks in the HTML view: "a\nb" becomes "a <br />
                // \r\nb <br /> \r\n".
                if (plain) {
                    QString lines;
                    for (const QString& line :
                         evaluatedBody.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
                        lines += line + QStringLiteral(" <br /> ") + QStringLiteral("\r\n");
                    }
                    evaluatedBody = lines;
                }
                *page =
                    QStringLiteral("<div style=\"border: 1px black solid; text-align: center; font-weight: "
                                   "bold; padding: 5px;\">") +
                    evaluatedSubject + QStringLiteral("</div> <br/>") + evaluatedBody;
            } catch (const std::exception&) {
                *error = CurrentExceptionMessage();
            }
        },
        [self, page, error] {
            if (!error->isEmpty()) {
                UiHooks().ShowError(*error);
            } else if (self) {
                ComposerDialogs().PreviewHtml(self, *page);
            }
        });
}

void TformSendMail::actSendTestMessageExecute() {
    if (!CheckBody() || !CheckAttachments()) {
        return;
    }
    QString preset;
    // The address box starts with the current user's e-mail when there is a user.
    if (const TVSUser* user = fSession.CurrentUser()) {
        preset = user->EMail();
    }
    bool ok = false;
    const QString destination =
        QInputDialog::getText(this, QStringLiteral("Destination address"),
                              QStringLiteral("Enter destination address for the test message."),
                              QLineEdit::Normal, preset, &ok)
            .trimmed();
    if (!ok || destination.isEmpty()) {
        return;
    }
    // The subject and body are evaluated on the UI thread; only the sending runs on the worker.
    const IEmailMessageWithAccountsPtr message = MessageFromWindow();
    try {
        const IScriptExecutorPtr executor = fSession.ScriptExecutorFactory().GetExecutor();
        const TTextEvaluators evaluators{&fSession.ContentTags(), executor.get()};
        message->EvalSubject(evaluators);
        message->EvalBody(evaluators);
    } catch (const std::exception&) {
        UiHooks().ShowError(CurrentExceptionMessage());
        return;
    }
    // Starts as an error, so a send that throws is reported as not sent.
    auto result = std::make_shared<TSendResult>(srError);
    RunWorker(
        QStringLiteral("TformSendMail.Sendtestmessagetomyinbox1Click"),
        [message, destination, result] {
            *result = message->SendTo(destination, QString(), QString(), QString());
        },
        [result] {
            if (*result == srOK) {
                UiHooks().ShowInformation(kTestSent);
            } else {
                // The no-accounts case adds its own explanation to the failure text.
                UiHooks().ShowInformation(kTestNotSent +
                                          (*result == srNoAccounts ? kTestNoAccounts : QString()));
            }
        });
}
