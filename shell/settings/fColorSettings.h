// The "Font & Colors" page of Preferences: the results font (previewed in the results at once) and
// the background colours of visited and new results and the font colour of highlighted ones.
#pragma once

#include "uColorSettings.h"
#include "uSettingsPage.h"

class QFrame;
class QLabel;
class QPushButton;

class TformColorSettings : public TSettingsPage {
public:
    TformColorSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    // Writes the font and the three colours, then the results show the font.
    void Save() override;
    // The results show the stored font again (a font only previewed is dropped).
    void RevertPreview();

    // The font and colour choices of the "Change" buttons, for a chosen value.
    void ChooseFont(const QFont& aFont);
    void ChooseColor(QFrame* aPanel, const QColor& aColor);
    // "Restore default font and colors": stored at once, before Save.
    void RestoreDefaults();
    QColor PanelColor(const QFrame* aPanel) const;

    QLabel* lblFont = nullptr;
    QPushButton* btnChangeFont = nullptr;
    QFrame* pnlVisitedBackgroundColor = nullptr;
    QFrame* pnlNewBackgroundColor = nullptr;
    QFrame* pnlHighlightedBackgroundColor = nullptr;
    QPushButton* btnChangeVisitedBackgroundColor = nullptr;
    QPushButton* btnChangeNewBackgroundColor = nullptr;
    QPushButton* btnChangeHighlightedBackgroundColor = nullptr;
    QPushButton* btnRestoreDefaults = nullptr;

private:
    void SetPanelColor(QFrame* aPanel, const QColor& aColor);
    void Repaint() const;
    void Apply(const QFont& aFont) const;

    const TSettingsWindowEnv& fEnv;
};
