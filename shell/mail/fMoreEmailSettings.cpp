/*
 * Builds the modal window for account rotation, the pause after each send, the reply-to address
 * and a hidden stop-when-depleted check box. Execute calls Fill to copy TSettings into the
 * widgets, runs the modal loop and, only on OK, calls WriteSettings, which copies the widgets back
 * and saves at once. HelpButton makes the two "?" buttons that show their help text as a wrapped
 * tool tip next to the button.
 */
#include "fMoreEmailSettings.h"

#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kRotationHelp = QStringLiteral(
    "The account rotation strategies are: \r\n  - \"Sequential\" - this strategy will first deplete the "
    "usage limit "
    "from the first account, then from the second and so on until the first account has usage limit once "
    "again.\r\n\r\n  - \"Random\" - this strategy everytime will choose a random account among all the "
    "accounts "
    "that still have usage limit available.\r\n\r\n  - \"Least used\" - every time the account that has been "
    "used "
    "least times will be chosen.");
const QString kDelayHelp = QStringLiteral(
    "The program will wait this amount of seconds each time after sending a message.\r\n\r\nFor example if "
    "you "
    "set it to 60 seconds then the program will be sending messages as fast as once per minute.");

QPushButton* HelpButton(QWidget* aParent, const char* aName, const QString& aText) {
    auto* button = new QPushButton(QStringLiteral("?"), aParent);
    button->setObjectName(QString::fromLatin1(aName));
    button->setFixedWidth(28);
    // The text is copied into the handler; "\r\n" becomes "\n" before HTML escaping, so the quotes
    // in the help show as typed and pre-wrap keeps the line breaks.
    QObject::connect(button, &QPushButton::clicked, button, [button, aText] {
        // Balloon hints are at most 450 wide: the text is wrapped by the tool tip's rich text.
        QToolTip::showText(
            button->mapToGlobal(QPoint(button->width(), 0)),
            QStringLiteral("<div style=\"width: 450px; white-space: pre-wrap;\">") +
                QString(aText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toHtmlEscaped() +
                QStringLiteral("</div>"),
            button);
    });
    return button;
}

} // namespace

TformMoreEmailSettings::TformMoreEmailSettings(QWidget* aParent, TSettings& aSettings, QString aUserEmail)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , fSettings(aSettings)
    , fUserEmail(std::move(aUserEmail)) {
    setObjectName(QStringLiteral("formMoreEmailSettings"));
    setWindowTitle(QStringLiteral("More email accounts settings..."));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* rotation = new QHBoxLayout;
    rotation->addWidget(new QLabel(QStringLiteral("Rotate accounts "), this));
    cbRotateAccounts = new QComboBox(this);
    cbRotateAccounts->setObjectName(QStringLiteral("cbRotateAccounts"));
    // Fill and WriteSettings use the item index as the strategy value, so this order must follow
    // TRotateAccountsStrategy.
    cbRotateAccounts->addItems(
        {QStringLiteral("Sequentially"), QStringLiteral("Randomly"), QStringLiteral("Least used")});
    rotation->addWidget(cbRotateAccounts, 1);
    btnHelpRotation = HelpButton(this, "btnHelpRotation", kRotationHelp);
    rotation->addWidget(btnHelpRotation);
    layout->addLayout(rotation);

    auto* delayGroup = new QGroupBox(QStringLiteral("Send message delay"), this);
    delayGroup->setObjectName(QStringLiteral("gbSendDelay"));
    auto* delay = new QHBoxLayout(delayGroup);
    edtEmailSendDelay = new QLineEdit(delayGroup);
    edtEmailSendDelay->setObjectName(QStringLiteral("edtEmailSendDelay"));
    // Only 0 to 9 digits are accepted, so the largest entry, 999999999, still fits in an int;
    // empty text is allowed too.
    edtEmailSendDelay->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edtEmailSendDelay));
    edtEmailSendDelay->setMaximumWidth(80);
    delay->addWidget(edtEmailSendDelay);
    delay->addWidget(new QLabel(QStringLiteral("seconds (set to 0 to disable)"), delayGroup), 1);
    btnHelpDelay = HelpButton(delayGroup, "btnHelpDelay", kDelayHelp);
    delay->addWidget(btnHelpDelay);
    layout->addWidget(delayGroup);

    cbReplyTo = new QCheckBox(QStringLiteral("Set \"reply to\" to the following address"), this);
    cbReplyTo->setObjectName(QStringLiteral("cbReplyTo"));
    layout->addWidget(cbReplyTo);
    edtReplyTo = new QLineEdit(this);
    edtReplyTo->setObjectName(QStringLiteral("edtReplyTo"));
    layout->addWidget(edtReplyTo);
    cbStopSendingWhenNoAccounts = new QCheckBox(
        QStringLiteral("Stop sending emails when all accounts have reached their usage limits"), this);
    cbStopSendingWhenNoAccounts->setObjectName(QStringLiteral("cbStopSendingWhenNoAccounts"));
    // Hidden, yet still filled and written, so its stored value passes through unchanged.
    cbStopSendingWhenNoAccounts->hide();
    layout->addWidget(cbStopSendingWhenNoAccounts);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    // Keeps the address box enabled only while the check box is ticked.
    connect(cbReplyTo, &QCheckBox::toggled, edtReplyTo, &QWidget::setEnabled);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TformMoreEmailSettings::Fill() {
    cbRotateAccounts->setCurrentIndex(fSettings.RotateAccountsStrategy());
    cbStopSendingWhenNoAccounts->setChecked(fSettings.StopSendingEmailsWhenAllAccountsDepleted());
    edtEmailSendDelay->setText(QString::number(fSettings.SendEmailDelaySeconds()));
    const QString replyTo = fSettings.ReplyTo();
    // With no stored reply-to the box shows the user's address but stays unticked and disabled, so
    // WriteSettings stores an empty address again unless the user ticks it.
    edtReplyTo->setText(replyTo.isEmpty() ? fUserEmail : replyTo);
    cbReplyTo->setChecked(!replyTo.isEmpty());
    // Set directly because toggled fires only when the check state actually changes.
    edtReplyTo->setEnabled(!replyTo.isEmpty());
}

void TformMoreEmailSettings::WriteSettings() {
    fSettings.SetRotateAccountsStrategy(
        static_cast<TRotateAccountsStrategy>(std::max(0, cbRotateAccounts->currentIndex())));
    bool ok = false;
    const int delay = edtEmailSendDelay->text().toInt(&ok);
    // Empty or unparsable text stores 0, which the label calls disabled; e.g. "045" stores 45.
    fSettings.SetSendEmailDelaySeconds(ok ? delay : 0);
    // Unticked stores an empty address, whatever the box shows.
    fSettings.SetReplyTo(cbReplyTo->isChecked() ? edtReplyTo->text() : QString());
    fSettings.SetStopSendingEmailsWhenAllAccountsDepleted(cbStopSendingWhenNoAccounts->isChecked());
    fSettings.SaveSettings();
}

bool TformMoreEmailSettings::Execute() {
    Fill();
    // Cancel or closing leaves the settings untouched and returns false.
    if (exec() != QDialog::Accepted) {
        return false;
    }
    WriteSettings();
    return true;
}
