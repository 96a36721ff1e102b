// The "Keywords" section of the criteria pane: the keywords box with its keyword buttons, the three
// Craigslist flags and the campaign name.
#pragma once

#include <QString>
#include <QWidget>
#include <map>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TCriteriaPanels;
class TSearch;

// The keyword buttons the criteria pane and the search wizard share: object name, caption, hint.
struct TKeywordButtonDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
};
const std::vector<TKeywordButtonDef>& KeywordButtonDefs();
// What a keyword button ("OR", "NOT", "PHRASE", "GROUP") does to the keywords box's selection.
void EditKeywords(QPlainTextEdit& aMemo, const QString& aKind);

class TKeywordsSection : public QWidget {
public:
    explicit TKeywordsSection(TCriteriaPanels& aPane);

    void Fill(TSearch& aSearch);
    // Copies the section into aSearch (its lock held by the caller).
    void Store(TSearch& aSearch) const;
    // No search shown.
    void Clear();
    // "Clear all fields": the keywords and the flags.
    void ClearFields();
    // The keywords, their buttons and the two keyword flags are off while categories are browsed.
    void ApplyBrowseCategoriesDependencies();
    // The keywords box grows while it has the focus or holds a long text.
    void AdjustKeywordsPanel(int aTextLength);

    QLineEdit* NameEdit() const { return fEdtName; }
    QPlainTextEdit* KeywordsBox() const { return fMemoKeywords; }
    QCheckBox* HasImageBox() const { return fCbHasImage; }
    QCheckBox* OnlyTitlesBox() const { return fCbOnlyTitles; }
    QCheckBox* BrowseCategoriesBox() const { return fCbBrowseCategories; }
    QToolButton* KeywordButton(const QString& aCaption) const;

private:
    void CraigslistFlagTicked(QCheckBox* aBox, const QString& aQuestion);
    void KeywordButtonClick(const QString& aKind);

    TCriteriaPanels& fPane;
    QString fKeywordsShown; // what the enabled keywords box last showed of the search
    QLineEdit* fEdtName = nullptr;
    QGroupBox* fGbKeywords = nullptr;
    QPlainTextEdit* fMemoKeywords = nullptr;
    std::map<QString, QToolButton*> fKeywordButtons;
    QCheckBox* fCbHasImage = nullptr;
    QCheckBox* fCbOnlyTitles = nullptr;
    QCheckBox* fCbBrowseCategories = nullptr;
};
