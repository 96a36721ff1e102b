/*
 * Builds the Font & Colors page and keeps the choices on the page itself: the sample label's font
 * and each panel's window colour hold the values until Save writes them to the colour settings. A
 * chosen font is previewed in the results at once through the environment's callbacks, and
 * RevertPreview or Save puts the stored font back on them. Colour choices only repaint the
 * results, while restoring defaults writes to the settings immediately and reloads the page.
 */
#include "fColorSettings.h"

#include "uSettings.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformColorSettings::TformColorSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent)
    , fEnv(aEnv) {
    setObjectName(QStringLiteral("formColorSettings"));
    auto* layout = new QVBoxLayout(this);

    auto* fontGroup = new QGroupBox(QStringLiteral("Results font"), this);
    auto* fontRow = new QHBoxLayout(fontGroup);
    lblFont = new QLabel(QStringLiteral("Lorem ipsum dolor sit amet"), fontGroup);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    btnChangeFont = new QPushButton(QStringLiteral("Change"), fontGroup);
    btnChangeFont->setObjectName(QStringLiteral("btnChangeFont"));
    fontRow->addWidget(lblFont, 1);
    fontRow->addWidget(btnChangeFont);
    layout->addWidget(fontGroup);

    auto* colors = new QGroupBox(QStringLiteral("Results colors"), this);
    auto* grid = new QGridLayout(colors);
    // One grid row: caption, a fixed 60 by 20 boxed panel whose filled background shows the
    // colour, and its Change button; the new widgets are handed back through the two references.
    const auto row = [&](int aRow, const QString& aCaption, const char* aPanel, const char* aButton,
                         QFrame*& aPanelOut, QPushButton*& aButtonOut) {
        grid->addWidget(new QLabel(aCaption, colors), aRow, 0);
        aPanelOut = new QFrame(colors);
        aPanelOut->setObjectName(QString::fromLatin1(aPanel));
        aPanelOut->setFrameShape(QFrame::Box);
        aPanelOut->setFixedSize(60, 20);
        // Without auto-fill the panel would not paint its Window colour, which is where
        // SetPanelColor and PanelColor keep the value.
        aPanelOut->setAutoFillBackground(true);
        grid->addWidget(aPanelOut, aRow, 1);
        aButtonOut = new QPushButton(QStringLiteral("Change"), colors);
        aButtonOut->setObjectName(QString::fromLatin1(aButton));
        grid->addWidget(aButtonOut, aRow, 2);
    };
    row(0, QStringLiteral("Visited results background"), "pnlVisitedBackgroundColor",
        "btnChangeVisitedBackgroundColor", pnlVisitedBackgroundColor, btnChangeVisitedBackgroundColor);
    row(1, QStringLiteral("New results background"), "pnlNewBackgroundColor", "btnChangeNewBackgroundColor",
        pnlNewBackgroundColor, btnChangeNewBackgroundColor);
    row(2, QStringLiteral("Highlighted results font"), "pnlHighlightedBackgroundColor",
        "btnChangeHighlightedBackgroundColor", pnlHighlightedBackgroundColor,
        btnChangeHighlightedBackgroundColor);
    layout->addWidget(colors);

    btnRestoreDefaults = new QPushButton(QStringLiteral("Restore default font and colors"), this);
    btnRestoreDefaults->setObjectName(QStringLiteral("btnRestoreDefaults"));
    layout->addWidget(btnRestoreDefaults, 0, Qt::AlignLeft);
    layout->addStretch();

    connect(btnChangeFont, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // The label's font is the dialog's start value; cancelling leaves ok false and changes
        // nothing.
        const QFont font = QFontDialog::getFont(&ok, lblFont->font(), this);
        if (ok) {
            ChooseFont(font);
        }
    });
    for (auto [panel, button] :
         {std::pair{pnlVisitedBackgroundColor, btnChangeVisitedBackgroundColor},
          std::pair{pnlNewBackgroundColor, btnChangeNewBackgroundColor},
          std::pair{pnlHighlightedBackgroundColor, btnChangeHighlightedBackgroundColor}}) {
        // Each connection captures its own panel, so a button always edits the panel on its row.
        QFrame* target = panel;
        connect(button, &QPushButton::clicked, this, [this, target] {
            // The dialog starts from the panel's colour; cancelling returns an invalid colour,
            // which is ignored.
            const QColor color = QColorDialog::getColor(PanelColor(target), this, QString(),
                                                        QColorDialog::DontUseNativeDialog);
            if (color.isValid()) {
                ChooseColor(target, color);
            }
        });
    }
    connect(btnRestoreDefaults, &QPushButton::clicked, this, &TformColorSettings::RestoreDefaults);
}

void TformColorSettings::Init() {
    const TColorSettings& colors = fEnv.Settings->ColorSettings();
    lblFont->setFont(colors.Font().ToQFont());
    SetPanelColor(pnlVisitedBackgroundColor, ColorToQColor(colors.VisitedBackgroundColor()));
    SetPanelColor(pnlNewBackgroundColor, ColorToQColor(colors.NewBackgroundColor()));
    // The third panel holds the highlighted results' font colour.
    SetPanelColor(pnlHighlightedBackgroundColor, ColorToQColor(colors.HighlightedFontColor()));
}

void TformColorSettings::SetPanelColor(QFrame* aPanel, const QColor& aColor) {
    QPalette palette = aPanel->palette();
    palette.setColor(QPalette::Window, aColor);
    aPanel->setPalette(palette);
}

QColor TformColorSettings::PanelColor(const QFrame* aPanel) const {
    return aPanel->palette().color(QPalette::Window);
}

void TformColorSettings::Repaint() const {
    // Both environment callbacks are optional; a missing one is skipped.
    if (fEnv.RepaintResults) {
        fEnv.RepaintResults();
    }
}

void TformColorSettings::Apply(const QFont& aFont) const {
    if (fEnv.ApplyResultsFont) {
        fEnv.ApplyResultsFont(aFont);
    }
    Repaint();
}

void TformColorSettings::ChooseFont(const QFont& aFont) {
    // The label both previews the font on the page and holds the choice that Save reads.
    lblFont->setFont(aFont);
    Apply(aFont);
}

void TformColorSettings::ChooseColor(QFrame* aPanel, const QColor& aColor) {
    // The colour lives only in the panel until Save; the results are repainted but nothing is
    // stored.
    SetPanelColor(aPanel, aColor);
    Repaint();
}

void TformColorSettings::RestoreDefaults() {
    // Defaults are written to the settings before Save, then Init reloads the page from them and
    // the results get the default font.
    fEnv.Settings->ColorSettings().RestoreDefaults();
    Init();
    Apply(fEnv.Settings->ColorSettings().Font().ToQFont());
}

void TformColorSettings::Save() {
    TColorSettings& colors = fEnv.Settings->ColorSettings();
    // The stored font's colour and character set are kept; only what the label's QFont carries
    // comes from the page.
    const TResultsFont stored = colors.Font();
    colors.SetFont(TResultsFont::FromQFont(lblFont->font(), stored.Color, stored.CharSet));
    colors.SetVisitedBackgroundColor(QColorToColor(PanelColor(pnlVisitedBackgroundColor)));
    colors.SetNewBackgroundColor(QColorToColor(PanelColor(pnlNewBackgroundColor)));
    colors.SetHighlightedFontColor(QColorToColor(PanelColor(pnlHighlightedBackgroundColor)));
    // The results then show the font just stored, as read back from the settings.
    Apply(colors.Font().ToQFont());
}

void TformColorSettings::RevertPreview() {
    // Drops a previewed font by reapplying the stored one; the panels are not reset.
    Apply(fEnv.Settings->ColorSettings().Font().ToQFont());
}
