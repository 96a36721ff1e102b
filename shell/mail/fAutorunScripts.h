// "Auto-run scripts": which scripts of the collection run when the campaign's search completes or
// is stopped.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class TScriptCollection;
class TSearch;

class TformAutorunScripts : public QDialog {
    Q_OBJECT
public:
    TformAutorunScripts(QWidget* aParent, const TScriptCollection& aScripts);

    // True on OK, when the campaign's auto-run script names were replaced by the ticked rows.
    bool Execute(TSearch& aSearch);
    void Fill(const TSearch& aSearch);
    void WriteTo(TSearch& aSearch) const;

    QListWidget* lvScripts = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    const TScriptCollection& fScripts;
};
