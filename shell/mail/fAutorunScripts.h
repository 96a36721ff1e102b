// "Auto-run scripts": which scripts of the collection run when the campaign's search completes or
// is stopped, and whether the campaign is trusted to run or send anything by itself. A campaign
// imported from someone else's file starts untrusted: its auto-run scripts, its auto-reply and its
// alert's e-mail and SMS wait until the user ticks here that it is trusted (asked once, saved with
// the campaign).
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class TScriptCollection;
class TSearch;

class TformAutorunScripts : public QDialog {
    Q_OBJECT
public:
    TformAutorunScripts(QWidget* aParent, const TScriptCollection& aScripts);

    // True on OK, when the campaign's auto-run script names were replaced by the ticked rows and its
    // trust set as ticked.
    bool Execute(TSearch& aSearch);
    void Fill(const TSearch& aSearch);
    void WriteTo(TSearch& aSearch) const;
    // The script name of a row (the row's text may add " (untrusted)").
    QString ScriptNameOf(int aRow) const;

    QListWidget* lvScripts = nullptr;
    QCheckBox* cbTrusted = nullptr;
    QLabel* lblUntrusted = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void TrustToggled(bool aChecked);

    const TScriptCollection& fScripts;
};
