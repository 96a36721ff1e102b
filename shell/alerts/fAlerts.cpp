/*
 * Implements a modal alert editor: the left list has one row per saved search of the session, and
 * the right panel edits the alert of the selected row. Prepare fills the rows and a parallel
 * vector of weak search handles, so a row index picks its search; Execute runs the dialog and
 * drops both afterwards. Every checkbox, radio, time and spin-box change goes through Edit, which
 * writes to the selected alert unless fFilling is set while ShowSelected loads an alert into the
 * controls. UpdateControlStates greys controls after each change, and a 100 ms timer repaints a
 * few states. A global-settings request closes this window first and opens the settings once exec
 * returns.
 */
#include "fAlerts.h"

#include "fEmailAccount.h"
#include "fNotificationSettings.h"
#include "fSendMail.h"
#include "uAlert.h"
#include "uGSMNetworks.h"
#include "uMailWindows.h"
#include "uOleDate.h"
#include "uResellerVisitors.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uVSUser.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

// The row pictures: a bell, coloured while the alert is on.
QIcon BellIcon(const QColor& aColour) {
    // A 20x20 transparent pixmap: the bell body is a closed path from (4,15) curving up to (10,4)
    // and down to (16,15), then the clapper at (10,16.5) and the knob at (10,3) are small filled
    // circles, all outlined in a darker shade of the fill.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(aColour.darker(140), 1.2));
    painter.setBrush(aColour);
    QPainterPath bell;
    bell.moveTo(4, 15);
    bell.cubicTo(6, 13, 5, 4, 10, 4);
    bell.cubicTo(15, 4, 14, 13, 16, 15);
    bell.closeSubpath();
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(10, 16.5), 1.8, 1.8);
    painter.drawEllipse(QPointF(10, 3), 1.2, 1.2);
    return QIcon(pixmap);
}

// The time of day of aTime as a date-time of the first stored day (the date part dropped).
QDateTime TimeOfDayOnly(const QTime& aTime) {
    // The time becomes a fraction of a day, used as the OLE date of that time on day zero; 06:00
    // gives 21,600,000 / 86,400,000 = 0.25.
    return OleDateToDateTime(aTime.msecsSinceStartOfDay() / 86400000.0);
}

// An invalid (never set) date-time shows as 00:00 in the time editors.
QTime ShownTime(const QDateTime& aDateTime) {
    return aDateTime.isValid() ? aDateTime.time() : QTime(0, 0);
}

QString CaptionWith(const QString& aCaption, const QString& aDetail) {
    return aCaption + QStringLiteral(" (") + aDetail + QLatin1Char(')');
}

} // namespace

// The order matters: the controls must exist before ConnectEdits wires them, and ShowSelected then
// puts the panel into its no-selection state, since the list stays empty until Prepare.
TformAlerts::TformAlerts(TSession& aSession, TAlertsWindowEnv aEnv, QWidget* aParent)
    : QDialog(aParent)
    , fSession(aSession)
    , fEnv(std::move(aEnv))
    , fEnabledIcon(BellIcon(QColor(0xf2, 0xb1, 0x2e)))
    , fDisabledIcon(BellIcon(QColor(0xc8, 0xc8, 0xc8))) {
    setObjectName(QStringLiteral("formAlerts"));
    setWindowTitle(kCaption);
    setModal(true);
    BuildControls();
    ConnectEdits();
    ShowSelected();
}

TformAlerts::~TformAlerts() = default;

void TformAlerts::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);

    // Row i of this list matches entry i of fSearches; SelectedSearch, UpdateRowIcon and
    // actSetAllEnabled rely on that.
    lvAlerts = new QListWidget(this);
    lvAlerts->setObjectName(QStringLiteral("lvAlerts"));
    lvAlerts->setMinimumWidth(200);
    lvAlerts->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(lvAlerts);

    gbEditAlert = new QGroupBox(kChooseAlert, this);
    gbEditAlert->setObjectName(QStringLiteral("gbEditAlert"));
    auto* editor = new QVBoxLayout(gbEditAlert);
    body->addWidget(gbEditAlert, 1);

    cbEnabled = new QCheckBox(QStringLiteral("Enable auto-search"), gbEditAlert);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    editor->addWidget(cbEnabled);

    gbCheckForNewResults = new QGroupBox(QStringLiteral("Check for new results"), gbEditAlert);
    gbCheckForNewResults->setObjectName(QStringLiteral("gbCheckForNewResults"));
    auto* check = new QHBoxLayout(gbCheckForNewResults);
    rbCheckInterval = new QRadioButton(QStringLiteral("Every"), gbCheckForNewResults);
    rbCheckInterval->setObjectName(QStringLiteral("rbCheckInterval"));
    seInterval = new QSpinBox(gbCheckForNewResults);
    seInterval->setObjectName(QStringLiteral("seInterval"));
    // A run at most once a minute; no upper limit that a stored value could pass.
    seInterval->setRange(1, 999999);
    rbCheckAtTime = new QRadioButton(QStringLiteral("Daily at"), gbCheckForNewResults);
    rbCheckAtTime->setObjectName(QStringLiteral("rbCheckAtTime"));
    dtpCheckAtTime = new QTimeEdit(gbCheckForNewResults);
    dtpCheckAtTime->setObjectName(QStringLiteral("dtpCheckAtTime"));
    dtpCheckAtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    check->addWidget(rbCheckInterval);
    check->addWidget(seInterval);
    check->addWidget(new QLabel(QStringLiteral("minutes"), gbCheckForNewResults));
    check->addSpacing(12);
    check->addWidget(new QLabel(QStringLiteral("- OR -"), gbCheckForNewResults));
    check->addSpacing(12);
    check->addWidget(rbCheckAtTime);
    check->addWidget(dtpCheckAtTime);
    check->addStretch();
    editor->addWidget(gbCheckForNewResults);

    gbNotification = new QGroupBox(QStringLiteral("Send a notification to"), gbEditAlert);
    gbNotification->setObjectName(QStringLiteral("gbNotification"));
    auto* notification = new QVBoxLayout(gbNotification);
    auto* emailRow = new QHBoxLayout;
    cbSendToEmail = new QCheckBox(QStringLiteral("Email"), gbNotification);
    cbSendToEmail->setObjectName(QStringLiteral("cbSendToEmail"));
    lblChangeEmail = new QLabel(QStringLiteral("change"), gbNotification);
    lblChangeEmail->setObjectName(QStringLiteral("lblChangeEmail"));
    lblChangeEmail->setCursor(Qt::PointingHandCursor);
    // The label is not a button, so this window's eventFilter turns its hover and left-click
    // events into the link colours and lblChangeEmailClick.
    lblChangeEmail->installEventFilter(this);
    emailRow->addWidget(cbSendToEmail);
    emailRow->addWidget(lblChangeEmail);
    emailRow->addStretch();
    notification->addLayout(emailRow);
    cbImageThumbsInEmail = new QCheckBox(QStringLiteral("with thumbnails in the message"), gbNotification);
    cbImageThumbsInEmail->setObjectName(QStringLiteral("cbImageThumbsInEmail"));
    auto* thumbsRow = new QHBoxLayout;
    thumbsRow->addSpacing(20);
    thumbsRow->addWidget(cbImageThumbsInEmail);
    notification->addLayout(thumbsRow);
    cbSendToSMS = new QCheckBox(QStringLiteral("SMS"), gbNotification);
    cbSendToSMS->setObjectName(QStringLiteral("cbSendToSMS"));
    notification->addWidget(cbSendToSMS);
    cbIncludeResults = new QCheckBox(QStringLiteral("Include results in the SMS message"), gbNotification);
    cbIncludeResults->setObjectName(QStringLiteral("cbIncludeResults"));
    auto* includeRow = new QHBoxLayout;
    includeRow->addSpacing(20);
    includeRow->addWidget(cbIncludeResults);
    notification->addLayout(includeRow);

    auto* options = new QHBoxLayout;
    gbHowOften = new QGroupBox(QStringLiteral("How often (to send the notification)"), gbNotification);
    gbHowOften->setObjectName(QStringLiteral("gbHowOften"));
    auto* howOften = new QVBoxLayout(gbHowOften);
    rbInstantly = new QRadioButton(QStringLiteral("Instantly"), gbHowOften);
    rbInstantly->setObjectName(QStringLiteral("rbInstantly"));
    rbAtSpecificTime = new QRadioButton(QStringLiteral("At specific time"), gbHowOften);
    rbAtSpecificTime->setObjectName(QStringLiteral("rbAtSpecificTime"));
    dtpWhenToSend = new QTimeEdit(gbHowOften);
    dtpWhenToSend->setObjectName(QStringLiteral("dtpWhenToSend"));
    dtpWhenToSend->setDisplayFormat(QStringLiteral("HH:mm"));
    rbWhenSearchCompletes = new QRadioButton(QStringLiteral("When search completes"), gbHowOften);
    rbWhenSearchCompletes->setObjectName(QStringLiteral("rbWhenSearchCompletes"));
    howOften->addWidget(rbInstantly);
    auto* atRow = new QHBoxLayout;
    atRow->addWidget(rbAtSpecificTime);
    atRow->addWidget(dtpWhenToSend);
    atRow->addStretch();
    howOften->addLayout(atRow);
    howOften->addWidget(rbWhenSearchCompletes);
    options->addWidget(gbHowOften, 1);

    rgMessageLength = new QGroupBox(QStringLiteral("Message length"), gbNotification);
    rgMessageLength->setObjectName(QStringLiteral("rgMessageLength"));
    auto* length = new QVBoxLayout(rgMessageLength);
    rbUpTo20 = new QRadioButton(QStringLiteral("Up to 20 results"), rgMessageLength);
    rbUpTo20->setObjectName(QStringLiteral("rbUpTo20"));
    rbUpTo50 = new QRadioButton(QStringLiteral("Up to 50 results"), rgMessageLength);
    rbUpTo50->setObjectName(QStringLiteral("rbUpTo50"));
    rbAllResults = new QRadioButton(QStringLiteral("All the results"), rgMessageLength);
    rbAllResults->setObjectName(QStringLiteral("rbAllResults"));
    length->addWidget(rbUpTo20);
    length->addWidget(rbUpTo50);
    length->addWidget(rbAllResults);
    options->addWidget(rgMessageLength);
    notification->addLayout(options);
    editor->addWidget(gbNotification);

    cbEnableAutoReply = new QCheckBox(QStringLiteral("Enable auto-reply"), gbEditAlert);
    cbEnableAutoReply->setObjectName(QStringLiteral("cbEnableAutoReply"));
    editor->addWidget(cbEnableAutoReply);
    gbAutoReply = new QGroupBox(gbEditAlert);
    gbAutoReply->setObjectName(QStringLiteral("gbAutoReply"));
    auto* autoReply = new QHBoxLayout(gbAutoReply);
    autoReply->addWidget(new QLabel(QStringLiteral("Current is: "), gbAutoReply));
    lblCurrentAutoReplyMessage = new QLabel(kNoMessage, gbAutoReply);
    lblCurrentAutoReplyMessage->setObjectName(QStringLiteral("lblCurrentAutoReplyMessage"));
    autoReply->addWidget(lblCurrentAutoReplyMessage, 1);
    btnSetAutoReply = new QPushButton(QStringLiteral("Set auto-reply message"), gbAutoReply);
    btnSetAutoReply->setObjectName(QStringLiteral("btnSetAutoReply"));
    autoReply->addWidget(btnSetAutoReply);
    editor->addWidget(gbAutoReply);
    editor->addStretch();

    auto* buttons = new QHBoxLayout;
    pmMoreOptions = new QMenu(QStringLiteral("More alert options"), this);
    pmMoreOptions->setObjectName(QStringLiteral("pmMoreOptions"));
    actEnableAll = pmMoreOptions->addAction(QStringLiteral("Enable auto-search for all alerts"));
    actEnableAll->setObjectName(QStringLiteral("actEnableAll"));
    actDisableAll = pmMoreOptions->addAction(QStringLiteral("Disable auto-search for all alerts"));
    actDisableAll->setObjectName(QStringLiteral("actDisableAll"));
    pmMoreOptions->addSeparator();
    actGlobalSettings = pmMoreOptions->addAction(QStringLiteral("Global alert settings"));
    actGlobalSettings->setObjectName(QStringLiteral("actGlobalSettings"));
    btnMoreOptions = new QPushButton(pmMoreOptions->title(), this);
    btnMoreOptions->setObjectName(QStringLiteral("btnMoreOptions"));
    btnMoreOptions->setMenu(pmMoreOptions);

    pmChangeEmail = new QMenu(kChangeEmailMenu, this);
    pmChangeEmail->setObjectName(QStringLiteral("pmChangeEmail"));
    actUseMakerEmail = pmChangeEmail->addAction(QStringLiteral("use TOLVEX email account"));
    actUseMakerEmail->setObjectName(QStringLiteral("actUseMakerEmail"));
    actUseMakerEmail->setCheckable(true);
    actUseOwnEmail = pmChangeEmail->addAction(QStringLiteral("use my own email account"));
    actUseOwnEmail->setObjectName(QStringLiteral("actUseOwnEmail"));
    actUseOwnEmail->setCheckable(true);
    btnChangeEmail = new QPushButton(kChangeEmailMenu, this);
    btnChangeEmail->setObjectName(QStringLiteral("btnChangeEmail"));
    btnChangeEmail->setMenu(pmChangeEmail);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    buttons->addWidget(btnMoreOptions);
    buttons->addWidget(btnChangeEmail);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // Every 100 ms UpdateTimerStates repaints the change-email button and the missing-message
    // warning, between the edit signals as well.
    tmrStates = new QTimer(this);
    tmrStates->setObjectName(QStringLiteral("tmrStates"));
    tmrStates->setInterval(100);
    connect(tmrStates, &QTimer::timeout, this, &TformAlerts::UpdateTimerStates);
    tmrStates->start();
}

void TformAlerts::ConnectEdits() {
    // Any row change, including the change to -1 when the list is cleared, reloads the panel from
    // the newly selected alert.
    connect(lvAlerts, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnSetAutoReply, &QPushButton::clicked, this, &TformAlerts::btnSetAutoReplyClick);
    connect(actEnableAll, &QAction::triggered, this, [this] { actSetAllEnabled(true); });
    connect(actDisableAll, &QAction::triggered, this, [this] { actSetAllEnabled(false); });
    connect(actGlobalSettings, &QAction::triggered, this, &TformAlerts::actGlobalSettingsExecute);
    connect(actUseMakerEmail, &QAction::triggered, this, &TformAlerts::actUseMakerEmailExecute);
    connect(actUseOwnEmail, &QAction::triggered, this, &TformAlerts::actUseOwnEmailExecute);

    // Runs through Edit like the others, so the programmatic setChecked in ShowSelected writes
    // nothing; the row icon is repainted after the alert changes so the bell colour follows the
    // checkbox.
    connect(cbEnabled, &QCheckBox::toggled, this, [this](bool aOn) {
        Edit([this, aOn](TAlert& aAlert) {
            aAlert.SetEnabled(aOn);
            // Switching off forgets the auto-reply message.
            UpdateMessageLabel(aAlert);
        });
        if (QListWidgetItem* item = lvAlerts->currentItem()) {
            UpdateRowIcon(*item);
        }
    });
    connect(cbEnableAutoReply, &QCheckBox::toggled, this, [this](bool aOn) {
        Edit([this, aOn](TAlert& aAlert) {
            aAlert.SetAutoReply(aOn);
            UpdateMessageLabel(aAlert);
        });
    });
    connect(cbSendToEmail, &QCheckBox::toggled, this,
            [this](bool aOn) { Edit([aOn](TAlert& aAlert) { aAlert.SetSendToEmail(aOn); }); });
    connect(cbSendToSMS, &QCheckBox::toggled, this,
            [this](bool aOn) { Edit([aOn](TAlert& aAlert) { aAlert.SetSendToSMS(aOn); }); });
    connect(cbIncludeResults, &QCheckBox::toggled, this,
            [this](bool aOn) { Edit([aOn](TAlert& aAlert) { aAlert.SetIncludeResults(aOn); }); });
    connect(cbImageThumbsInEmail, &QCheckBox::toggled, this,
            [this](bool aOn) { Edit([aOn](TAlert& aAlert) { aAlert.SetImageThumbsInEmail(aOn); }); });

    // A radio switch fires toggled twice: on for the new choice and off for the old one. Only the
    // "on" signal writes to the alert, so the old choice cannot overwrite it; the "off" signal
    // only refreshes enabled states.
    const auto onChosen = [this](QRadioButton* aButton, std::function<void(TAlert&)> aEdit) {
        connect(aButton, &QRadioButton::toggled, this, [this, aEdit](bool aOn) {
            if (aOn) {
                Edit(aEdit);
            } else {
                UpdateControlStates();
            }
        });
    };
    onChosen(rbInstantly, [](TAlert& aAlert) { aAlert.SetHowOften(hoInstantly); });
    onChosen(rbWhenSearchCompletes, [](TAlert& aAlert) { aAlert.SetHowOften(hoWhenSearchCompletes); });
    // Choosing a daily send also stores the time already in the editor, since timeChanged fires
    // only when that time is changed later.
    onChosen(rbAtSpecificTime, [this](TAlert& aAlert) {
        aAlert.SetHowOften(hoDaily);
        aAlert.SetSendAt(TimeOfDayOnly(dtpWhenToSend->time()));
    });
    onChosen(rbCheckInterval, [](TAlert& aAlert) { aAlert.SetIsCheckIntervalMinutes(true); });
    onChosen(rbCheckAtTime, [](TAlert& aAlert) { aAlert.SetIsCheckIntervalMinutes(false); });
    onChosen(rbUpTo20, [](TAlert& aAlert) { aAlert.SetMessageLength(20); });
    onChosen(rbUpTo50, [](TAlert& aAlert) { aAlert.SetMessageLength(50); });
    // 0 stands for no limit; ShowSelected reads any value of 0 or less back as "All the results".
    onChosen(rbAllResults, [](TAlert& aAlert) { aAlert.SetMessageLength(0); });

    connect(dtpWhenToSend, &QTimeEdit::timeChanged, this, [this](const QTime& aTime) {
        Edit([aTime](TAlert& aAlert) { aAlert.SetSendAt(TimeOfDayOnly(aTime)); });
    });
    connect(dtpCheckAtTime, &QTimeEdit::timeChanged, this, [this](const QTime& aTime) {
        Edit([aTime](TAlert& aAlert) { aAlert.SetCheckTime(TimeOfDayOnly(aTime)); });
    });
    connect(seInterval, &QSpinBox::valueChanged, this, [this](int aMinutes) {
        Edit([aMinutes](TAlert& aAlert) { aAlert.SetIntervalMinutes(aMinutes); });
    });
}

// Applies aEdit to the selected row's alert. While fFilling is set the controls are being loaded
// from the alert, so the call returns at once and nothing is written back; with no live selected
// search the edit is dropped but the enabled states are still refreshed.
void TformAlerts::Edit(const std::function<void(TAlert&)>& aEdit) {
    if (fFilling) {
        return;
    }
    if (const auto search = SelectedSearch()) {
        aEdit(AlertOf(*search));
    }
    UpdateControlStates();
}

// Returns null for no selection (row -1), for a row past fSearches, and for a search freed since
// the rows were filled, because only weak handles are kept.
std::shared_ptr<TSearch> TformAlerts::SelectedSearch() const {
    const int row = lvAlerts->currentRow();
    if (row < 0 || row >= static_cast<int>(fSearches.size())) {
        return nullptr;
    }
    return fSearches[static_cast<std::size_t>(row)].lock();
}

// Visitors, when set, get the window first. The SMS caption gains the email-to-SMS address built
// from the user's phone digits and the session's GSM networks, only when sending SMS is allowed
// and the phone has digits; any std::exception from that lookup leaves the caption "SMS".
void TformAlerts::Prepare(const std::shared_ptr<TSearch>& aSearch) {
    if (fEnv.Visitors != nullptr) {
        fEnv.Visitors->VisitForm(*this);
    }
    rbWhenSearchCompletes->setVisible(true);
    fSmsCaption = QStringLiteral("SMS");
    const TVSUser* user = fSession.CurrentUser();
    const QString digits = GetNumber(user != nullptr ? user->Phone() : QString());
    const TSettings& settings = fSession.Settings();
    if (settings.CanSendSMS() && !digits.isEmpty()) {
        try {
            const TGSMNetworks* networks = fSession.GSMNetworks();
            fSmsCaption = CaptionWith(
                fSmsCaption,
                settings.GetEmailToSMSAddress(digits, [networks](int aId) -> std::optional<QString> {
                    // Maps a network id to that network's address, or to no value when there is no
                    // network list or no such id.
                    const TGSMNetwork* network =
                        networks != nullptr ? networks->GetNetworkByID(aId) : nullptr;
                    return network != nullptr ? std::optional<QString>(network->Address()) : std::nullopt;
                }));
        } catch (const std::exception&) {
            // A chosen network that the list no longer has: the caption stays plain.
        }
    }
    cbSendToSMS->setText(fSmsCaption);
    cbSendToEmail->setText(QStringLiteral("Email"));
    FillRows();
    // Row 0 by default, or -1 for an empty list; a search given by the caller moves the selection
    // to its row, and one not in the list keeps the default.
    int row = lvAlerts->count() > 0 ? 0 : -1;
    for (int i = 0; aSearch && i < static_cast<int>(fSearches.size()); ++i) {
        if (fSearches[static_cast<std::size_t>(i)].lock() == aSearch) {
            row = i;
            break;
        }
    }
    lvAlerts->setCurrentRow(row);
    // setCurrentRow emits currentRowChanged only when the row really changes, for example not for
    // an empty list that stays at -1, so the panel is loaded explicitly here.
    ShowSelected();
}

void TformAlerts::Execute(const std::shared_ptr<TSearch>& aSearch) {
    // Reset first so a request from an earlier run cannot carry over into this one.
    fOpenSettingsAfterClose = false;
    Prepare(aSearch);
    // exec blocks until the dialog closes; each edit was already written to its alert when made,
    // so nothing is saved here.
    exec();
    // The rows hold no search after the window is closed.
    fSearches.clear();
    lvAlerts->clear();
    // The settings open only after this modal loop has ended: the environment's handler when
    // given, otherwise the built-in dialog under this window's parent.
    if (fOpenSettingsAfterClose) {
        fOpenSettingsAfterClose = false;
        if (fEnv.OpenNotificationSettings) {
            fEnv.OpenNotificationSettings();
        } else {
            ExecuteNotificationSettingsDialog(fSession, parentWidget());
        }
    }
}

void TformAlerts::FillRows() {
    // The previous fFilling value is saved and restored rather than cleared, so a caller that was
    // already filling stays protected.
    const bool filling = fFilling;
    fFilling = true;
    lvAlerts->clear();
    fSearches.clear();
    for (const TSearchPtr& search : fSession.MySearches().AllSearches()) {
        // The handle is pushed before the item is created, because UpdateRowIcon looks up the
        // item's row in fSearches and would find it out of range, showing the grey bell. The new
        // item is owned by lvAlerts.
        fSearches.push_back(search);
        UpdateRowIcon(*new QListWidgetItem(search->Name(), lvAlerts));
    }
    fFilling = filling;
}

void TformAlerts::UpdateRowIcon(QListWidgetItem& aItem) {
    // A row outside fSearches or a search that no longer exists shows the grey bell; an enabled
    // alert shows the orange one.
    const int row = lvAlerts->row(&aItem);
    const auto search = row >= 0 && row < static_cast<int>(fSearches.size())
                            ? fSearches[static_cast<std::size_t>(row)].lock()
                            : nullptr;
    aItem.setIcon(search && AlertOf(*search).Enabled() ? fEnabledIcon : fDisabledIcon);
}

void TformAlerts::ShowSelected() {
    // fFilling is held for the whole load so that each setChecked, setTime and setValue below,
    // which fire the edit signals, writes nothing back to the alert.
    fFilling = true;
    const auto search = SelectedSearch();
    // With no selection the enable box is unchecked and disabled, which makes UpdateControlStates
    // grey the whole editor.
    if (!search) {
        gbEditAlert->setTitle(kChooseAlert);
        cbEnabled->setChecked(false);
        cbEnabled->setEnabled(false);
        cbSendToEmail->setText(QStringLiteral("Email"));
        lblCurrentAutoReplyMessage->setText(kNoMessage);
        fFilling = false;
        UpdateControlStates();
        UpdateTimerStates();
        return;
    }
    const TAlert& alert = AlertOf(*search);
    gbEditAlert->setTitle(QStringLiteral("Edit alert ") + QLatin1Char('"') + search->Name() +
                          QLatin1Char('"'));
    UpdateEmailMenuTicks(alert);
    cbEnabled->setEnabled(true);
    cbEnabled->setChecked(alert.Enabled());
    cbIncludeResults->setChecked(alert.IncludeResults());
    cbSendToEmail->setChecked(alert.SendToEmail());
    cbImageThumbsInEmail->setChecked(alert.ImageThumbsInEmail());
    cbSendToSMS->setChecked(alert.SendToSMS());
    UpdateEmailCaption(alert);
    dtpWhenToSend->setTime(ShownTime(alert.SendAt()));
    switch (alert.HowOften()) {
    case hoDaily:
        rbAtSpecificTime->setChecked(true);
        break;
    case hoWhenSearchCompletes:
        rbWhenSearchCompletes->setChecked(true);
        break;
    case hoInstantly:
    default:
        rbInstantly->setChecked(true);
        break;
    }
    cbEnableAutoReply->setChecked(alert.AutoReply());
    UpdateMessageLabel(alert);
    // A length this window does not offer selects no choice.
    for (QRadioButton* choice : {rbUpTo20, rbUpTo50, rbAllResults}) {
        // Exclusive radio buttons cannot be unchecked directly, so each is made non-exclusive for
        // a moment; this clears the previous alert's choice.
        choice->setAutoExclusive(false);
        choice->setChecked(false);
        choice->setAutoExclusive(true);
    }
    // For example 20 checks the first choice, 30 checks none, and 0 or any negative value checks
    // "All the results".
    const int length = alert.MessageLength();
    if (length == 20) {
        rbUpTo20->setChecked(true);
    } else if (length == 50) {
        rbUpTo50->setChecked(true);
    } else if (length <= 0) {
        rbAllResults->setChecked(true);
    }
    // setValue clamps to 1..999999, so a stored value outside that range shows clamped, while the
    // alert keeps its stored value because fFilling is set.
    seInterval->setValue(alert.IntervalMinutes());
    dtpCheckAtTime->setTime(ShownTime(alert.CheckTime()));
    if (alert.IsCheckIntervalMinutes()) {
        rbCheckInterval->setChecked(true);
    } else {
        rbCheckAtTime->setChecked(true);
    }
    fFilling = false;
    UpdateControlStates();
    UpdateTimerStates();
}

void TformAlerts::UpdateEmailMenuTicks(const TAlert& aAlert) {
    // A null SMTP account means the maker's account is used, so exactly one of the two menu
    // entries is ticked.
    const bool own = aAlert.SmtpEmailAccount() != nullptr;
    actUseMakerEmail->setChecked(!own);
    actUseOwnEmail->setChecked(own);
}

void TformAlerts::UpdateEmailCaption(const TAlert& aAlert) {
    const QString email = aAlert.Email();
    // An empty address shows as "Email (n/a)".
    cbSendToEmail->setText(
        CaptionWith(QStringLiteral("Email"), email.isEmpty() ? QStringLiteral("n/a") : email));
}

void TformAlerts::UpdateMessageLabel(const TAlert& aAlert) {
    const IEmailMessageWithAccountsPtr message = aAlert.AutoReplyMessage();
    // The label shows the auto-reply message's subject, or kNoMessage when the alert has none;
    // UpdateTimerStates compares the text against kNoMessage.
    lblCurrentAutoReplyMessage->setText(message ? message->GetSubject() : kNoMessage);
}

void TformAlerts::UpdateControlStates() {
    // Everything hangs on "on": the enable box must be both enabled (a row is selected) and
    // checked. The send-time choices and message length also need email or SMS ticked; for
    // example, enabled with only SMS ticked enables those and the include-results box but leaves
    // thumbnails greyed.
    const bool on = cbEnabled->isEnabled() && cbEnabled->isChecked();
    const bool email = cbSendToEmail->isChecked();
    const bool sms = cbSendToSMS->isChecked();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{gbNotification, cbSendToEmail, cbSendToSMS, rbCheckInterval,
                                         rbCheckAtTime, cbEnableAutoReply, gbAutoReply}) {
        widget->setEnabled(on);
    }
    lblChangeEmail->setEnabled(on);
    // The link colour depends on the enabled state set just above, so it is repainted here.
    PaintChangeLink(lblChangeEmail->underMouse());
    cbImageThumbsInEmail->setEnabled(on && email);
    cbIncludeResults->setEnabled(on && sms);
    // Each interval or time editor follows its own radio button, so the unchosen one stays greyed.
    seInterval->setEnabled(on && rbCheckInterval->isChecked());
    dtpCheckAtTime->setEnabled(on && rbCheckAtTime->isChecked());
    const bool howOften = on && (email || sms);
    for (QWidget* widget : std::initializer_list<QWidget*>{rbInstantly, rbAtSpecificTime,
                                                           rbWhenSearchCompletes, rgMessageLength}) {
        widget->setEnabled(howOften);
    }
    dtpWhenToSend->setEnabled(on && rbAtSpecificTime->isChecked());
    btnSetAutoReply->setEnabled(on && cbEnableAutoReply->isChecked());
}

void TformAlerts::UpdateTimerStates() {
    // The change-email button and its menu action need a live selected search. The message label
    // turns red when the auto-reply button is enabled but the label still reads kNoMessage.
    const bool selected = SelectedSearch() != nullptr;
    btnChangeEmail->setEnabled(selected);
    pmChangeEmail->menuAction()->setEnabled(selected);
    const bool wanted = btnSetAutoReply->isEnabled() && lblCurrentAutoReplyMessage->text() == kNoMessage;
    lblCurrentAutoReplyMessage->setStyleSheet(wanted ? QStringLiteral("color: red;") : QString());
}

bool TformAlerts::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Only lblChangeEmail is handled: enter and leave repaint the link, and a left-button release
    // while enabled opens the change dialog and is consumed by returning true; every other event
    // goes to QDialog's filter.
    if (aWatched == lblChangeEmail) {
        switch (aEvent->type()) {
        case QEvent::Enter:
            PaintChangeLink(true);
            break;
        case QEvent::Leave:
            PaintChangeLink(false);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton &&
                lblChangeEmail->isEnabled()) {
                lblChangeEmailClick();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformAlerts::PaintChangeLink(bool aHover) {
    // Red under the mouse, blue otherwise; greyed with the rest of the editor.
    const QString colour = !lblChangeEmail->isEnabled() ? QStringLiteral("gray")
                           : aHover                     ? QStringLiteral("red")
                                                        : QStringLiteral("blue");
    lblChangeEmail->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(colour));
}

void TformAlerts::lblChangeEmailClick() {
    const auto search = SelectedSearch();
    if (!search) {
        return;
    }
    TAlert& alert = AlertOf(*search);
    // Cancelling, or entering only spaces, keeps the old address; the new one is trimmed before it
    // is stored and shown.
    bool ok = false;
    const QString email =
        QInputDialog::getText(this, QStringLiteral("Change email for this search"),
                              QStringLiteral("Enter new email"), QLineEdit::Normal, alert.Email(), &ok)
            .trimmed();
    if (ok && !email.isEmpty()) {
        alert.SetEmail(email);
        UpdateEmailCaption(alert);
    }
}

void TformAlerts::btnSetAutoReplyClick() {
    const auto search = SelectedSearch();
    if (!search) {
        return;
    }
    TAlert& alert = AlertOf(*search);
    IEmailMessageWithAccountsPtr message;
    // Composer gets the search, 0 and the current message and fills message; the alert's message
    // is replaced only when Execute returns true with a non-null message.
    if (Composer().Execute(search, 0, message, alert.AutoReplyMessage()) && message) {
        alert.SetAutoReplyMessage(message);
        UpdateMessageLabel(alert);
    }
    // Runs at once so the red warning does not wait for the next timer tick.
    UpdateTimerStates();
}

TformSendMail& TformAlerts::Composer() {
    // The environment's composer is used when set; otherwise one composer is created on first use,
    // parented to this window, and reused afterwards.
    if (fEnv.Composer) {
        return fEnv.Composer();
    }
    if (fOwnComposer == nullptr) {
        fOwnComposer = new TformSendMail(fSession, this);
    }
    return *fOwnComposer;
}

void TformAlerts::actSetAllEnabled(bool aEnabled) {
    // fSearches and the list have the same length here, so item(row) exists. Each row's icon is
    // repainted, including rows whose search is gone (grey); ShowSelected then reloads the panel,
    // its setChecked writing nothing because fFilling is set.
    for (int row = 0; row < static_cast<int>(fSearches.size()); ++row) {
        if (const auto search = fSearches[static_cast<std::size_t>(row)].lock()) {
            AlertOf(*search).SetEnabled(aEnabled);
        }
        UpdateRowIcon(*lvAlerts->item(row));
    }
    ShowSelected();
}

void TformAlerts::actUseMakerEmailExecute() {
    if (const auto search = SelectedSearch()) {
        TAlert& alert = AlertOf(*search);
        // Clearing the SMTP account switches the alert back to the maker's account.
        alert.SetSmtpEmailAccount(nullptr);
        UpdateEmailMenuTicks(alert);
    }
}

void TformAlerts::actUseOwnEmailExecute() {
    const auto search = SelectedSearch();
    if (!search) {
        return;
    }
    TAlert& alert = AlertOf(*search);
    // The alert's own account is edited when it has one; otherwise a new account is made from the
    // session's messaging services. It is attached only when the editor returns true, and the
    // ticks are refreshed either way.
    IEmailAccountPtr account = alert.SmtpEmailAccount();
    if (!account) {
        account = std::make_shared<TEmailAccount>(fSession.MessagingServices());
    }
    TformEmailAccount editor(this, account, AccountEditorEnv(fSession));
    if (editor.Execute()) {
        alert.SetSmtpEmailAccount(account);
    }
    UpdateEmailMenuTicks(alert);
}

void TformAlerts::actGlobalSettingsExecute() {
    // The settings are not opened from inside this modal window: the request is flagged and
    // Execute opens them after exec returns.
    fOpenSettingsAfterClose = true;
    close();
}

void ExecuteNotificationSettingsDialog(TSession& aSession, QWidget* aParent) {
    // Wraps the notification settings page in an OK/Cancel dialog on the stack, which owns the
    // page and buttons. The page loads with Init before the dialog runs; only OK saves the page
    // and then the session settings, so Cancel drops every change.
    QDialog dialog(aParent);
    dialog.setObjectName(QStringLiteral("formNotificationSettingsDialog"));
    dialog.setWindowTitle(TformNotificationSettings::kCaption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new TformNotificationSettings(aSession, &dialog);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    page->Init();
    if (dialog.exec() == QDialog::Accepted) {
        page->Save();
        aSession.Settings().SaveSettings();
    }
}
