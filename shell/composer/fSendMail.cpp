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

namespace {

constexpr int kDefaultUsageLimit = 20;

QPushButton* SmallButton(const QString& aText, const QString& aName, QWidget* aParent) {
    auto* button = new QPushButton(aText, aParent);
    button->setObjectName(aName);
    button->setAutoDefault(false);
    return button;
}

QToolButton* HelpButton(const QString& aName, QWidget* aParent) {
    auto* button = new QToolButton(aParent);
    button->setObjectName(aName);
    button->setText(QStringLiteral("?"));
    button->setAutoRaise(true);
    return button;
}

// A button that shows an action: its text, enabled state and click.
QPushButton* ActionButton(QAction* aAction, const QString& aName, QWidget* aParent) {
    auto* button = SmallButton(aAction->text(), aName, aParent);
    QObject::connect(button, &QPushButton::clicked, aAction, &QAction::trigger);
    QObject::connect(aAction, &QAction::changed, button,
                     [button, aAction] { button->setEnabled(aAction->isEnabled()); });
    return button;
}

} // namespace

// ---- The window

TformSendMail::TformSendMail(TSession& aSession, QWidget* aParent)
    : QDialog(aParent)
    , fSession(aSession) {
    setObjectName(QStringLiteral("formSendMail"));
    setWindowTitle(kCaption);
    setSizeGripEnabled(true);
    CreateActions();
    CreateWidgets();
    // The commands follow a change of the selected account, template or tag at once.
    connect(lvEmailAccounts, &QTreeWidget::currentItemChanged, this, &TformSendMail::UpdateActions);
    connect(lvTags, &QListWidget::currentRowChanged, this, &TformSendMail::UpdateActions);
    connect(cbSavedMessages, &QComboBox::currentIndexChanged, this, &TformSendMail::UpdateActions);
    connect(cbIncludeTitleInSubject, &QCheckBox::toggled, this, &TformSendMail::UpdateActions);
    fIdleTimer = new QTimer(this);
    fIdleTimer->setInterval(0);
    connect(fIdleTimer, &QTimer::timeout, this, &TformSendMail::UpdateActions);
    resize(1000, 700);
}

TformSendMail::~TformSendMail() = default;

void TformSendMail::CreateActions() {
    const auto make = [this](const QString& aText, const QString& aName, void (TformSendMail::*aSlot)()) {
        auto* action = new QAction(aText, this);
        action->setObjectName(aName);
        connect(action, &QAction::triggered, this, aSlot);
        return action;
    };
    actAddAccount = make(QStringLiteral("Add new"), QStringLiteral("actAddAccount"),
                         &TformSendMail::actAddAccountExecute);
    actEditAccount =
        make(QStringLiteral("Edit"), QStringLiteral("actEditAccount"), &TformSendMail::actEditAccountExecute);
    actDeleteAccount = make(QStringLiteral("Delete"), QStringLiteral("actDeleteAccount"),
                            &TformSendMail::actDeleteAccountExecute);
    actImportAccounts = make(QStringLiteral("Import from CSV"), QStringLiteral("actImportAccounts"),
                             &TformSendMail::actImportAccountsExecute);
    actDeleteAllVisible = make(QStringLiteral("Delete all visible"), QStringLiteral("actDeleteAllVisible"),
                               &TformSendMail::actDeleteAllVisibleExecute);
    actDeleteAll = make(QStringLiteral("Delete all"), QStringLiteral("actDeleteAll"),
                        &TformSendMail::actDeleteAllVisibleExecute);
    actDeleteChecked = make(QStringLiteral("Delete checked"), QStringLiteral("actDeleteChecked"),
                            &TformSendMail::actDeleteCheckedExecute);
    actCheckAll = new QAction(QStringLiteral("Check all"), this);
    actCheckAll->setObjectName(QStringLiteral("actCheckAll"));
    connect(actCheckAll, &QAction::triggered, this, [this] { actCheckAllExecute(true); });
    actCheckNone = new QAction(QStringLiteral("Check none"), this);
    actCheckNone->setObjectName(QStringLiteral("actCheckNone"));
    connect(actCheckNone, &QAction::triggered, this, [this] { actCheckAllExecute(false); });
    actCheckAllWithErrors =
        make(QStringLiteral("Check all with errors"), QStringLiteral("actCheckAllWithErrors"),
             &TformSendMail::actCheckAllWithErrorsExecute);
    actResetUsage = make(QStringLiteral("Reset usage for all accounts"), QStringLiteral("actResetUsage"),
                         &TformSendMail::actResetUsageExecute);
    actMoreEmailSettings = new QAction(QStringLiteral("More email settings ..."), this);
    actMoreEmailSettings->setObjectName(QStringLiteral("actMoreEmailSettings"));
    connect(actMoreEmailSettings, &QAction::triggered, this, [this] {
        if (ComposerDialogs().MoreEmailSettings) {
            ComposerDialogs().MoreEmailSettings(this);
        }
    });
    actSaveAsNew = make(QStringLiteral("Save as new"), QStringLiteral("actSaveAsNew"),
                        &TformSendMail::actSaveAsNewExecute);
    actUpdateSelected = make(QStringLiteral("Update selected"), QStringLiteral("actUpdateSelected"),
                             &TformSendMail::actUpdateSelectedExecute);
    actDeleteTemplate = make(QStringLiteral("Delete"), QStringLiteral("actDeleteTemplate"),
                             &TformSendMail::actDeleteTemplateExecute);
    actNewTag =
        make(QStringLiteral("New tag"), QStringLiteral("actNewTag"), &TformSendMail::actNewTagExecute);
    actEditTag =
        make(QStringLiteral("Edit tag"), QStringLiteral("actEditTag"), &TformSendMail::actEditTagExecute);
    actCloneTag =
        make(QStringLiteral("Clone tag"), QStringLiteral("actCloneTag"), &TformSendMail::actCloneTagExecute);
    actDeleteTag = make(QStringLiteral("Delete tag"), QStringLiteral("actDeleteTag"),
                        &TformSendMail::actDeleteTagExecute);
    actAddTagToBody = make(QStringLiteral("Add to body"), QStringLiteral("actAddTagToBody"),
                           &TformSendMail::actAddTagToBodyExecute);
    actScanUnusedTags = make(QStringLiteral("Scan for unused tags"), QStringLiteral("actScanUnusedTags"),
                             &TformSendMail::actScanUnusedTagsExecute);
    actScriptHelp = new QAction(QStringLiteral("Help: Scripting support"), this);
    actScriptHelp->setObjectName(QStringLiteral("actScriptHelp"));
    connect(actScriptHelp, &QAction::triggered, this, [this] {
        ShowBalloon(
            memoBody,
            QStringLiteral(
                "Put script code between \"<?tolvex\" and \"?>\" anywhere in the subject or the body: "
                "each block is replaced by what it writes.\r\nThe variables url, date, caption, price, "
                "location, category, email and GUID hold the values of the ad being answered; set "
                "cancel to true to skip the ad.\r\n\r\nExamples:\r\n<?tolvex Write(caption); ?>\r\n"
                "<?tolvex if price > 1000 then cancel := true; ?>"));
    });
    actCompileScript = make(QStringLiteral("Compile script"), QStringLiteral("actCompileScript"),
                            &TformSendMail::actCompileScriptExecute);
    actExecScript = make(QStringLiteral("Show script output"), QStringLiteral("actExecScript"),
                         &TformSendMail::actExecScriptExecute);
    actPreviewBody = make(QStringLiteral("Preview email body"), QStringLiteral("actPreviewBody"),
                          &TformSendMail::actPreviewBodyExecute);
    actSendTestMessage = make(QStringLiteral("Send me a test message"), QStringLiteral("actSendTestMessage"),
                              &TformSendMail::actSendTestMessageExecute);
    actHistory = new QAction(QStringLiteral("History"), this);
    actHistory->setObjectName(QStringLiteral("actHistory"));
    connect(actHistory, &QAction::triggered, this, [this] {
        if (ComposerDialogs().ReplyHistory) {
            ComposerDialogs().ReplyHistory(this);
        }
    });
}

QWidget* TformSendMail::CreateAccountsGroup() {
    gbAccounts = new QGroupBox(QStringLiteral("My Email accounts"), this);
    gbAccounts->setObjectName(QStringLiteral("gbAccounts"));
    auto* layout = new QVBoxLayout(gbAccounts);

    edtAccountsFilter = new QLineEdit(gbAccounts);
    edtAccountsFilter->setObjectName(QStringLiteral("edtAccountsFilter"));
    edtAccountsFilter->setPlaceholderText(QStringLiteral("filter"));
    edtAccountsFilter->setClearButtonEnabled(true);
    connect(edtAccountsFilter, &QLineEdit::textChanged, this, [this](const QString& aText) {
        EmailAccountsFillListView(*lvEmailAccounts, fSession.EmailAccounts().GetAccounts(), aText);
    });
    layout->addWidget(edtAccountsFilter);

    lvEmailAccounts = new QTreeWidget(gbAccounts);
    lvEmailAccounts->setObjectName(QStringLiteral("lvEmailAccounts"));
    lvEmailAccounts->setHeaderLabels({QStringLiteral("Email"), QStringLiteral("Used")});
    lvEmailAccounts->setRootIsDecorated(false);
    lvEmailAccounts->setAlternatingRowColors(true);
    lvEmailAccounts->header()->setStretchLastSection(false);
    lvEmailAccounts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvEmailAccounts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lvEmailAccounts->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvEmailAccounts, &QTreeWidget::itemDoubleClicked, this, [this] { actEditAccount->trigger(); });
    auto* accountsMenu = new QMenu(this);
    accountsMenu->setObjectName(QStringLiteral("pmAccounts"));
    accountsMenu->addActions({actAddAccount, actEditAccount, actDeleteAccount});
    accountsMenu->addSeparator();
    accountsMenu->addActions({actDeleteAll, actDeleteChecked});
    accountsMenu->addSeparator();
    accountsMenu->addActions({actCheckAll, actCheckNone, actCheckAllWithErrors});
    connect(lvEmailAccounts, &QWidget::customContextMenuRequested, this,
            [this, accountsMenu](const QPoint& aPoint) {
                accountsMenu->popup(lvEmailAccounts->viewport()->mapToGlobal(aPoint));
            });
    layout->addWidget(lvEmailAccounts, 1);

    auto* limitRow = new QHBoxLayout();
    cbAccountUsageLimit = new QCheckBox(QStringLiteral("Account usage limit"), gbAccounts);
    cbAccountUsageLimit->setObjectName(QStringLiteral("cbAccountUsageLimit"));
    edtAccountUsageLimit = new QSpinBox(gbAccounts);
    edtAccountUsageLimit->setObjectName(QStringLiteral("edtAccountUsageLimit"));
    edtAccountUsageLimit->setRange(1, 100000);
    edtAccountUsageLimit->setValue(kDefaultUsageLimit);
    cbAccountUsageLimitInterval = new QComboBox(gbAccounts);
    cbAccountUsageLimitInterval->setObjectName(QStringLiteral("cbAccountUsageLimitInterval"));
    cbAccountUsageLimitInterval->addItems({QStringLiteral("hour"), QStringLiteral("day")});
    auto* limitHelp = HelpButton(QStringLiteral("btnUsageLimitHelp"), gbAccounts);
    connect(limitHelp, &QToolButton::clicked, this, [this, limitHelp] {
        ShowBalloon(
            limitHelp,
            QStringLiteral("The usage limit protects your accounts from being blocked for sending too "
                           "much: sends are counted over a rolling hour or day.\r\nOnce every account "
                           "has reached it, auto-reply waits until an account is free again, and a "
                           "manual reply stops with an error."));
    });
    limitRow->addWidget(cbAccountUsageLimit);
    limitRow->addWidget(edtAccountUsageLimit);
    limitRow->addWidget(new QLabel(QStringLiteral("times per"), gbAccounts));
    limitRow->addWidget(cbAccountUsageLimitInterval);
    limitRow->addWidget(limitHelp);
    limitRow->addStretch();
    layout->addLayout(limitRow);
    connect(cbAccountUsageLimit, &QCheckBox::clicked, this, &TformSendMail::UsageLimitClick);
    connect(edtAccountUsageLimit, &QSpinBox::valueChanged, this, [this] {
        if (edtAccountUsageLimit->hasFocus() || edtAccountUsageLimit->underMouse()) {
            UsageLimitClick();
        }
    });
    connect(cbAccountUsageLimitInterval, &QComboBox::activated, this,
            &TformSendMail::UsageLimitIntervalChange);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ActionButton(actAddAccount, QStringLiteral("btnAddAccount"), gbAccounts));
    buttons->addWidget(ActionButton(actDeleteAccount, QStringLiteral("btnDeleteAccount"), gbAccounts));
    buttons->addWidget(ActionButton(actImportAccounts, QStringLiteral("btnImportAccounts"), gbAccounts));
    buttons->addStretch();
    buttons->addWidget(
        ActionButton(actMoreEmailSettings, QStringLiteral("btnMoreEmailSettings"), gbAccounts));
    layout->addLayout(buttons);
    return gbAccounts;
}

QWidget* TformSendMail::CreateMessageGroup() {
    auto* group = new QGroupBox(QStringLiteral("Message details"), this);
    group->setObjectName(QStringLiteral("gbMessage"));
    auto* grid = new QGridLayout(group);
    int row = 0;

    cbSavedMessages = new QComboBox(group);
    cbSavedMessages->setObjectName(QStringLiteral("cbSavedMessages"));
    cbSavedMessages->setMinimumWidth(200);
    connect(cbSavedMessages, &QComboBox::activated, this, &TformSendMail::cbSavedMessagesChange);
    auto* templates = new QHBoxLayout();
    templates->addWidget(cbSavedMessages, 1);
    templates->addWidget(ActionButton(actSaveAsNew, QStringLiteral("btnSaveAsNew"), group));
    templates->addWidget(ActionButton(actUpdateSelected, QStringLiteral("btnUpdateSelected"), group));
    templates->addWidget(ActionButton(actDeleteTemplate, QStringLiteral("btnDeleteTemplate"), group));
    grid->addWidget(new QLabel(QStringLiteral("Template"), group), row, 0);
    grid->addLayout(templates, row++, 1);

    edtBCC = new QLineEdit(group);
    edtBCC->setObjectName(QStringLiteral("edtBCC"));
    auto* bccHelp = HelpButton(QStringLiteral("btnBCCHelp"), group);
    connect(bccHelp, &QToolButton::clicked, this, [this, bccHelp] {
        ShowBalloon(bccHelp,
                    QStringLiteral("You can have a copy of each message sent to your email address. This "
                                   "way you can keep track of the messages being sent."));
    });
    auto* bcc = new QHBoxLayout();
    bcc->addWidget(edtBCC, 1);
    bcc->addWidget(bccHelp);
    grid->addWidget(new QLabel(QStringLiteral("BCC addresses"), group), row, 0);
    grid->addLayout(bcc, row++, 1);

    edtEmailTrackingAppendix = new QLineEdit(group);
    edtEmailTrackingAppendix->setObjectName(QStringLiteral("edtEmailTrackingAppendix"));
    auto* trackingHelp = HelpButton(QStringLiteral("btnTrackingHelp"), group);
    connect(trackingHelp, &QToolButton::clicked, this, [this, trackingHelp] {
        ShowBalloon(trackingHelp,
                    QStringLiteral("The suffix is appended to every recipient address (for example "
                                   "\".tracking.example.com\"), so that a mail-tracking service can tell you "
                                   "when a message was opened."));
    });
    auto* tracking = new QHBoxLayout();
    tracking->addWidget(edtEmailTrackingAppendix, 1);
    tracking->addWidget(trackingHelp);
    grid->addWidget(new QLabel(QStringLiteral("Email tracking suffix"), group), row, 0);
    grid->addLayout(tracking, row++, 1);

    edtListingTitle = new QLineEdit(QStringLiteral("<post title>"), group);
    edtListingTitle->setObjectName(QStringLiteral("edtListingTitle"));
    edtListingTitle->setReadOnly(true);
    edtListingTitle->setMaximumWidth(110);
    edtListingTitle->setEnabled(false);
    edtSubject = new QLineEdit(group);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    auto* subject = new QHBoxLayout();
    subject->addWidget(edtListingTitle);
    subject->addWidget(edtSubject, 1);
    grid->addWidget(new QLabel(QStringLiteral("Subject"), group), row, 0);
    grid->addLayout(subject, row++, 1);

    cbIncludeTitleInSubject = new QCheckBox(
        QStringLiteral("Prefix subject with the post title and put the post URL at the end of the message"),
        group);
    cbIncludeTitleInSubject->setObjectName(QStringLiteral("cbIncludeTitleInSubject"));
    grid->addWidget(cbIncludeTitleInSubject, row++, 1);

    memoBody = new QPlainTextEdit(group);
    memoBody->setObjectName(QStringLiteral("memoBody"));
    memoBody->installEventFilter(this);
    memoBody->viewport()->installEventFilter(this);
    memoBody->setAcceptDrops(true);
    rbPlainText = new QRadioButton(QStringLiteral("Plain text"), group);
    rbPlainText->setObjectName(QStringLiteral("rbPlainText"));
    rbHTML = new QRadioButton(QStringLiteral("HTML"), group);
    rbHTML->setObjectName(QStringLiteral("rbHTML"));
    rbPlainText->setChecked(true);
    auto* kind = new QHBoxLayout();
    kind->addWidget(rbPlainText);
    kind->addWidget(rbHTML);
    kind->addStretch();
    auto* bodyLabels = new QVBoxLayout();
    bodyLabels->addWidget(new QLabel(QStringLiteral("Body"), group));
    bodyLabels->addStretch();
    grid->addLayout(bodyLabels, row, 0);
    grid->addWidget(memoBody, row++, 1);
    grid->setRowStretch(row - 1, 1);
    grid->addLayout(kind, row++, 1);
    edtListingUrl =
        new QLineEdit(QStringLiteral("<the post URL will be put at the bottom of your message>"), group);
    edtListingUrl->setObjectName(QStringLiteral("edtListingUrl"));
    edtListingUrl->setReadOnly(true);
    edtListingUrl->setEnabled(false);
    grid->addWidget(edtListingUrl, row++, 1);
    return group;
}

void TformSendMail::CreateWidgets() {
    auto* main = new QVBoxLayout(this);
    fMenuBar = new QMenuBar(this);
    fMenuBar->setObjectName(QStringLiteral("mmSendMail"));
    QMenu* accounts = fMenuBar->addMenu(QStringLiteral("Accounts"));
    accounts->setObjectName(QStringLiteral("mnuAccounts"));
    accounts->addActions({actAddAccount, actEditAccount, actDeleteAccount, actImportAccounts});
    accounts->addSeparator();
    accounts->addActions({actDeleteAllVisible, actCheckAll, actCheckNone, actResetUsage});
    QMenu* script = fMenuBar->addMenu(QStringLiteral("Script"));
    script->setObjectName(QStringLiteral("mnuScript"));
    script->addActions({actScriptHelp, actCompileScript, actExecScript});
    QMenu* preview = fMenuBar->addMenu(QStringLiteral("Preview"));
    preview->setObjectName(QStringLiteral("mnuPreview"));
    preview->addActions({actPreviewBody, actSendTestMessage});
    fMenuBar->addAction(actHistory);
    QMenu* tools = fMenuBar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    tools->addAction(actScanUnusedTags);
    main->setMenuBar(fMenuBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitterSendMail"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(CreateAccountsGroup());

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(CreateMessageGroup(), 1);

    auto* tagsGroup = new QGroupBox(QStringLiteral("Message tags"), right);
    tagsGroup->setObjectName(QStringLiteral("gbTags"));
    auto* tagsLayout = new QVBoxLayout(tagsGroup);
    lvTags = new QListWidget(tagsGroup);
    lvTags->setObjectName(QStringLiteral("lvTags"));
    lvTags->setDragEnabled(true);
    lvTags->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvTags->addActions({actNewTag, actEditTag, actCloneTag, actDeleteTag, actAddTagToBody});
    connect(lvTags, &QListWidget::itemDoubleClicked, this, [this] { actEditTag->trigger(); });
    tagsLayout->addWidget(lvTags, 1);
    tagsLayout->addWidget(ActionButton(actNewTag, QStringLiteral("btnNewTag"), tagsGroup));
    tagsLayout->addWidget(ActionButton(actEditTag, QStringLiteral("btnEditTag"), tagsGroup));
    tagsLayout->addWidget(ActionButton(actCloneTag, QStringLiteral("btnCloneTag"), tagsGroup));
    tagsLayout->addWidget(ActionButton(actDeleteTag, QStringLiteral("btnDeleteTag"), tagsGroup));
    tagsLayout->addWidget(ActionButton(actAddTagToBody, QStringLiteral("btnAddTagToBody"), tagsGroup));
    auto* tagsHelp = HelpButton(QStringLiteral("btnTagsHelp"), tagsGroup);
    connect(tagsHelp, &QToolButton::clicked, this, [this, tagsHelp] {
        ShowBalloon(
            tagsHelp,
            QStringLiteral("Tags are groups of predefined parts of the message body.  \r\nFor example you "
                           "can use tags for \"introduction\", \"ask_for_discount\", \"closing\", "
                           "\"greeting\", etc. \r\n\r\nWhen sending the message to multiple posts the place "
                           "where you inserted the tag  \r\nwill contain a random item of the tag group."));
    });
    tagsLayout->addWidget(tagsHelp, 0, Qt::AlignRight);
    rightLayout->addWidget(tagsGroup);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 720});
    main->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout();
    btnIgnoredAddresses = SmallButton(QStringLiteral("Ignored email addresses (0)"),
                                      QStringLiteral("btnIgnoredAddresses"), this);
    connect(btnIgnoredAddresses, &QPushButton::clicked, this, [this] {
        if (fSearch && ComposerDialogs().IgnoredAddresses) {
            ComposerDialogs().IgnoredAddresses(this, *fSearch);
        }
        UpdateButtonCaptions();
    });
    btnAttachments = SmallButton(QStringLiteral("Attachments (0)"), QStringLiteral("btnAttachments"), this);
    connect(btnAttachments, &QPushButton::clicked, this, [this] {
        QStringList attachments = fAttachments;
        if (ComposerDialogs().EditAttachments(this, attachments)) {
            fAttachments = attachments;
        }
        UpdateButtonCaptions();
    });
    auto* note = new QLabel(
        QStringLiteral("Ads that have been replied to will\nbe listed with this \"envelope\" icon."), this);
    note->setObjectName(QStringLiteral("lblRepliedNote"));
    btnOK = SmallButton(QStringLiteral("OK"), QStringLiteral("btnOK"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TformSendMail::btnOKClick);
    btnCancel = SmallButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"), this);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(btnIgnoredAddresses);
    bottom->addWidget(btnAttachments);
    bottom->addSpacing(12);
    bottom->addWidget(note);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    main->addLayout(bottom);
}

bool TformSendMail::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == memoBody && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            memoBody->selectAll();
            return true;
        }
    }
    // A tag dragged from the tag list is inserted as by "Add to body".
    if (aWatched == memoBody->viewport()) {
        if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(aEvent);
            if (drag->source() == lvTags) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (aEvent->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            if (drop->source() == lvTags) {
                actAddTagToBodyExecute();
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformSendMail::ShowBalloon(QWidget* aAt, const QString& aText) {
    QToolTip::showText(aAt->mapToGlobal(QPoint(aAt->width() / 2, aAt->height() / 2)), aText, aAt);
}

// ---- Execute

bool TformSendMail::Execute(const std::shared_ptr<TSearch>& aSearch, int aSelectedEntriesCount,
                            IEmailMessageWithAccountsPtr& aResult,
                            const IEmailMessageWithAccountsPtr& aExistingMessage) {
    setWindowTitle(aSelectedEntriesCount <= 0
                       ? kCaption
                       : QStringLiteral("Prepare e-mail message to send to ") +
                             QString::number(aSelectedEntriesCount) + QStringLiteral(" recipients"));
    aResult = nullptr;
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        if (height() > available.height()) {
            resize(width(), available.height() - 30);
        }
        if (width() > available.width()) {
            resize(available.width(), height());
        }
    }
    fSearch = aSearch;
    {
        const QSignalBlocker block(edtAccountsFilter);
        edtAccountsFilter->clear();
    }
    FillAccounts();
    const TSettings& settings = fSession.Settings();
    const int limit = settings.EmailAccountsUsageLimit();
    edtAccountUsageLimit->setValue(limit == 0 ? kDefaultUsageLimit : limit);
    cbAccountUsageLimit->setChecked(limit > 0);
    cbAccountUsageLimitInterval->setCurrentIndex(settings.AccountUsageLimitInterval() == 0 ? 0 : 1);
    SavedMessageFillComboBox(*cbSavedMessages, fSession.SavedMessages());
    FillTags();
    ClearMessageFields();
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
    fIdleTimer->start();
    const bool ok = exec() == QDialog::Accepted;
    fIdleTimer->stop();
    if (ok) {
        aResult = MessageFromWindow();
    }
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
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(tag.get())));
    }
}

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

void TformSendMail::FillMessage(IEmailMessage& aMessage) const {
    aMessage.SetBCC(edtBCC->text().trimmed());
    aMessage.SetEmailTrackingAppendix(edtEmailTrackingAppendix->text().trimmed());
    aMessage.SetSubject(edtSubject->text().trimmed());
    aMessage.SetBody(memoBody->toPlainText().trimmed());
    aMessage.SetIncludeAdTitleInSubject(cbIncludeTitleInSubject->isChecked());
    aMessage.SetIsHTML(rbHTML->isChecked());
    aMessage.GetAttachments() = fAttachments;
}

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
    edtListingTitle->setVisible(cbIncludeTitleInSubject->isChecked());
    edtListingUrl->setVisible(cbIncludeTitleInSubject->isChecked());
}

// ---- OK and the checks

bool TformSendMail::CheckBody() {
    if (memoBody->toPlainText().trimmed().isEmpty()) {
        UiHooks().ShowWarning(kNoBody);
        return false;
    }
    return true;
}

bool TformSendMail::CheckAttachments() {
    for (const QString& file : fAttachments) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            UiHooks().ShowWarning(kMissingAttachment + file);
            return false;
        }
    }
    return true;
}

void TformSendMail::btnOKClick() {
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
    if (!ComposerDialogs().EditAccount(this, account)) {
        return;
    }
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
    ComposerDialogs().EditAccount(this, account);
    EmailAccountUpdateListViewItem(*item, account);
}

bool TformSendMail::CanDeleteAccount(const IEmailAccountPtr& aAccount) {
    QStringList users;
    for (const auto& search : fSession.MySearches().AllSearches()) {
        const IEmailMessageWithAccountsPtr message = search->Alert().AutoReplyMessage();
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
    const int index = lvEmailAccounts->indexOfTopLevelItem(item);
    DeleteAccountRow(item);
    if (QTreeWidgetItem* next =
            lvEmailAccounts->topLevelItem(std::min(index, lvEmailAccounts->topLevelItemCount() - 1))) {
        lvEmailAccounts->setCurrentItem(next);
    }
}

void TformSendMail::actDeleteAllVisibleExecute() {
    if (!UiHooks().Confirm(QStringLiteral("Do you really want to delete all the accounts?"))) {
        return;
    }
    for (int i = lvEmailAccounts->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = lvEmailAccounts->topLevelItem(i);
        if (!CanDeleteAccount(EmailAccountOfItem(item))) {
            break;
        }
        DeleteAccountRow(item);
    }
}

void TformSendMail::actDeleteCheckedExecute() {
    if (!UiHooks().Confirm(
            QStringLiteral("Do you really want to delete all the accounts that are check-marked?"))) {
        return;
    }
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
        if (account && account->GetStatus() == asWarning) {
            item->setCheckState(0, Qt::Checked);
        }
    }
}

void TformSendMail::actResetUsageExecute() {
    for (int i = 0; i < lvEmailAccounts->topLevelItemCount(); ++i) {
        if (const IEmailAccountPtr account = EmailAccountOfItem(lvEmailAccounts->topLevelItem(i))) {
            account->GetUsageHistory().Clear();
        }
    }
    EmailAccountsUpdateListView(*lvEmailAccounts);
}

void TformSendMail::UsageLimitClick() {
    TSettings& settings = fSession.Settings();
    settings.SetEmailAccountsUsageLimit(cbAccountUsageLimit->isChecked() ? edtAccountUsageLimit->value() : 0);
    settings.SaveSettings();
    UpdateActions();
}

void TformSendMail::UsageLimitIntervalChange() {
    TSettings& settings = fSession.Settings();
    settings.SetAccountUsageLimitInterval(cbAccountUsageLimitInterval->currentIndex());
    settings.SaveSettings();
    EmailAccountsUpdateListView(*lvEmailAccounts);
}

// ---- Templates

TEmailMessageTemplate* TformSendMail::SelectedTemplate() const {
    if (cbSavedMessages->currentIndex() < 0) {
        return nullptr;
    }
    return static_cast<TEmailMessageTemplate*>(cbSavedMessages->currentData().value<void*>());
}

void TformSendMail::cbSavedMessagesChange() {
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
    if (!ok || name.isEmpty()) {
        return;
    }
    FillMessage(*chosen);
    chosen->SetTemplateName(name);
    cbSavedMessages->setItemText(cbSavedMessages->currentIndex(), name);
}

void TformSendMail::actDeleteTemplateExecute() {
    const TEmailMessageTemplate* chosen = SelectedTemplate();
    if (chosen == nullptr || !UiHooks().Confirm(QStringLiteral("Are you sure?"))) {
        return;
    }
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
    if (!tag ||
        !UiHooks().Confirm(QStringLiteral("Are you sure you want to delete the tag: ") + tag->GetName())) {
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
    if (UiHooks().Confirm(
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
    const QString body = memoBody->toPlainText();
    TSession& session = fSession;
    const IEntryPtr entry = PreviewEntry();
    auto error = std::make_shared<QString>();
    RunWorker(
        QStringLiteral("TformSendMail.actExecScriptExecute:frmInfo.Finish"),
        [&session, body, entry, error] {
            const IScriptExecutorPtr executor = session.ScriptExecutorFactory().GetExecutor();
            if (entry) {
                SetEntryScriptVariables(*executor, *entry);
            }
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
                UiHooks().ShowInformation(kTestNotSent +
                                          (*result == srNoAccounts ? kTestNoAccounts : QString()));
            }
        });
}
