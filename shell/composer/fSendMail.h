// The composer: the modal window in which the user writes a reply (subject, plain or HTML body,
// content tags, script blocks, BCC, tracking suffix, attachments), ticks the accounts that may send
// it, keeps templates, checks the script blocks, previews the message and sends a test. On OK it
// hands back a new message with the ticked accounts. Account, template and tag changes go into the
// session's lists at once; the usage-limit settings are saved at once.
#pragma once

#include "uContentTags.h"
#include "uEmailMessageWithAccounts.h"
#include "uMessageListViews.h"

#include <QDialog>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TEmailMessageTemplate;
class TSavedMessages;
class TSearch;
class TSession;
class IEntry;

class TformSendMail : public QDialog {
    Q_OBJECT
public:
    // The usage limit the window offers when none is set.
    static constexpr int kDefaultUsageLimit = 20;
    static inline const QString kCaption = QStringLiteral("Prepare e-mail message to send");
    static inline const QString kNoAccount =
        QStringLiteral("You have to specify at least one account to send your message with");
    static inline const QString kNoBody = QStringLiteral("You have to supply a body for your message");
    static inline const QString kCompiled = QStringLiteral("Script compiled successfully!");
    static inline const QString kTestSent = QStringLiteral("The message was sent succesfully.");
    static inline const QString kTestNotSent = QStringLiteral("Could not send message.");
    static inline const QString kTestNoAccounts =
        QStringLiteral(" You have no available accounts to send the message.");
    static inline const QString kMissingAttachment = QStringLiteral("The attached file does not exist: ");

    explicit TformSendMail(TSession& aSession, QWidget* aParent = nullptr);
    ~TformSendMail() override;

    // Fills the window (every account ticked, fields cleared, or taken from aExistingMessage) and
    // shows it modally. True on OK, with aResult a new message holding the ticked accounts.
    bool Execute(const std::shared_ptr<TSearch>& aSearch, int aSelectedEntriesCount,
                 IEmailMessageWithAccountsPtr& aResult,
                 const IEmailMessageWithAccountsPtr& aExistingMessage = nullptr);

    // A new message filled from the window, with the ticked accounts in list order.
    IEmailMessageWithAccountsPtr MessageFromWindow() const;
    QStringList Attachments() const { return fAttachments; }
    void SetAttachments(const QStringList& aAttachments);

    // ---- Commands (the buttons and menus call these; tests may too)
    void btnOKClick();
    void actAddAccountExecute();
    void actEditAccountExecute();
    void actDeleteAccountExecute();
    void actDeleteAllVisibleExecute();
    void actDeleteCheckedExecute();
    void actImportAccountsExecute();
    void actCheckAllExecute(bool aChecked);
    void actCheckAllWithErrorsExecute();
    void actResetUsageExecute();
    void cbSavedMessagesChange();
    void actSaveAsNewExecute();
    void actUpdateSelectedExecute();
    void actDeleteTemplateExecute();
    void actNewTagExecute();
    void actEditTagExecute();
    void actCloneTagExecute();
    void actDeleteTagExecute();
    void actAddTagToBodyExecute();
    void actScanUnusedTagsExecute();
    void actCompileScriptExecute();
    void actExecScriptExecute();
    void actPreviewBodyExecute();
    void actSendTestMessageExecute();
    void UsageLimitClick();
    void UsageLimitIntervalChange();
    // The idle update of the commands' states.
    void UpdateActions();
    // Whether an account may go: no alert's auto-reply message holds it (else the warning).
    bool CanDeleteAccount(const IEmailAccountPtr& aAccount);

    const std::shared_ptr<TSearch>& Search() const { return fSearch; }

    // ---- Controls
    QGroupBox* gbAccounts = nullptr;
    QTreeWidget* lvEmailAccounts = nullptr;
    QLineEdit* edtAccountsFilter = nullptr;
    QCheckBox* cbAccountUsageLimit = nullptr;
    QSpinBox* edtAccountUsageLimit = nullptr;
    QComboBox* cbAccountUsageLimitInterval = nullptr;
    QComboBox* cbSavedMessages = nullptr;
    QLineEdit* edtBCC = nullptr;
    QLineEdit* edtEmailTrackingAppendix = nullptr;
    QLineEdit* edtListingTitle = nullptr;
    QLineEdit* edtSubject = nullptr;
    QCheckBox* cbIncludeTitleInSubject = nullptr;
    QPlainTextEdit* memoBody = nullptr;
    QRadioButton* rbPlainText = nullptr;
    QRadioButton* rbHTML = nullptr;
    QLineEdit* edtListingUrl = nullptr;
    QListWidget* lvTags = nullptr;
    QPushButton* btnIgnoredAddresses = nullptr;
    QPushButton* btnAttachments = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QMenuBar* fMenuBar = nullptr;

    QAction* actAddAccount = nullptr;
    QAction* actEditAccount = nullptr;
    QAction* actDeleteAccount = nullptr;
    QAction* actImportAccounts = nullptr;
    QAction* actDeleteAllVisible = nullptr;
    QAction* actDeleteAll = nullptr;
    QAction* actDeleteChecked = nullptr;
    QAction* actCheckAll = nullptr;
    QAction* actCheckNone = nullptr;
    QAction* actCheckAllWithErrors = nullptr;
    QAction* actResetUsage = nullptr;
    QAction* actMoreEmailSettings = nullptr;
    QAction* actSaveAsNew = nullptr;
    QAction* actUpdateSelected = nullptr;
    QAction* actDeleteTemplate = nullptr;
    QAction* actNewTag = nullptr;
    QAction* actEditTag = nullptr;
    QAction* actCloneTag = nullptr;
    QAction* actDeleteTag = nullptr;
    QAction* actAddTagToBody = nullptr;
    QAction* actScanUnusedTags = nullptr;
    QAction* actScriptHelp = nullptr;
    QAction* actCompileScript = nullptr;
    QAction* actExecScript = nullptr;
    QAction* actPreviewBody = nullptr;
    QAction* actSendTestMessage = nullptr;
    QAction* actHistory = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateWidgets();
    void CreateActions();
    QWidget* CreateAccountsGroup();
    QWidget* CreateMessageGroup();
    void ClearMessageFields();
    void FillFromMessage(const IEmailMessage& aMessage);
    void FillMessage(IEmailMessage& aMessage) const;
    void FillTags();
    void FillAccounts();
    void UpdateButtonCaptions();
    // The body check of OK and of the template commands (with its warning).
    bool CheckBody();
    // Every attachment is a readable file (else the warning naming the first that is not).
    bool CheckAttachments();
    TEmailMessageTemplate* SelectedTemplate() const;
    IContentTagPtr SelectedTag() const;
    void DeleteAccountRow(QTreeWidgetItem* aItem);
    // The entry whose values a preview shows: the first checked result, else the first result.
    std::shared_ptr<IEntry> PreviewEntry() const;
    // Runs aWork on a worker thread behind the busy dialog; aDone runs on the UI thread afterwards
    // as the queued call aCallName.
    void RunWorker(const QString& aCallName, std::function<void()> aWork, std::function<void()> aDone);
    void ShowBalloon(QWidget* aAt, const QString& aText);

    TSession& fSession;
    std::shared_ptr<TSearch> fSearch;
    QStringList fAttachments;
    QTimer* fIdleTimer = nullptr;
};
