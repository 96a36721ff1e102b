// "Script": the user's script manager. The list of scripts (the predefined ones first, read-only),
// the name and text of the selected one, compile and run. Edits act on the collection at once;
// renaming a script renames it in every campaign's auto-run list. A script imported from someone
// else's campaign file shows as untrusted until the user ticks that it is trusted.
#pragma once

#include "uScriptCollection.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TScriptExecutorFactory;
class TSearch;
class TSearches;

class TformScript : public QDialog {
    Q_OBJECT
public:
    // aSearches: every campaign, for renames; may be none.
    TformScript(QWidget* aParent, TScriptCollection& aScripts, TSearches* aSearches,
                const TScriptExecutorFactory& aExecutors);

    // The script to run on the campaign's results, or nullptr when the window was left otherwise.
    TScriptCollectionItemPtr Execute(TSearch* aSearch);
    TScriptCollectionItemPtr SelectedScript() const;
    TSearch* Search() const { return fSearch; }
    // Compiles the editor's text; an error is shown and gives false.
    bool CompileScript();
    void UpdateActions();

    QListWidget* lvScripts = nullptr;
    QLineEdit* edtName = nullptr;
    QCheckBox* cbTrusted = nullptr;
    QPushButton* btnHelp = nullptr;
    QPlainTextEdit* editorScript = nullptr;
    QAction* actNewScript = nullptr;
    QAction* actDeleteScript = nullptr;
    QAction* actCompileScript = nullptr;
    QAction* actRunScript = nullptr;
    QPushButton* btnNewScript = nullptr;
    QPushButton* btnDeleteScript = nullptr;
    QPushButton* btnCompileScript = nullptr;
    QPushButton* btnRunScript = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FillList();
    void ScriptSelected();
    void NameEdited(const QString& aName);
    void DeleteScript();

    TScriptCollection& fScripts;
    TSearches* fSearches;
    const TScriptExecutorFactory& fExecutors;
    TSearch* fSearch = nullptr;
    std::vector<TScriptCollectionItemPtr> fRows;
    bool fShowing = false;
};

// The help text of the "Help" button.
QString ScriptHelpText();
