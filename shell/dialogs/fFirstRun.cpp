/*
 * Asks on first run for two view preferences, each a pair of radio buttons under small drawn
 * previews, and saves the choice to the settings. NewChoice builds one picture-and-button column:
 * it tags the picture with its button and installs the dialog as the picture's event filter.
 * eventFilter then checks that button when the picture is pressed. Execute preselects the buttons
 * from its arguments, runs the dialog modally, then writes both choices to the settings and saves
 * them.
 */
#include "fFirstRun.h"

#include "uSettings.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// A small drawing of the main window in one orientation and results appearance.
QPixmap ChoicePicture(bool aLandscape, bool aThumbs) {
    QPixmap picture(150, 110);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.setBrush(QColor(0xd7, 0xe6, 0xfb));
    painter.drawRect(0, 0, 149, 14); // the ribbon
    painter.setBrush(QColor(0xee, 0xee, 0xee));
    painter.drawRect(0, 14, 35, 95); // the criteria pane
    // Landscape puts results and preview side by side, 56 pixels wide each; portrait stacks them,
    // 47 pixels tall each, to the right of the 35-wide criteria pane.
    const QRect results = aLandscape ? QRect(36, 14, 56, 95) : QRect(36, 14, 113, 47);
    const QRect preview = aLandscape ? QRect(93, 14, 56, 95) : QRect(36, 62, 113, 47);
    painter.setBrush(Qt::white);
    painter.drawRect(results);
    painter.setBrush(QColor(0xf6, 0xf6, 0xe0));
    painter.drawRect(preview);
    painter.setBrush(QColor(0x9e, 0xbe, 0xe8));
    if (aThumbs) {
        // 12-pixel squares on a 16-pixel pitch, drawn while a whole square fits: in a landscape
        // results rectangle ending at x 91, columns start at 40, 56 and 72 only, since 88 + 12 =
        // 100 is not below 91.
        for (int y = results.top() + 4; y + 12 < results.bottom(); y += 16) {
            for (int x = results.left() + 4; x + 12 < results.right(); x += 16) {
                painter.drawRect(x, y, 12, 12);
            }
        }
    } else {
        // The list style draws 3-pixel bars every 7 pixels, inset 4 pixels on each side.
        for (int y = results.top() + 4; y + 4 < results.bottom(); y += 7) {
            painter.drawRect(results.left() + 4, y, results.width() - 8, 3);
        }
    }
    return picture;
}
} // namespace

TformFirstRun::TformFirstRun(TSettings& aSettings, QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , fSettings(aSettings) {
    setObjectName(QStringLiteral("formFirstRun"));
    setWindowTitle(QStringLiteral("Running for the first time?"));
    setModal(true);
    // Auto-fill makes the dialog paint the white window colour set just below.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(500, 502);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Please choose your view preferences"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* later = new QLabel(QStringLiteral("(you can change that later)"), this);
    QFont italic = later->font();
    italic.setItalic(true);
    later->setFont(italic);
    later->setAlignment(Qt::AlignCenter);
    layout->addWidget(later);

    auto* orientation = new QGroupBox(QStringLiteral("Screen orientation"), this);
    orientation->setObjectName(QStringLiteral("gbOrientation"));
    auto* orientationRow = new QHBoxLayout(orientation);
    orientationRow->addWidget(NewChoice(rbPortrait, QStringLiteral("rbPortrait"), QStringLiteral("Portrait"),
                                        false, false, orientation));
    orientationRow->addWidget(NewChoice(rbLandscape, QStringLiteral("rbLandscape"),
                                        QStringLiteral("Landscape"), true, false, orientation));
    // Each button sits in its own parent widget, so auto-exclusivity alone would not pair them;
    // the group makes the two exclusive.
    auto* orientationGroup = new QButtonGroup(orientation);
    orientationGroup->addButton(rbPortrait);
    orientationGroup->addButton(rbLandscape);
    layout->addWidget(orientation);

    auto* appearance = new QGroupBox(QStringLiteral("Results appearance"), this);
    appearance->setObjectName(QStringLiteral("gbAppearance"));
    auto* appearanceRow = new QHBoxLayout(appearance);
    appearanceRow->addWidget(NewChoice(rbResultsAsList, QStringLiteral("rbResultsAsList"),
                                       QStringLiteral("As list"), false, false, appearance));
    appearanceRow->addWidget(NewChoice(rbResultsAsThumbs, QStringLiteral("rbResultsAsThumbs"),
                                       QStringLiteral("As thumbnails"), false, true, appearance));
    auto* appearanceGroup = new QButtonGroup(appearance);
    appearanceGroup->addButton(rbResultsAsList);
    appearanceGroup->addButton(rbResultsAsThumbs);
    layout->addWidget(appearance);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnOk);
    buttons->addStretch();
    layout->addLayout(buttons);
}

QWidget* TformFirstRun::NewChoice(QRadioButton*& aButton, const QString& aName, const QString& aCaption,
                                  bool aLandscape, bool aThumbs, QWidget* aParent) {
    auto* choice = new QWidget(aParent);
    auto* column = new QVBoxLayout(choice);
    auto* picture = new QLabel(choice);
    // The picture is named after the button without its two-letter prefix: "rbPortrait" gives
    // "imgPortrait".
    picture->setObjectName(QStringLiteral("img") + aName.mid(2));
    picture->setPixmap(ChoicePicture(aLandscape, aThumbs));
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
    column->addWidget(picture);
    aButton = new QRadioButton(aCaption, choice);
    aButton->setObjectName(aName);
    column->addWidget(aButton, 0, Qt::AlignHCenter);
    // A click on the picture checks the button under it.
    picture->setProperty("qvChoice", QVariant::fromValue(static_cast<QObject*>(aButton)));
    // The dialog filters the picture's events, and eventFilter finds the button through the stored
    // property.
    picture->installEventFilter(this);
    return choice;
}

bool TformFirstRun::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aEvent->type() == QEvent::MouseButtonPress) {
        // An object without the property yields a null QObject and fails the cast, so its press
        // goes on to QDialog.
        if (auto* button = qobject_cast<QRadioButton*>(aWatched->property("qvChoice").value<QObject*>())) {
            button->setChecked(true);
            // Returning true consumes the press, so the label does nothing else with it.
            return true;
        }
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformFirstRun::Execute(bool aOrientationLandscape, bool aResultsAsThumbs) {
    (aOrientationLandscape ? rbLandscape : rbPortrait)->setChecked(true);
    (aResultsAsThumbs ? rbResultsAsThumbs : rbResultsAsList)->setChecked(true);
    exec();
    // Whatever way it closed.
    fSettings.SetOrentationLandscape(rbLandscape->isChecked());
    fSettings.SetResultsAsThumbnails(rbResultsAsThumbs->isChecked());
    // Both values are set before a single save.
    fSettings.SaveSettings();
}
