/*
 * Builds the general preferences page and moves its values between the widgets and the shared
 * settings object reached through fEnv. The constructor only lays out the widgets with fixed
 * defaults. Init copies the stored values into the widgets and Save writes them back, so Init has
 * to run before the page is shown or the spin box still shows its built-in 10. Autostart is the
 * one value not kept in the settings object: it is read and written through static TSettings calls
 * keyed by the user name, and Save writes it last.
 */
#include "fGeneralSettings.h"

#include "uSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Each checkbox gets an object name equal to its member name, so findChild can locate the widget
// by that name.
QCheckBox* NewBox(QWidget* aParent, const char* aName, const QString& aText) {
    auto* box = new QCheckBox(aText, aParent);
    box->setObjectName(QString::fromLatin1(aName));
    return box;
}
} // namespace

TformGeneralSettings::TformGeneralSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent)
    , fEnv(aEnv) {
    setObjectName(QStringLiteral("formGeneralSettings"));
    auto* layout = new QVBoxLayout(this);
    cbMinimizeToTray = NewBox(this, "cbMinimizeToTray", QStringLiteral("Minimize to tray"));
    cbAutoStart = NewBox(
        this, "cbAutoStart",
        WithProductName(QStringLiteral("Start $product_name$ when computer starts"), fEnv.ProductName));
    auto* wait = new QHBoxLayout;
    wait->addWidget(new QLabel(QStringLiteral("Seconds to wait until connect"), this));
    seSecondsToWaitUntilConnect = new QSpinBox(this);
    seSecondsToWaitUntilConnect->setObjectName(QStringLiteral("seSecondsToWaitUntilConnect"));
    // QSpinBox clamps setValue to this range. A stored wait of 1500 would show as 999 after Init
    // and be saved back as 999 by the next Save.
    seSecondsToWaitUntilConnect->setRange(0, 999);
    seSecondsToWaitUntilConnect->setValue(10);
    wait->addWidget(seSecondsToWaitUntilConnect);
    wait->addStretch();
    cbShowUnreachableURLErrors =
        NewBox(this, "cbShowUnreachableURLErrors", QStringLiteral("Show errors for unreachable web pages"));
    cbShowSearchWizzard =
        NewBox(this, "cbShowSearchWizzard", QStringLiteral("Show wizard for new search campaigns"));
    cbAutoSave = NewBox(this, "cbAutoSave", QStringLiteral("Save my searches automatically every hour"));
    layout->addWidget(cbMinimizeToTray);
    layout->addWidget(cbAutoStart);
    layout->addLayout(wait);
    layout->addWidget(cbShowUnreachableURLErrors);
    layout->addWidget(cbShowSearchWizzard);
    layout->addWidget(cbAutoSave);
    layout->addStretch();
}

void TformGeneralSettings::Init() {
    const TSettings& settings = *fEnv.Settings;
    cbMinimizeToTray->setChecked(settings.MinimizeToTray());
    // Autostart is read from per-user storage rather than the settings object, so the box shows
    // whatever entry exists when Init runs.
    cbAutoStart->setChecked(TSettings::GetAutoStart(fEnv.UserName));
    seSecondsToWaitUntilConnect->setValue(settings.SecondsToWaitUntilConnect());
    cbShowUnreachableURLErrors->setChecked(settings.ShowUnreachableURLErrors());
    cbShowSearchWizzard->setChecked(settings.ShowSearchWizzard());
    cbAutoSave->setChecked(settings.AutoSaveSearches());
}

void TformGeneralSettings::Save() {
    TSettings& settings = *fEnv.Settings;
    settings.SetMinimizeToTray(cbMinimizeToTray->isChecked());
    settings.SetSecondsToWaitUntilConnect(seSecondsToWaitUntilConnect->value());
    settings.SetShowUnreachableURLErrors(cbShowUnreachableURLErrors->isChecked());
    settings.SetShowSearchWizzard(cbShowSearchWizzard->isChecked());
    settings.SetAutoSaveSearches(cbAutoSave->isChecked());
    // Every other value is assigned before this call. If writing the autostart entry raises, those
    // values are already changed in the settings object.
    TSettings::SetAutoStart(fEnv.UserName, cbAutoStart->isChecked());
}
