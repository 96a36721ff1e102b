// "Predefined keyword patterns": six plain fields (all of these words, an exact phrase, up to three
// alternatives, words to skip) turned into the keyword syntax the criteria pane's buttons write.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class TSearch;

class TformKeywordPatterns : public QDialog {
    Q_OBJECT
public:
    explicit TformKeywordPatterns(QWidget* aParent = nullptr);

    // Fills the six boxes and shows the window modally; true for OK.
    bool Execute(const QString& aAllThese, const QString& aExact, const QString& aOr1, const QString& aOr2,
                 const QString& aOr3, const QString& aNoneOfThese);
    // The keyword expression of the boxes as they stand now.
    QString BuildKeywordsFromPattern() const;
    // The 1st, 3rd, ... double quote becomes "(", the 2nd, 4th, ... ")".
    static QString ReplaceQuotesWithBrackets(const QString& aStr);

    // Runs the window over aSearch's stored pattern fields; on OK stores them (trimmed, the OR
    // boxes with their quotes turned into brackets) and returns true. The caller sets the keywords.
    bool ExecuteForSearch(TSearch& aSearch);
    // Stores the boxes into aSearch's six pattern fields, as both callers do after OK.
    void StorePatternFields(TSearch& aSearch) const;

    QLineEdit* edtAllThese = nullptr;
    QLineEdit* edtPhrase = nullptr;
    QLineEdit* edtOR1 = nullptr;
    QLineEdit* edtOR2 = nullptr;
    QLineEdit* edtOR3 = nullptr;
    QLineEdit* edtNoneOfThese = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
