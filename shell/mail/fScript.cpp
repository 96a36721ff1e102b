/*
 * Builds the script manager: saved scripts on the left; on the right the name, a trust check box,
 * an editor with Pascal highlighting and compile and run buttons. Four actions drive both the
 * context menu and the buttons, and UpdateActions enables them from the current script and the
 * editor text. fShowing is set while widgets are filled from a script, so their change handlers do
 * not write those values back; other edits go straight into the selected script unless it is
 * predefined. Execute fills the list, runs the modal loop and returns the selected script only
 * when Run compiled it and accepted. Renaming a script also renames it in every campaign's
 * auto-script list.
 */
#include "fScript.h"

#include "uControlHelpers.h"
#include "uExceptions.h"
#include "uScriptExecutor.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uUiHooks.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Pascal keywords, strings and comments in colour.
class TPascalHighlighter : public QSyntaxHighlighter {
public:
    explicit TPascalHighlighter(QTextDocument* aDocument)
        : QSyntaxHighlighter(aDocument) {
        fKeyword.setForeground(QColor(0, 0, 160));
        fKeyword.setFontWeight(QFont::Bold);
        fString.setForeground(QColor(160, 0, 0));
        fComment.setForeground(QColor(0, 128, 0));
        fComment.setFontItalic(true);
    }

protected:
    // Three passes over one line, with later formats overwriting earlier ones: keywords, then
    // quoted strings, then everything from the first "//"; no state is carried between lines.
    void highlightBlock(const QString& aText) override {
        // Compiled once; whole words only, in any case, so "Begin" is coloured but "beginning" is
        // not.
        static const QRegularExpression keywords(
            QStringLiteral(
                "\\b(and|array|begin|case|const|div|do|downto|else|end|except|finally|for|function|"
                "if|in|mod|nil|not|of|or|procedure|program|repeat|shl|shr|then|to|try|type|until|"
                "var|while|with|xor|true|false|break|continue|exit)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto it = keywords.globalMatch(aText); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                      fKeyword);
        }
        // Applied after keywords, so in x := 'end' the word end takes the string colour.
        static const QRegularExpression strings(QStringLiteral("'[^']*'"));
        for (auto it = strings.globalMatch(aText); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                      fString);
        }
        const int comment = static_cast<int>(aText.indexOf(QStringLiteral("//")));
        if (comment >= 0) {
            setFormat(comment, static_cast<int>(aText.size()) - comment, fComment);
        }
    }

private:
    QTextCharFormat fKeyword;
    QTextCharFormat fString;
    QTextCharFormat fComment;
};

// The button mirrors the action: a click triggers it and its enabled state follows the action's
// changed signal; the text is copied once.
QPushButton* ActionButton(QAction* aAction, QWidget* aParent, const char* aName) {
    auto* button = new QPushButton(aAction->text(), aParent);
    button->setObjectName(QString::fromLatin1(aName));
    QObject::connect(button, &QPushButton::clicked, aAction, &QAction::trigger);
    QObject::connect(aAction, &QAction::changed, button,
                     [button, aAction] { button->setEnabled(aAction->isEnabled()); });
    return button;
}

} // namespace

QString ScriptHelpText() {
    return QStringLiteral(
        "This script is in the Pascal Script syntax. It is executed in the context of every post in the "
        "results. "
        "\r\nThe following parameters are provided to the script using the \"Posts\" list: \r\n"
        "  - 'date' - the month and day the ad was posted on\r\n"
        "  - 'caption' - the caption of the ad\r\n"
        "  - 'price' - the price the as poster has asked for\r\n"
        "  - 'url' - the URL of the post\r\n"
        "  - 'thumbUrl' - the URL for the thumbnail preview image (if available)\r\n"
        "  - 'location' - the location the ad was posted in\r\n"
        "  - 'category' - the category the ad was posted in\r\n"
        "You can also use the following functions: \r\n"
        "  - 'DownloadUrl(Url): string;' - downloads post URL and returns its text. use with caution because "
        "downloads are slow operations.\r\n"
        "  - 'GetEmailAddress(Text): string;' - extracts the email address from a post text.\r\n"
        "  - 'GetPhoneNumber(Text): string;' - extracts the phone number from a post text.\r\n"
        "  - 'DeletePost(Url): Boolean;' - deletes the post with the URL given from the current campaign.\r\n"
        "\r\n\r\nYou can have a look at the example scripts for more info. ");
}

TformScript::TformScript(QWidget* aParent, TScriptCollection& aScripts, TSearches* aSearches,
                         const TScriptExecutorFactory& aExecutors)
    : QDialog(aParent)
    , fScripts(aScripts)
    , fSearches(aSearches)
    , fExecutors(aExecutors) {
    setObjectName(QStringLiteral("formScript"));
    setWindowTitle(QStringLiteral("Script"));
    setModal(true);
    actNewScript = new QAction(QStringLiteral("New script"), this);
    actNewScript->setObjectName(QStringLiteral("actNewScript"));
    actDeleteScript = new QAction(QStringLiteral("Delete script"), this);
    actDeleteScript->setObjectName(QStringLiteral("actDeleteScript"));
    actCompileScript = new QAction(QStringLiteral("Compile script"), this);
    actCompileScript->setObjectName(QStringLiteral("actCompileScript"));
    actRunScript = new QAction(QStringLiteral("Run script"), this);
    actRunScript->setObjectName(QStringLiteral("actRunScript"));

    auto* layout = new QHBoxLayout(this);
    auto* saved = new QGroupBox(QStringLiteral("My saved scripts "), this);
    saved->setObjectName(QStringLiteral("gbSavedScripts"));
    auto* savedLayout = new QVBoxLayout(saved);
    lvScripts = new QListWidget(saved);
    lvScripts->setObjectName(QStringLiteral("lvScripts"));
    // Right-clicking the list shows these four actions in this order.
    lvScripts->setContextMenuPolicy(Qt::ActionsContextMenu);
    lvScripts->addActions({actCompileScript, actRunScript, actNewScript, actDeleteScript});
    savedLayout->addWidget(lvScripts);
    auto* listButtons = new QHBoxLayout;
    btnNewScript = ActionButton(actNewScript, saved, "btnNewScript");
    btnDeleteScript = ActionButton(actDeleteScript, saved, "btnDeleteScript");
    listButtons->addWidget(btnNewScript);
    listButtons->addWidget(btnDeleteScript);
    savedLayout->addLayout(listButtons);
    saved->setMinimumWidth(220);
    layout->addWidget(saved);

    auto* right = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name"), this));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    SelectTextOnFocus(*edtName);
    nameRow->addWidget(edtName);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    nameRow->addWidget(btnHelp);
    right->addLayout(nameRow);
    // UpdateActions shows it only for a selected script that is not predefined.
    cbTrusted =
        new QCheckBox(QStringLiteral("I trust this script: it may run automatically after a search"), this);
    cbTrusted->setObjectName(QStringLiteral("cbTrusted"));
    right->addWidget(cbTrusted);
    editorScript = new QPlainTextEdit(this);
    editorScript->setObjectName(QStringLiteral("editorScript"));
    editorScript->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editorScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Parented to the document, which owns and deletes it.
    new TPascalHighlighter(editorScript->document());
    right->addWidget(editorScript, 1);
    auto* buttons = new QHBoxLayout;
    btnCompileScript = ActionButton(actCompileScript, this, "btnCompileScript");
    btnRunScript = ActionButton(actRunScript, this, "btnRunScript");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCompileScript);
    buttons->addStretch();
    buttons->addWidget(btnRunScript);
    buttons->addWidget(btnCancel);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    resize(780, 480);

    connect(lvScripts, &QListWidget::currentRowChanged, this, &TformScript::ScriptSelected);
    // Runs only when Run is enabled, i.e. a script is selected and the editor is not blank.
    connect(lvScripts, &QListWidget::itemDoubleClicked, this, [this] {
        if (actRunScript->isEnabled()) {
            actRunScript->trigger();
        }
    });
    connect(edtName, &QLineEdit::textEdited, this, &TformScript::NameEdited);
    // Each edit is stored at once in a selected user script; UpdateActions runs regardless, so
    // Compile and Run follow whether the text is blank.
    connect(editorScript, &QPlainTextEdit::textChanged, this, [this] {
        const TScriptCollectionItemPtr script = SelectedScript();
        if (!fShowing && script && !script->IsPredefined()) {
            script->SetScript(editorScript->toPlainText());
        }
        UpdateActions();
    });
    // Stores the flag and relabels the row, e.g. "Filter" becomes "Filter (untrusted)" when
    // unticked.
    connect(cbTrusted, &QCheckBox::toggled, this, [this](bool aChecked) {
        const TScriptCollectionItemPtr script = SelectedScript();
        if (!fShowing && script && !script->IsPredefined()) {
            script->SetTrusted(aChecked);
            lvScripts->currentItem()->setText(script->Name() +
                                              (aChecked ? QString() : QStringLiteral(" (untrusted)")));
        }
    });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        QToolTip::showText(btnHelp->mapToGlobal(QPoint(0, btnHelp->height())), ScriptHelpText(), btnHelp);
    });
    // The list is rebuilt and its last row selected, taking the new script to be the last item;
    // selecting it loads it through ScriptSelected.
    connect(actNewScript, &QAction::triggered, this, [this] {
        fScripts.Add();
        FillList();
        lvScripts->setCurrentRow(lvScripts->count() - 1);
        // The user names it first: typing replaces the default name.
        edtName->setFocus(Qt::OtherFocusReason);
    });
    connect(actDeleteScript, &QAction::triggered, this, &TformScript::DeleteScript);
    connect(actCompileScript, &QAction::triggered, this, [this] {
        if (CompileScript()) {
            UiHooks().ShowInformation(QStringLiteral("Script compiled successfully!"));
        }
    });
    // A failed compile keeps the window open; only success accepts.
    connect(actRunScript, &QAction::triggered, this, [this] {
        if (CompileScript()) {
            accept();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateActions();
}

TScriptCollectionItemPtr TformScript::Execute(TSearch* aSearch) {
    fSearch = aSearch;
    FillList();
    const bool ok = exec() == QDialog::Accepted;
    // Read after the loop and before clearing fSearch; cancel gives null.
    const TScriptCollectionItemPtr script = SelectedScript();
    fSearch = nullptr;
    return ok ? script : nullptr;
}

void TformScript::FillList() {
    fShowing = true;
    // Row i of the list is fRows[i], which SelectedScript depends on; replaced before clearing so
    // any row signal during the rebuild looks up the new rows.
    fRows = fScripts.Items();
    lvScripts->clear();
    for (const TScriptCollectionItemPtr& script : fRows) {
        // Unticked scripts get the " (untrusted)" suffix, the same label the handlers and
        // NameEdited build.
        lvScripts->addItem(script->Name() +
                           (script->IsTrusted() ? QString() : QStringLiteral(" (untrusted)")));
    }
    // Set through the view, so that the list taking the focus does not make its first row current:
    // the window opens with nothing selected, and "Run script" runs nothing before a choice.
    lvScripts->setCurrentIndex(QModelIndex());
    fShowing = false;
    // Called directly so the name, editor and check box are blanked for no selection and the
    // actions updated.
    ScriptSelected();
}

TScriptCollectionItemPtr TformScript::SelectedScript() const {
    const int row = lvScripts->currentRow();
    // No selection (-1) or a row past fRows gives null.
    return row >= 0 && row < static_cast<int>(fRows.size()) ? fRows[static_cast<std::size_t>(row)] : nullptr;
}

void TformScript::ScriptSelected() {
    // The setters below fire textChanged and toggled; fShowing stops those handlers from writing
    // the shown values back.
    fShowing = true;
    const TScriptCollectionItemPtr script = SelectedScript();
    edtName->setText(script ? script->Name() : QString());
    editorScript->setPlainText(script ? script->Script() : QString());
    cbTrusted->setChecked(script ? script->IsTrusted() : false);
    fShowing = false;
    UpdateActions();
}

// Wired to textEdited, which fires only for typing, so ScriptSelected's setText never reaches
// here.
void TformScript::NameEdited(const QString& aName) {
    const TScriptCollectionItemPtr script = SelectedScript();
    if (!script || script->IsPredefined()) {
        return;
    }
    const QString oldName = script->Name();
    script->SetName(aName);
    lvScripts->currentItem()->setText(aName +
                                      (script->IsTrusted() ? QString() : QStringLiteral(" (untrusted)")));
    if (fSearches == nullptr) {
        return;
    }
    // Each entry equal to the old name is replaced, e.g. ["Clean", "Tag"] with Clean renamed to
    // "Tidy" gives ["Tidy", "Tag"]; only changed lists are written back. Every keystroke is one
    // rename from the previous name.
    for (const TSearchPtr& search : fSearches->AllSearches()) {
        QStringList names = search->AutoScriptNames();
        bool changed = false;
        for (QString& name : names) {
            if (name == oldName) {
                name = aName;
                changed = true;
            }
        }
        if (changed) {
            search->SetAutoScriptNames(names);
        }
    }
}

void TformScript::DeleteScript() {
    const TScriptCollectionItemPtr script = SelectedScript();
    if (!script) {
        return;
    }
    if (script->IsPredefined()) {
        UiHooks().ShowWarning(QStringLiteral("A predefined script can not be deleted."));
        return;
    }
    // The question defaults to No, so pressing Enter keeps the script.
    if (!UiHooks().ConfirmDefaultNo(QStringLiteral("Are you sure you want to delete the script?"))) {
        return;
    }
    fScripts.Delete(script);
    // The rebuilt list leaves nothing selected.
    FillList();
}

bool TformScript::CompileScript() {
    try {
        // A fresh executor compiles the editor text; any exception is shown and yields false,
        // while a plain false from Compile is returned with no message here.
        const IScriptExecutorPtr executor = fExecutors.GetExecutor();
        return executor->Compile(editorScript->toPlainText());
    } catch (...) {
        UiHooks().ShowError(CurrentExceptionMessage());
        return false;
    }
}

void TformScript::UpdateActions() {
    const TScriptCollectionItemPtr script = SelectedScript();
    actNewScript->setEnabled(true);
    actDeleteScript->setEnabled(script != nullptr);
    // White space alone counts as blank, so Compile and Run stay off.
    const bool compilable = script != nullptr && !editorScript->toPlainText().trimmed().isEmpty();
    actCompileScript->setEnabled(compilable);
    actRunScript->setEnabled(compilable);
    // With no selection or a predefined script the name and editor are read-only and the trust box
    // is hidden.
    const bool readOnly = script == nullptr || script->IsPredefined();
    edtName->setReadOnly(readOnly);
    editorScript->setReadOnly(readOnly);
    cbTrusted->setVisible(script != nullptr && !script->IsPredefined());
}
