// The composer's controls, menus and commands as they are built, and the body's keys and drops.
#include "fSendMail.h"

#include "uComposerDialogs.h"
#include "uEmailAccounts.h"
#include "uSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds a push button for this dialog. Auto-default is off, so a focused small button does not
// take the Enter key. Only btnOK, made the default in CreateWidgets, answers Enter, so Enter in a
// field cannot press an account or template button by accident.
QPushButton* SmallButton(const QString& aText, const QString& aName, QWidget* aParent) {
    auto* button = new QPushButton(aText, aParent);
    button->setObjectName(aName);
    button->setAutoDefault(false);
    return button;
}

// Builds a flat "?" tool button with no behaviour of its own. Each caller connects its click to
// ShowBalloon with the help text for the row it sits in.
QToolButton* HelpButton(const QString& aName, QWidget* aParent) {
    auto* button = new QToolButton(aParent);
    button->setObjectName(aName);
    button->setText(QStringLiteral("?"));
    button->setAutoRaise(true);
    return button;
}

// A button that shows an action: its text, enabled state and click.
QPushButton* ActionButton(QAction* aAction, const QString& aName, QWidget* aParent) {
    // The caption is copied from the action once, here. A later change to the action's text is not
    // shown on the button.
    auto* button = SmallButton(aAction->text(), aName, aParent);
    // A click triggers the action rather than calling a slot directly. The button, the menu entry
    // and the context-menu entry therefore all run the same command.
    QObject::connect(button, &QPushButton::clicked, aAction, &QAction::trigger);
    // QAction::changed is emitted for any change to the action, so the lambda re-reads isEnabled
    // each time. The button follows the state from the action's first change on, for example when
    // UpdateActions turns a command off. Using the button as the context ends the connection when
    // the button is destroyed.
    QObject::connect(aAction, &QAction::changed, button,
                     [button, aAction] { button->setEnabled(aAction->isEnabled()); });
    return button;
}

} // namespace

// ---- The window

TformSendMail::TformSendMail(TSession& aSession, QWidget* aParent)
    : QDialog(aParent)
    , fSession(aSession) {
    // The object names given here and to the widgets below let the controls be found by name, for
    // example by findChild.
    setObjectName(QStringLiteral("formSendMail"));
    setWindowTitle(kCaption);
    setSizeGripEnabled(true);
    // The actions must exist before CreateWidgets runs. The menus, context menus and ActionButton
    // all read these pointers and copy the actions' text, so reversing the two calls would hand
    // them null actions.
    CreateActions();
    CreateWidgets();
    // The commands follow a change of the selected account, template or tag at once.
    connect(lvEmailAccounts, &QTreeWidget::currentItemChanged, this, &TformSendMail::UpdateActions);
    // A new current tag row re-evaluates the tag commands (edit, clone, delete, add to body) at
    // once, instead of waiting for the next idle pass.
    connect(lvTags, &QListWidget::currentRowChanged, this, &TformSendMail::UpdateActions);
    connect(cbSavedMessages, &QComboBox::currentIndexChanged, this, &TformSendMail::UpdateActions);
    connect(cbIncludeTitleInSubject, &QCheckBox::toggled, this, &TformSendMail::UpdateActions);
    // The timer is created but not started here. With interval 0, once started it fires on every
    // pass of the event loop, so UpdateActions keeps the commands' enabled states current while
    // the window is shown.
    fIdleTimer = new QTimer(this);
    fIdleTimer->setInterval(0);
    connect(fIdleTimer, &QTimer::timeout, this, &TformSendMail::UpdateActions);
    // The starting width of 1000 matches the 280 + 720 split set in CreateWidgets.
    resize(1000, 700);
}

// Defined out of line. The widgets, actions and timer all have this dialog as a Qt parent and are
// deleted with it.
TformSendMail::~TformSendMail() = default;

// The make helper fits only slots that take no arguments. Check all and Check none call
// actCheckAllExecute(bool), so they are built by hand below with a lambda that passes the flag.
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
    // This action runs the same slot as actDeleteAllVisible. It differs only in its caption and in
    // being placed in the accounts list's context menu rather than the Accounts menu.
    actDeleteAll = make(QStringLiteral("Delete all"), QStringLiteral("actDeleteAll"),
                        &TformSendMail::actDeleteAllVisibleExecute);
    actDeleteChecked = make(QStringLiteral("Delete checked"), QStringLiteral("actDeleteChecked"),
                            &TformSendMail::actDeleteCheckedExecute);
    actCheckAll = new QAction(QStringLiteral("Check all"), this);
    actCheckAll->setObjectName(QStringLiteral("actCheckAll"));
    // Check all passes true. Check none, below, passes false to the same method.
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
    // MoreEmailSettings is tested before the call, so if no handler is set the command does
    // nothing instead of calling an empty function.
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
        // The script help is anchored at the centre of the body editor, since the script blocks it
        // describes are typed there.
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
    // The same guard as More email settings applies: with no ReplyHistory handler set, the History
    // command is a no-op.
    connect(actHistory, &QAction::triggered, this, [this] {
        if (ComposerDialogs().ReplyHistory) {
            ComposerDialogs().ReplyHistory(this);
        }
    });
}

// Builds the left-hand panel: the filter, the account list, the usage-limit row and the account
// buttons. The group is stored in gbAccounts and also returned so CreateWidgets can place it in
// the splitter.
QWidget* TformSendMail::CreateAccountsGroup() {
    gbAccounts = new QGroupBox(QStringLiteral("My Email accounts"), this);
    gbAccounts->setObjectName(QStringLiteral("gbAccounts"));
    auto* layout = new QVBoxLayout(gbAccounts);

    edtAccountsFilter = new QLineEdit(gbAccounts);
    edtAccountsFilter->setObjectName(QStringLiteral("edtAccountsFilter"));
    edtAccountsFilter->setPlaceholderText(QStringLiteral("filter"));
    edtAccountsFilter->setClearButtonEnabled(true);
    // Each keystroke rebuilds the whole list from the session's accounts, passing the filter text
    // to EmailAccountsFillListView. lvEmailAccounts is created just below, but it is only read
    // when the signal fires, by which time it exists.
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
    // A double-click on an account runs the Edit command through its action, so a disabled Edit
    // also blocks the double-click path.
    connect(lvEmailAccounts, &QTreeWidget::itemDoubleClicked, this, [this] { actEditAccount->trigger(); });
    // The context menu carries Delete all and Delete checked, which the Accounts menu bar lacks.
    // The menu bar offers Delete all visible instead, although both delete actions run the same
    // slot.
    auto* accountsMenu = new QMenu(this);
    accountsMenu->setObjectName(QStringLiteral("pmAccounts"));
    accountsMenu->addActions({actAddAccount, actEditAccount, actDeleteAccount});
    accountsMenu->addSeparator();
    accountsMenu->addActions({actDeleteAll, actDeleteChecked});
    accountsMenu->addSeparator();
    accountsMenu->addActions({actCheckAll, actCheckNone, actCheckAllWithErrors});
    connect(lvEmailAccounts, &QWidget::customContextMenuRequested, this,
            [this, accountsMenu](const QPoint& aPoint) {
                // For a scroll area, customContextMenuRequested reports the point in viewport
                // coordinates. The point is therefore mapped through the viewport, not the tree
                // itself, to place the popup under the cursor.
                accountsMenu->popup(lvEmailAccounts->viewport()->mapToGlobal(aPoint));
            });
    layout->addWidget(lvEmailAccounts, 1);

    auto* limitRow = new QHBoxLayout();
    cbAccountUsageLimit = new QCheckBox(QStringLiteral("Account usage limit"), gbAccounts);
    cbAccountUsageLimit->setObjectName(QStringLiteral("cbAccountUsageLimit"));
    edtAccountUsageLimit = new QSpinBox(gbAccounts);
    edtAccountUsageLimit->setObjectName(QStringLiteral("edtAccountUsageLimit"));
    // The lower bound of 1 means a usage limit of zero can never be entered. The limit is switched
    // off only through the check box.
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
    // This connects to clicked, not toggled, so only a user's click saves the setting. A
    // programmatic setChecked, as when the window is filled, does not save anything.
    connect(cbAccountUsageLimit, &QCheckBox::clicked, this, &TformSendMail::UsageLimitClick);
    // valueChanged is also emitted by setValue while the window is filled. The focus-or-hover test
    // limits saving to changes the user makes with the keyboard, the arrows or the mouse wheel.
    connect(edtAccountUsageLimit, &QSpinBox::valueChanged, this, [this] {
        if (edtAccountUsageLimit->hasFocus() || edtAccountUsageLimit->underMouse()) {
            UsageLimitClick();
        }
    });
    // activated is emitted only for a user's choice, so setting the interval by code does not
    // trigger a save.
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

// Builds the message panel on a two-column grid: labels in column 0, editors in column 1. row is
// post-incremented, so each label and its editor share a row and the next pair starts on the
// following one.
QWidget* TformSendMail::CreateMessageGroup() {
    auto* group = new QGroupBox(QStringLiteral("Message details"), this);
    group->setObjectName(QStringLiteral("gbMessage"));
    auto* grid = new QGridLayout(group);
    int row = 0;

    cbSavedMessages = new QComboBox(group);
    cbSavedMessages->setObjectName(QStringLiteral("cbSavedMessages"));
    cbSavedMessages->setMinimumWidth(200);
    // activated loads a template only when the user picks one. The constructor's
    // currentIndexChanged connection still refreshes the template commands after any change,
    // including changes made by code.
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

    // A disabled, read-only placeholder that marks where the post title goes when
    // cbIncludeTitleInSubject is ticked. It is never part of the subject text.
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
    // The editor itself receives key presses, but a QPlainTextEdit gets drag and drop events on
    // its viewport. eventFilter therefore has to watch both objects.
    memoBody->installEventFilter(this);
    memoBody->viewport()->installEventFilter(this);
    memoBody->setAcceptDrops(true);
    rbPlainText = new QRadioButton(QStringLiteral("Plain text"), group);
    rbPlainText->setObjectName(QStringLiteral("rbPlainText"));
    rbHTML = new QRadioButton(QStringLiteral("HTML"), group);
    rbHTML->setObjectName(QStringLiteral("rbHTML"));
    // Plain text is the default kind. The two radio buttons share a parent and are auto-exclusive,
    // so ticking HTML unticks this one.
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
    // After the post-increment, row - 1 is the body's row. Counting template 0, BCC 1, tracking 2,
    // subject 3 and check box 4, the body sits on row 5, and row 5 gets all the extra height.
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

// Assembles the window: the menu bar, a splitter with accounts on the left and the message and
// tags on the right, and a bottom row of counters and the OK and Cancel buttons.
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
    // History is added straight to the bar as a command, not as a drop-down menu.
    fMenuBar->addAction(actHistory);
    QMenu* tools = fMenuBar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("mnuTools"));
    tools->addAction(actScanUnusedTags);
    // Giving the bar to the layout with setMenuBar keeps it at the top, outside the layout's
    // margins.
    main->setMenuBar(fMenuBar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitterSendMail"));
    // No pane can be collapsed to zero width by dragging the handle.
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
    // Dragging is enabled so a tag can be dropped on the body. eventFilter accepts drags only when
    // this list is their source.
    lvTags->setDragEnabled(true);
    // With ActionsContextMenu, right-clicking the list shows exactly the five actions added to it
    // on the next line.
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
    // Extra width goes to the message side. The accounts pane keeps its starting 280 pixels when
    // the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 720});
    main->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout();
    btnIgnoredAddresses = SmallButton(QStringLiteral("Ignored email addresses (0)"),
                                      QStringLiteral("btnIgnoredAddresses"), this);
    connect(btnIgnoredAddresses, &QPushButton::clicked, this, [this] {
        // The ignored-address list belongs to a search. Without fSearch, or without a handler, the
        // click only refreshes the captions.
        if (fSearch && ComposerDialogs().IgnoredAddresses) {
            ComposerDialogs().IgnoredAddresses(this, *fSearch);
        }
        UpdateButtonCaptions();
    });
    btnAttachments = SmallButton(QStringLiteral("Attachments (0)"), QStringLiteral("btnAttachments"), this);
    connect(btnAttachments, &QPushButton::clicked, this, [this] {
        // The dialog edits a copy of the list. fAttachments is replaced only when EditAttachments
        // returns true, so cancelling keeps the old list while the caption is still refreshed.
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
    // As the default button, OK takes Enter pressed in the line edits, which works because the
    // other buttons have auto-default turned off.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TformSendMail::btnOKClick);
    btnCancel = SmallButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"), this);
    // Cancel rejects the dialog without calling btnOKClick, so no message is built and Execute
    // reports false.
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
    // This filter is installed only on memoBody and its viewport, so only those two objects are
    // handled here.
    if (aWatched == memoBody && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        // The modifiers must equal Control exactly, so Ctrl+Shift+A is not caught. Returning true
        // consumes the key so the editor does not handle it again.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            memoBody->selectAll();
            return true;
        }
    }
    // A tag dragged from the tag list is inserted as by "Add to body".
    if (aWatched == memoBody->viewport()) {
        // Both enter and move must be accepted, or Qt never delivers the drop. Drags from any
        // other source fall through to the editor's own handling, such as dropped text.
        if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(aEvent);
            if (drag->source() == lvTags) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (aEvent->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            if (drop->source() == lvTags) {
                // The drop runs the Add to body command. Returning true skips the editor's default
                // drop, so the list's drag data is never pasted as raw text.
                actAddTagToBodyExecute();
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    // Every other event, on either watched object, goes to the base filter unchanged.
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformSendMail::ShowBalloon(QWidget* aAt, const QString& aText) {
    // The tip appears at the widget's centre, mapped to screen coordinates. Passing aAt lets Qt
    // choose the screen that widget is on.
    QToolTip::showText(aAt->mapToGlobal(QPoint(aAt->width() / 2, aAt->height() / 2)), aText, aAt);
}
