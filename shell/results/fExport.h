// The two questions before an export: which posts ("What to export?") and the options window
// (columns, separator, only new results).
#pragma once

#include "uResultsExport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TformPostsToExport : public QDialog {
    Q_OBJECT
public:
    explicit TformPostsToExport(QWidget* aParent = nullptr);
    // aExportOnlySelection comes in as the preset and goes out as the choice; true on OK.
    bool Execute(bool& aExportOnlySelection);

    QRadioButton* rbAllPosts = nullptr;
    QRadioButton* rbSelectedPosts = nullptr;
};

class TformExport : public QDialog {
    Q_OBJECT
public:
    static inline const QString kSlowQuestion = QStringLiteral(
        "Including information about the contact, phone number, image URL, post description, ZIP, odometer "
        "or contact name in the exported file may slow down the export operation. Do you want to continue?");

    // What the note beside the separator box says when aTyped cannot separate the columns and
    // aUsed takes its place.
    static QString SeparatorNote(QChar aTyped, QChar aUsed);

    explicit TformExport(QWidget* aParent = nullptr);
    // Modal; the note column is offered only while favourites are shown. True on "Export".
    bool Execute(bool aShowingFavorites);
    // The options as the window shows them (the separator as typed, the user's locale).
    TExportOptions Options() const;
    // "Export": asks first when a slow column is ticked.
    void btnExportClick();

    QCheckBox* cbDate = nullptr;
    QCheckBox* cbCaption = nullptr;
    QCheckBox* cbPrice = nullptr;
    QCheckBox* cbDescription = nullptr;
    QCheckBox* cbLocation = nullptr;
    QCheckBox* cbCategory = nullptr;
    QCheckBox* cbAdURL = nullptr;
    QCheckBox* cbImageURL = nullptr;
    QCheckBox* cbContact = nullptr;
    QCheckBox* cbContactPersonal = nullptr;
    QCheckBox* cbContactCraigslist = nullptr;
    QCheckBox* cbLongitude = nullptr;
    QCheckBox* cbLatitude = nullptr;
    QCheckBox* cbFavoriteNote = nullptr;
    QCheckBox* cbMileage = nullptr;
    QCheckBox* cbColor = nullptr;
    QCheckBox* cbZip = nullptr;
    QCheckBox* cbSeller = nullptr;
    QCheckBox* cbStockNumber = nullptr;
    QCheckBox* cbPhoneNumber = nullptr;
    QLineEdit* edtSeparatorSymbol = nullptr;
    // Under the separator box, shown while it holds a character the export does not take.
    QLabel* lblSeparatorNote = nullptr;
    QCheckBox* cbExportOnlyNew = nullptr;
    QPushButton* btnExport = nullptr;

private:
    void ShowSeparatorNote();
};
