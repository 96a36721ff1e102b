/*
 * Builds a non-modal window that lists log events beside a details panel, and fills that list from
 * the logger. Execute works under the logger's lock: when the window is hidden it rebuilds every
 * row in reverse order, and when it is visible it inserts one new event at the top. NewRow turns
 * an event into a row that carries its level, timestamp and full message as item data. ShowDetails
 * reads that data back from the current, selected row and flips a two-page stack between a hint
 * label and the details grid.
 */
#include "fApplicationEvents.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Item data roles for the copies each row keeps; they start above Qt::UserRole so they cannot
// clash with Qt's own roles.
enum TRole : int { roleLevel = Qt::UserRole + 1, roleTimestamp, roleMessage };

// aEventToSelect is a separate value, so the logger's matching event is found by comparing level,
// timestamp and message.
bool SameEvent(const TLogEvent& a, const TLogEvent& b) {
    return a.LogLevel() == b.LogLevel() && a.TimeStamp() == b.TimeStamp() && a.LogMessage() == b.LogMessage();
}
} // namespace

TformApplicationEvents::TformApplicationEvents(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formApplicationEvents"));
    setWindowTitle(QStringLiteral("Application events"));
    resize(537, 365);
    auto* layout = new QVBoxLayout(this);
    cbStopShowing = new QCheckBox(QStringLiteral("Don't show until the next time the program starts"), this);
    cbStopShowing->setObjectName(QStringLiteral("cbStopShowing"));
    layout->addWidget(cbStopShowing);

    auto* row = new QHBoxLayout;
    auto* events = new QGroupBox(QStringLiteral("Events"), this);
    events->setObjectName(QStringLiteral("gbEvents"));
    auto* eventsLayout = new QVBoxLayout(events);
    lvEvents = new QListWidget(events);
    lvEvents->setObjectName(QStringLiteral("lvEvents"));
    lvEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    lvEvents->setToolTip(QStringLiteral("Caption"));
    eventsLayout->addWidget(lvEvents);
    row->addWidget(events, 1);

    auto* details = new QGroupBox(QStringLiteral("Details"), this);
    details->setObjectName(QStringLiteral("gbDetails"));
    auto* detailsLayout = new QVBoxLayout(details);
    fDetailsStack = new QStackedWidget(details);
    auto* empty = new QLabel(QStringLiteral("select an event to view its details"), fDetailsStack);
    empty->setObjectName(QStringLiteral("lblSelectEvent"));
    empty->setAlignment(Qt::AlignCenter);
    fDetailsStack->addWidget(empty);
    pnlDetails = new QWidget(fDetailsStack);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    auto* grid = new QGridLayout(pnlDetails);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Timestamp:  "), pnlDetails), 0, 0);
    lblTimestamp = new QLabel(pnlDetails);
    lblTimestamp->setObjectName(QStringLiteral("lblTimestamp"));
    grid->addWidget(lblTimestamp, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Event type: "), pnlDetails), 1, 0);
    lblEventType = new QLabel(pnlDetails);
    lblEventType->setObjectName(QStringLiteral("lblEventType"));
    grid->addWidget(lblEventType, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* message = new QGroupBox(QStringLiteral("Message"), pnlDetails);
    auto* messageLayout = new QVBoxLayout(message);
    memoMessage = new QPlainTextEdit(message);
    memoMessage->setObjectName(QStringLiteral("memoMessage"));
    memoMessage->setReadOnly(true);
    messageLayout->addWidget(memoMessage);
    grid->addWidget(message, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    fDetailsStack->addWidget(pnlDetails);
    detailsLayout->addWidget(fDetailsStack);
    row->addWidget(details, 1);
    layout->addLayout(row, 1);

    // Both signals refresh the details: the current item can stay the same while its selection is
    // cleared, and ShowDetails checks both.
    connect(lvEvents, &QListWidget::currentItemChanged, this, [this] { ShowDetails(); });
    connect(lvEvents, &QListWidget::itemSelectionChanged, this, [this] { ShowDetails(); });
}

QListWidgetItem* TformApplicationEvents::NewRow(const TLogEvent& aEvent) const {
    // The caption is only the message's first line; "Disk full\nretrying" shows as "Disk full",
    // while the full text goes into roleMessage.
    auto* item = new QListWidgetItem(aEvent.LogMessage().section(QLatin1Char('\n'), 0, 0));
    // Information is the default icon, so any level other than warning, error or debug gets it.
    QStyle::StandardPixmap picture = QStyle::SP_MessageBoxInformation;
    if (aEvent.LogLevel() == llWarning) {
        picture = QStyle::SP_MessageBoxWarning;
    } else if (aEvent.LogLevel() == llError) {
        picture = QStyle::SP_MessageBoxCritical;
    } else if (aEvent.LogLevel() == llDebug) {
        picture = QStyle::SP_FileDialogInfoView;
    }
    item->setIcon(style()->standardIcon(picture));
    item->setData(roleLevel, static_cast<int>(aEvent.LogLevel()));
    item->setData(roleTimestamp, aEvent.TimeStamp());
    item->setData(roleMessage, aEvent.LogMessage());
    return item;
}

void TformApplicationEvents::Execute(const std::optional<TLogEvent>& aEventToSelect) {
    if (aEventToSelect && cbStopShowing->isChecked()) {
        return;
    }
    // Page 0 is the hint label; ShowDetails below switches to page 1 only if a selected row ends
    // up current.
    fDetailsStack->setCurrentIndex(0);
    QListWidgetItem* select = nullptr;
    {
        TLogger& logger = Logger();
        // The logger's events are read under its critical section, which is released at the end of
        // this block, before the window is shown.
        const TVLock lock(logger.GetCriticalSection());
        if (isVisible()) {
            // An open window keeps the row that was current, so select points at that row rather
            // than at the inserted event.
            select = lvEvents->currentItem();
            if (aEventToSelect) {
                // Inserting above keeps the current row selected.
                lvEvents->insertItem(0, NewRow(*aEventToSelect));
            }
        } else {
            lvEvents->clear();
            const auto& events = logger.LogEvents();
            // Iterating in reverse puts the logger's last event in row 0.
            for (auto it = events.rbegin(); it != events.rend(); ++it) {
                QListWidgetItem* item = NewRow(**it);
                lvEvents->addItem(item);
                // Only the first match is taken, so of two identical events the one nearer the top
                // is selected.
                if (select == nullptr && aEventToSelect && SameEvent(**it, *aEventToSelect)) {
                    select = item;
                }
            }
        }
    }
    // select stays null when nothing matched or nothing was current; no row is then made current
    // and the hint page stays.
    if (select != nullptr) {
        lvEvents->setCurrentItem(select);
        lvEvents->scrollToItem(select);
    }
    ShowDetails();
    show();
    raise();
    // The keys go to it, so that Escape closes it.
    activateWindow();
}

void TformApplicationEvents::ShowDetails() {
    const QListWidgetItem* item = lvEvents->currentItem();
    // A current row that is not selected also falls back to the hint page.
    if (item == nullptr || !item->isSelected()) {
        fDetailsStack->setCurrentIndex(0);
        return;
    }
    // The timestamp is formatted in the system locale's short format from the copy stored in the
    // row.
    lblTimestamp->setText(
        QLocale::system().toString(item->data(roleTimestamp).toDateTime(), QLocale::ShortFormat));
    // The level is stored in the row as an int and cast back to TLogLevel to get its name.
    lblEventType->setText(LogLevelToStr(static_cast<TLogLevel>(item->data(roleLevel).toInt())));
    memoMessage->setPlainText(item->data(roleMessage).toString());
    fDetailsStack->setCurrentIndex(1);
}
