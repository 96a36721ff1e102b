/*
 * Builds and drives the keywords section of the criteria pane: the keywords box with its operator
 * buttons, three flag boxes and the campaign name. Fill copies a search into the controls and
 * Store copies them back, while the pane supplies the current search, the hints and whether a
 * search is being shown. Ticking browse-categories disables every keyword control and puts a
 * notice in the box, bringing the keywords back when it is unticked. Focus entering or leaving the
 * box queues a switch between two fixed section heights through the synchronizer.
 */
#include "uKeywordsSection.h"

#include "uCriteriaControls.h"
#include "uCriteriaPanels.h"
#include "uFastBaloonHints.h"
#include "uSearch.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Store writes this name when the name edit is empty or only whitespace.
const QString kUntitled = QStringLiteral("(Untitled)");
// Shown in the box while browsing; ApplyBrowseCategoriesDependencies compares the box's text with
// it to know whether keywords must be put back.
const QString kBrowsingNotice = QStringLiteral(
    "Your keywords won't be used for searching because you are browsing the categries directly.");
const QString kHasImageQuestion =
    QStringLiteral("Searching posts with images only works only on Craigslist. For other websites check the "
                   "\"More Options\" section.\r\n\r\nAre you sure you want to do it?");
const QString kOnlyTitlesQuestion = QStringLiteral(
    "Searching only posting titles will narrow the result set. \r\n\r\nWorks only on Craigslist. For "
    "other websites check the \"More Options\" section.\r\n\r\nAre you sure you want to do it?");
const QString kBrowseQuestion = QStringLiteral(
    "Using the \"Raw category search\" option you will download all the posts from the selected "
    "categories and your keywords or the settings from \"More Options\" will NOT be applied. "
    "\r\n\r\nWorks only on Craigslist.\r\n\r\nDo you want to continue?");
const QString kKeywordsHelp = QStringLiteral(
    "How to write keywords:\n"
    "1. Phrases: put words in quotation marks to find them together, e.g. \"mountain bike\".\n"
    "2. Excluding: put a minus sign before a term to leave out ads that hold it, e.g. bike -kids.\n"
    "3. OR: separate alternatives with the pipe character, e.g. honda | toyota.\n"
    "4. Groups: put terms in parentheses to combine them, e.g. (red | blue) car.\n"
    "5. Wildcards: at least two characters followed by a star, nothing after the star, e.g. moto*.");
const QString kBrowseHelp = QStringLiteral(
    "\"Raw category search\" is when the program browses the categories you have selected directly - without "
    "using the Craigslist keyword search or other Craigslist search settings. This results in getting posts "
    "faster when they are posted, but you can't use the various Craigslist search settings (e.g. keywords, "
    "age/price range, etc.).");
// Fixed section heights in pixels: small while the box is unfocused and holds at most 100
// characters, large otherwise.
constexpr int kKeywordsPanelSmall = 285;
constexpr int kKeywordsPanelLarge = 400;

// The selection rebuilt with " | " between its words: "honda toyota" gives "honda | toyota". Of a run
// of blanks one stays, so "a  b" gives "a | b".
QString OrOfSelection(const QString& aSelection) {
    // Trimming first means edge blanks give no separator: " a  b " becomes "a  b", then "a | b".
    const QString trimmed = aSelection.trimmed();
    QString result;
    bool pendingBlank = false;
    for (const QChar c : trimmed) {
        // Only the plain space counts as a blank; tabs and other whitespace are copied as they
        // are.
        if (c == QLatin1Char(' ')) {
            pendingBlank = true;
            continue;
        }
        // The separator is written only when a later character arrives, so a run of spaces yields
        // a single " | ".
        if (pendingBlank) {
            result += QStringLiteral(" | ");
            pendingBlank = false;
        }
        result += c;
    }
    return result;
}

// The keywords box: Ctrl+A selects everything; entering and leaving it queue the panel's resize.
class TKeywordsFocusFilter : public QObject {
public:
    TKeywordsFocusFilter(QPlainTextEdit* aBox, TKeywordsSection& aSection)
        : QObject(aBox)
        , fBox(aBox)
        , fSection(aSection) {
        aBox->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aWatched != fBox) {
            return false;
        }
        if (aEvent->type() == QEvent::FocusIn || aEvent->type() == QEvent::FocusOut) {
            const bool entering = aEvent->type() == QEvent::FocusIn;
            // The callback runs later, so both the box and the section are held through QPointer
            // and checked before use.
            QPointer<QPlainTextEdit> box(fBox);
            QPointer<TKeywordsSection> guard(&fSection);
            // Entering passes the text length, leaving passes 0, so after leaving only focus and
            // not length can keep the panel large.
            Synch().SynchronizeNonBlocking(
                entering ? QStringLiteral("TformMain.edtKeywordsEnter")
                         : QStringLiteral("TformMain.edtKeywordsExit"),
                [box, guard, entering](const QString&) {
                    if (guard && box) {
                        guard->AdjustKeywordsPanel(entering ? static_cast<int>(box->toPlainText().size())
                                                            : 0);
                    }
                },
                QString(), 500, false, true, false, false);
        }
        // Always lets the event through so the box still handles focus itself.
        return false;
    }

private:
    QPlainTextEdit* fBox;
    TKeywordsSection& fSection;
};

} // namespace

TKeywordsSection::TKeywordsSection(TCriteriaPanels& aPane)
    : fPane(aPane) {
    setObjectName(QStringLiteral("cpKeywordsBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    fGbKeywords = new QGroupBox(QStringLiteral("Keywords"), this);
    fGbKeywords->setObjectName(QStringLiteral("gbKeywords"));
    auto* keywordsLayout = new QVBoxLayout(fGbKeywords);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (const TKeywordButtonDef& def : KeywordButtonDefs()) {
        const QString caption = QString::fromLatin1(def.Caption);
        QToolButton* button = MakeToolButton(QString::fromLatin1(def.Name), caption,
                                             QString::fromLatin1(def.Hint), fGbKeywords);
        // The patterns button shows the short text "Patterns...", but its full caption stays the
        // key in fKeywordButtons and the value KeywordButtonClick matches on.
        if (caption.startsWith(QLatin1String("Predefined"))) {
            button->setText(QStringLiteral("Patterns..."));
            button->setToolTip(caption);
            button->setAccessibleName(caption);
        }
        // The caption is captured by value; KeywordButtonClick dispatches on it.
        connect(button, &QToolButton::clicked, this, [this, caption] { KeywordButtonClick(caption); });
        fKeywordButtons[caption] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    QToolButton* help = MakeToolButton(QStringLiteral("btnKeywordsHelp"), QStringLiteral("?"),
                                       QStringLiteral("How to write keywords"), fGbKeywords);
    connect(help, &QToolButton::clicked, this, [this, help] {
        // Without a hints object the help buttons do nothing.
        if (fPane.Services().Hints != nullptr) {
            fPane.Services().Hints->ShowFastBaloonHint(help, kKeywordsHelp, 0, 0, 15000);
        }
    });
    buttons->addWidget(help);
    keywordsLayout->addLayout(buttons);
    fMemoKeywords = new QPlainTextEdit(fGbKeywords);
    fMemoKeywords->setObjectName(QStringLiteral("edtKeywords"));
    // The scroll bar stays off while the section is small; AdjustKeywordsPanel turns it on only at
    // the large height.
    fMemoKeywords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fMemoKeywords->setMinimumHeight(80);
    // Tab moves focus on instead of typing a tab character into the keywords.
    fMemoKeywords->setTabChangesFocus(true);
    connect(fMemoKeywords, &QPlainTextEdit::textChanged, this, [this] { fPane.ShowStartHints(); });
    // The filter is parented to the box, so it is deleted with it.
    new TKeywordsFocusFilter(fMemoKeywords, *this);
    keywordsLayout->addWidget(fMemoKeywords, 1);
    layout->addWidget(fGbKeywords, 1);

    auto* flags = new QGridLayout;
    fCbOnlyTitles = MakeCheckBox(QStringLiteral("cbOnlyTitles"), QStringLiteral("Only titles (CL)"), this);
    fCbHasImage = MakeCheckBox(QStringLiteral("cbHasImage"), QStringLiteral("Has image (CL)"), this);
    fCbBrowseCategories =
        MakeCheckBox(QStringLiteral("cbBrowseCategories"), QStringLiteral("Browse categories (CL)"), this);
    flags->addWidget(fCbOnlyTitles, 0, 0);
    flags->addWidget(fCbHasImage, 0, 1);
    flags->addWidget(fCbBrowseCategories, 1, 0);
    QToolButton* browseHelp = MakeToolButton(QStringLiteral("btnBrowseCategoriesHelp"), QStringLiteral("?"),
                                             QStringLiteral("What is browsing categories?"), this);
    connect(browseHelp, &QToolButton::clicked, this, [this, browseHelp] {
        if (fPane.Services().Hints != nullptr) {
            fPane.Services().Hints->ShowFastBaloonHint(browseHelp, kBrowseHelp, 0, 0, 15000);
        }
    });
    flags->addWidget(browseHelp, 1, 1, Qt::AlignLeft);
    layout->addLayout(flags);
    connect(fCbHasImage, &QCheckBox::toggled, this, [this](bool aOn) {
        // Only ticking asks the question; unticking never does.
        if (aOn) {
            CraigslistFlagTicked(fCbHasImage, kHasImageQuestion);
        }
    });
    connect(fCbOnlyTitles, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            CraigslistFlagTicked(fCbOnlyTitles, kOnlyTitlesQuestion);
        }
    });
    connect(fCbBrowseCategories, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            CraigslistFlagTicked(fCbBrowseCategories, kBrowseQuestion);
        }
        // Runs after the question, so a refused tick already reads as unticked here and the
        // keyword controls stay enabled.
        ApplyBrowseCategoriesDependencies();
    });

    auto* nameGroup = new QGroupBox(QStringLiteral("Search campaign name"), this);
    nameGroup->setObjectName(QStringLiteral("gbCampaignName"));
    auto* nameLayout = new QVBoxLayout(nameGroup);
    fEdtName = new QLineEdit(nameGroup);
    fEdtName->setObjectName(QStringLiteral("edtSearchName"));
    nameLayout->addWidget(fEdtName);
    layout->addWidget(nameGroup);

    // Starts small; AdjustKeywordsPanel switches to the large height on focus.
    setFixedHeight(kKeywordsPanelSmall);
}

void TKeywordsSection::Fill(TSearch& aSearch) {
    fEdtName->setText(aSearch.Name());
    // The tab caption is updated only for a name that is not blank.
    if (!aSearch.Name().trimmed().isEmpty() && fPane.OnUpdateTabCaption) {
        fPane.OnUpdateTabCaption(aSearch, aSearch.Name());
    }
    // Kept so the keywords can be put back after browsing even when no current search is left.
    fKeywordsShown = aSearch.NonValidatedKeywords();
    fMemoKeywords->setPlainText(fKeywordsShown);
    fCbHasImage->setChecked(aSearch.HasImage());
    fCbOnlyTitles->setChecked(aSearch.OnlySearchTitles());
    fCbBrowseCategories->setChecked(aSearch.OnlyCatListings());
    // Called directly because setChecked emits toggled only on a change; an unchanged tick would
    // otherwise leave the controls as they were.
    ApplyBrowseCategoriesDependencies();
}

void TKeywordsSection::Store(TSearch& aSearch) const {
    const QString name = fEdtName->text();
    aSearch.SetName(name.trimmed().isEmpty() ? kUntitled : name);
    // While browsing the box is disabled and holds the notice, so the stored keywords are left
    // untouched rather than overwritten with it.
    if (fMemoKeywords->isEnabled()) {
        aSearch.SetKeywords(fMemoKeywords->toPlainText());
    }
    // Every store empties these keywords.
    aSearch.SetBackpageKeywords(QString());
    aSearch.SetHasImage(fCbHasImage->isChecked());
    aSearch.SetOnlySearchTitles(fCbOnlyTitles->isChecked());
    aSearch.SetOnlyCatListings(fCbBrowseCategories->isChecked());
}

void TKeywordsSection::Clear() {
    fEdtName->clear();
    fMemoKeywords->clear();
}

void TKeywordsSection::ClearFields() {
    fMemoKeywords->clear();
    for (QCheckBox* box : {fCbHasImage, fCbOnlyTitles, fCbBrowseCategories}) {
        // Signals are blocked so no question is asked and no toggled handler runs, which is why
        // the dependencies are applied afterwards.
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    ApplyBrowseCategoriesDependencies();
    fMemoKeywords->clear();
}

void TKeywordsSection::CraigslistFlagTicked(QCheckBox* aBox, const QString& aQuestion) {
    // While a search is being shown, ticks come from Fill and must not ask.
    if (fPane.SearchChanging()) {
        return;
    }
    // A refused tick is undone with signals blocked, so the toggled handler is not re-entered.
    if (!UiHooks().Confirm(aQuestion)) {
        const QSignalBlocker quiet(aBox);
        aBox->setChecked(false);
    }
}

void TKeywordsSection::ApplyBrowseCategoriesDependencies() {
    const bool keywordsOn = !fCbBrowseCategories->isChecked();
    fCbHasImage->setEnabled(keywordsOn);
    fCbOnlyTitles->setEnabled(keywordsOn);
    fGbKeywords->setEnabled(keywordsOn);
    fMemoKeywords->setEnabled(keywordsOn);
    for (auto& [caption, button] : fKeywordButtons) {
        button->setEnabled(keywordsOn);
    }
    if (keywordsOn) {
        // Restores only when the box still shows the notice, so text the user typed is kept; the
        // current search's keywords win over fKeywordsShown.
        if (fMemoKeywords->toPlainText() == kBrowsingNotice) {
            QString keywords = fKeywordsShown;
            if (TSearch* search = fPane.CurrentSearch()) {
                keywords = search->NonValidatedKeywords();
            }
            fMemoKeywords->setPlainText(keywords);
        }
    } else {
        fMemoKeywords->setPlainText(kBrowsingNotice);
    }
    // The More Options section is hidden while browsing, since its options are not applied then.
    fPane.SectionWidget(TCriteriaPanels::csMoreOptions)->setVisible(keywordsOn);
}

QToolButton* TKeywordsSection::KeywordButton(const QString& aCaption) const {
    auto found = fKeywordButtons.find(aCaption);
    return found == fKeywordButtons.end() ? nullptr : found->second;
}

void TKeywordsSection::KeywordButtonClick(const QString& aKind) {
    if (aKind.startsWith(QLatin1String("Predefined"))) {
        if (TSearch* search = fPane.CurrentSearch(); search != nullptr && fPane.OnPredefinedKeywordPatterns) {
            fPane.OnPredefinedKeywordPatterns(*search);
        }
        return;
    }
    EditKeywords(*fMemoKeywords, aKind);
}

void TKeywordsSection::AdjustKeywordsPanel(int aTextLength) {
    // For example, entering with 20 characters gives 400 because the box has focus; leaving with
    // 150 characters passes 0 and, once focus is gone, gives 285.
    const bool large = fMemoKeywords->hasFocus() || aTextLength > 100;
    const int target = large ? kKeywordsPanelLarge : kKeywordsPanelSmall;
    // Skips the resize when the section is already fixed at the target height.
    if (height() == target && minimumHeight() == target) {
        return;
    }
    setFixedHeight(target);
    fMemoKeywords->setVerticalScrollBarPolicy(large ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void EditKeywords(QPlainTextEdit& aMemo, const QString& aKind) {
    QTextCursor cursor = aMemo.textCursor();
    const QString selection = cursor.selectedText();
    const bool none = selection.isEmpty();
    QString replacement;
    int caretBack = 0;
    // OR with no selection inserts " | " at the caret; with "honda toyota" selected it gives
    // "honda | toyota".
    if (aKind == QLatin1String("OR")) {
        replacement = none ? QStringLiteral(" | ") : OrOfSelection(selection);
    } else if (aKind == QLatin1String("NOT")) {
        // NOT with no selection inserts just "-" before the caret.
        replacement = QLatin1Char('-') + selection;
    } else if (aKind == QLatin1String("PHRASE")) {
        replacement = QLatin1Char('"') + selection + QLatin1Char('"');
        // With no selection PHRASE inserts two quotes and moves the caret back one, placing it
        // between them.
        caretBack = none ? 1 : 0;
    } else if (aKind == QLatin1String("GROUP")) {
        replacement = QLatin1Char('(') + selection + QLatin1Char(')');
        caretBack = none ? 1 : 0;
    }
    // insertText replaces the selected text, so the operator form takes the place of the
    // selection.
    cursor.insertText(replacement);
    if (caretBack > 0) {
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, caretBack);
    }
    aMemo.setTextCursor(cursor);
    // Focus returns to the box, which also queues the focus filter's resize.
    aMemo.setFocus();
}

const std::vector<TKeywordButtonDef>& KeywordButtonDefs() {
    // Built once on first use; the order here sets the order of the buttons, and each caption is
    // the kind EditKeywords matches on.
    static const std::vector<TKeywordButtonDef> defs{
        {"btnKeywordPatterns", "Predefined keyword patterns", ""},
        {"btnKeywordsOR", "OR", "The first term OR the second"},
        {"btnKeywordsNOT", "NOT", "Excludes the selected term"},
        {"btnKeywordsPHRASE", "PHRASE", "Makes a phrase of the selected keywords"},
        {"btnKeywordsGROUP", "GROUP", "Groups the selected terms together"},
    };
    return defs;
}
