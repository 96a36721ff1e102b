/*
 * Builds two modal dialogs for exporting results. TformPostsToExport asks whether all posts or
 * only the selected ones go out, and hands the choice back through Execute's in-out flag.
 * TformExport holds the column check boxes, the one-character separator and the "only new" box;
 * Execute prepares it for each run, Options reads the widgets into a TExportOptions, the separator
 * box keeps a warning note up to date as the user types, and the Export button asks for
 * confirmation before accepting when slow columns are chosen.
 */
#include "fExport.h"

#include "uSearch.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Every box gets an object name, so it can be found by that name.
QCheckBox* NewBox(QWidget* aParent, const QString& aName, const QString& aCaption, bool aChecked) {
    auto* box = new QCheckBox(aCaption, aParent);
    box->setObjectName(aName);
    box->setChecked(aChecked);
    return box;
}

} // namespace

// ---- What to export?

TformPostsToExport::TformPostsToExport(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formPostsToExport"));
    setWindowTitle(QStringLiteral("What to export?"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("What to export?"), this);
    auto* groupLayout = new QVBoxLayout(group);
    rbAllPosts = new QRadioButton(QStringLiteral("All the posts"), group);
    rbAllPosts->setObjectName(QStringLiteral("rbAllPosts"));
    rbSelectedPosts = new QRadioButton(QStringLiteral("Only selected posts"), group);
    rbSelectedPosts->setObjectName(QStringLiteral("rbSelectedPosts"));
    groupLayout->addWidget(rbAllPosts);
    groupLayout->addWidget(rbSelectedPosts);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("btnOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Wide enough for a title bar to show the whole question beside its buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
}

// The flag is read to preselect a button and is written only on OK; on cancel it keeps its value
// and false comes back.
bool TformPostsToExport::Execute(bool& aExportOnlySelection) {
    (aExportOnlySelection ? rbSelectedPosts : rbAllPosts)->setChecked(true);
    if (exec() != QDialog::Accepted) {
        return false;
    }
    aExportOnlySelection = rbSelectedPosts->isChecked();
    return true;
}

// ---- The options window

TformExport::TformExport(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formExport"));
    setWindowTitle(QStringLiteral("Export"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Columns included into the exported file"), this);
    group->setObjectName(QStringLiteral("gbColumns"));
    auto* grid = new QGridLayout(group);
    cbDate = NewBox(group, QStringLiteral("cbDate"), QStringLiteral("Date"), true);
    cbCaption = NewBox(group, QStringLiteral("cbCaption"), QStringLiteral("Caption"), true);
    cbPrice = NewBox(group, QStringLiteral("cbPrice"), QStringLiteral("Price"), true);
    cbDescription = NewBox(group, QStringLiteral("cbDescription"), QStringLiteral("Description *"), false);
    cbLocation = NewBox(group, QStringLiteral("cbLocation"), QStringLiteral("Location"), true);
    cbCategory = NewBox(group, QStringLiteral("cbCategory"), QStringLiteral("Category"), true);
    cbAdURL = NewBox(group, QStringLiteral("cbAdURL"), QStringLiteral("Ad URL"), true);
    cbImageURL = NewBox(group, QStringLiteral("cbImageURL"), QStringLiteral("Image URLs *"), false);
    cbContact = NewBox(group, QStringLiteral("cbContact"), QStringLiteral("Email address *"), false);
    cbContactPersonal = NewBox(group, QStringLiteral("cbContactPersonal"), QStringLiteral("personal"), false);
    cbContactCraigslist = NewBox(group, QStringLiteral("cbContactCraigslist"),
                                 QStringLiteral("@") + kCraigslistRelayMailDomain, false);
    cbLongitude = NewBox(group, QStringLiteral("cbLongitude"), QStringLiteral("Longitude"), false);
    cbLatitude = NewBox(group, QStringLiteral("cbLatitude"), QStringLiteral("Latitude"), false);
    cbFavoriteNote =
        NewBox(group, QStringLiteral("cbFavoriteNote"), QStringLiteral("Note (for favorites)"), false);
    cbMileage = NewBox(group, QStringLiteral("cbMileage"), QStringLiteral("Odometer *"), false);
    cbColor = NewBox(group, QStringLiteral("cbColor"), QStringLiteral("Color"), true);
    cbZip = NewBox(group, QStringLiteral("cbZip"), QStringLiteral("ZIP code *"), false);
    cbSeller = NewBox(group, QStringLiteral("cbSeller"), QStringLiteral("Contact name *"), false);
    cbStockNumber = NewBox(group, QStringLiteral("cbStockNumber"), QStringLiteral("Stock #"), true);
    cbPhoneNumber = NewBox(group, QStringLiteral("cbPhoneNumber"), QStringLiteral("Phone number *"), false);
    // The two sub-boxes start disabled because "Email address" starts unticked; only the click
    // handler below enables them.
    cbContactPersonal->setEnabled(false);
    cbContactCraigslist->setEnabled(false);

    const QList<QCheckBox*> left = {cbDate,     cbCaption, cbPrice,    cbDescription, cbLocation,
                                    cbCategory, cbAdURL,   cbImageURL, cbContact};
    const QList<QCheckBox*> right = {cbLongitude, cbLatitude, cbFavoriteNote, cbMileage,    cbColor,
                                     cbZip,       cbSeller,   cbStockNumber,  cbPhoneNumber};
    // Both lists hold nine boxes and the loop uses the left size for both, so they must keep equal
    // lengths. Left boxes span columns 0 and 1 and right boxes sit in column 2.
    for (int i = 0; i < left.size(); ++i) {
        grid->addWidget(left[i], i, 0, 1, 2);
        grid->addWidget(right[i], i, 2);
    }
    auto* subBoxes = new QHBoxLayout();
    subBoxes->setContentsMargins(20, 0, 0, 0);
    subBoxes->addWidget(cbContactPersonal);
    subBoxes->addWidget(cbContactCraigslist);
    subBoxes->addStretch(1);
    // With nine rows above, the sub-boxes land in row 9 and the two note lines in rows 10 and 11,
    // spanning all three columns.
    grid->addLayout(subBoxes, left.size(), 0, 1, 3);
    auto* note1 = new QLabel(QStringLiteral("* - these fields may require additional"), group);
    auto* note2 = new QLabel(QStringLiteral("requests which will slow down the export."), group);
    grid->addWidget(note1, left.size() + 1, 0, 1, 3);
    grid->addWidget(note2, left.size() + 2, 0, 1, 3);
    layout->addWidget(group);

    auto* separatorRow = new QHBoxLayout();
    separatorRow->addWidget(new QLabel(QStringLiteral("Symbol used for column separator"), this));
    edtSeparatorSymbol = new QLineEdit(this);
    edtSeparatorSymbol->setObjectName(QStringLiteral("edtSeparatorSymbol"));
    // One character at most: the separator is a single symbol, and an empty box is possible.
    edtSeparatorSymbol->setMaxLength(1);
    edtSeparatorSymbol->setMaximumWidth(40);
    separatorRow->addWidget(edtSeparatorSymbol);
    separatorRow->addStretch(1);
    layout->addLayout(separatorRow);
    // Right under the box and wrapped to the window's width, so the window keeps its width while
    // the user types.
    lblSeparatorNote = new QLabel(this);
    lblSeparatorNote->setObjectName(QStringLiteral("lblSeparatorNote"));
    lblSeparatorNote->setWordWrap(true);
    lblSeparatorNote->hide();
    layout->addWidget(lblSeparatorNote);
    cbExportOnlyNew =
        NewBox(this, QStringLiteral("cbExportOnlyNew"), QStringLiteral("Export only new results"), false);
    layout->addWidget(cbExportOnlyNew);
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefault(true);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnExport);
    layout->addLayout(buttonRow);

    connect(btnExport, &QPushButton::clicked, this, &TformExport::btnExportClick);
    connect(edtSeparatorSymbol, &QLineEdit::textChanged, this, &TformExport::ShowSeparatorNote);
    // QCheckBox::clicked comes only from the user, not from setChecked, so ticking Email ticks and
    // enables both sub-boxes and unticking clears and disables them.
    connect(cbContact, &QCheckBox::clicked, this, [this](bool aChecked) {
        for (QCheckBox* box : {cbContactPersonal, cbContactCraigslist}) {
            box->setEnabled(aChecked);
            box->setChecked(aChecked);
        }
    });
    // Unticking the last sub-box unticks Email and disables both; setChecked here emits no
    // clicked, so the Email handler does not run again.
    const auto subBoxClicked = [this] {
        if (!cbContactPersonal->isChecked() && !cbContactCraigslist->isChecked()) {
            cbContact->setChecked(false);
            cbContactPersonal->setEnabled(false);
            cbContactCraigslist->setEnabled(false);
        }
    };
    connect(cbContactPersonal, &QCheckBox::clicked, this, subBoxClicked);
    connect(cbContactCraigslist, &QCheckBox::clicked, this, subBoxClicked);
}

// Example: a blank typed while the separator used is ";" gives: A blank cannot separate the
// columns: ";" is used.
QString TformExport::SeparatorNote(QChar aTyped, QChar aUsed) {
    QString typed;
    switch (aTyped.unicode()) {
    case ' ':
        typed = QStringLiteral("A blank");
        break;
    case '\'':
        typed = QStringLiteral("An apostrophe");
        break;
    case '"':
        typed = QStringLiteral("A double quote");
        break;
    default:
        typed = QStringLiteral("This character");
        break;
    }
    return typed + QStringLiteral(" cannot separate the columns: \"") + aUsed + QStringLiteral("\" is used.");
}

// The typed character is checked against the locale from Options; a refused one sets the note's
// text to name it and the separator the options give instead.
void TformExport::ShowSeparatorNote() {
    const TExportOptions options = Options();
    const bool refused =
        !options.Separator.isEmpty() && !ExportSeparatorAllowed(options.Separator.at(0), options.Locale);
    if (refused) {
        lblSeparatorNote->setText(SeparatorNote(options.Separator.at(0), ExportSeparator(options)));
    }
    // The text is already up to date; the window is resized only when the note's visibility
    // actually changes.
    if (lblSeparatorNote->isVisibleTo(this) == refused) {
        return;
    }
    lblSeparatorNote->setVisible(refused);
    // Hiding the note shrinks the window to the height the layout needs at its present width,
    // using height-for-width when the wrapped label reports it; showing it leaves the growth to
    // the layout.
    if (!refused) {
        // The window gives back the room of the note, at the width it has.
        layout()->activate();
        resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                      : layout()->totalSizeHint().height());
    }
}

bool TformExport::Execute(bool aShowingFavorites) {
    // Outside the favorites the note column is hidden and unticked, so Options never reports it
    // there.
    cbFavoriteNote->setVisible(aShowingFavorites);
    if (!aShowingFavorites) {
        cbFavoriteNote->setChecked(false);
    }
    // Every run starts from the system's list separator; the change of text also refreshes the
    // note through textChanged.
    edtSeparatorSymbol->setText(SystemListSeparator());
    return exec() == QDialog::Accepted;
}

// A plain reading of the widgets with no checks, so it can be called at any moment, as
// ShowSeparatorNote does while the user types.
TExportOptions TformExport::Options() const {
    TExportOptions options;
    options.Date = cbDate->isChecked();
    options.Caption = cbCaption->isChecked();
    options.Price = cbPrice->isChecked();
    options.Location = cbLocation->isChecked();
    options.Latitude = cbLatitude->isChecked();
    options.Longitude = cbLongitude->isChecked();
    options.Category = cbCategory->isChecked();
    options.Description = cbDescription->isChecked();
    options.Contact = cbContact->isChecked();
    options.ContactPersonal = cbContactPersonal->isChecked();
    options.ContactCraigslist = cbContactCraigslist->isChecked();
    options.PhoneNumber = cbPhoneNumber->isChecked();
    options.AdURL = cbAdURL->isChecked();
    options.ImageURL = cbImageURL->isChecked();
    options.FavoriteNote = cbFavoriteNote->isChecked();
    options.Mileage = cbMileage->isChecked();
    options.Color = cbColor->isChecked();
    options.Seller = cbSeller->isChecked();
    options.Zip = cbZip->isChecked();
    options.StockNumber = cbStockNumber->isChecked();
    options.Separator = edtSeparatorSymbol->text();
    options.OnlyNew = cbExportOnlyNew->isChecked();
    return options;
}

void TformExport::btnExportClick() {
    // The question is asked only when the options report a slow column; a "no" keeps the dialog
    // open with its settings.
    if (Options().AnySlowColumn() && !UiHooks().Confirm(kSlowQuestion)) {
        return;
    }
    accept();
}
