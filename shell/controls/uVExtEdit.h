// A one-line edit that shows a grey hint ("suggestion") while it is empty. The hint is real text in
// the edit, so its users ask IsEmpty instead of looking at the text.
#pragma once

#include <QLineEdit>

class TVExtEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TVExtEdit(QWidget* aParent = nullptr);

    const QString& SuggestionText() const { return fSuggestionText; }
    // Stores the hint, then runs the leave rule and the change event (textChanged, also when the
    // text stayed), so an empty edit shows the new hint at once.
    void SetSuggestionText(const QString& aSuggestionText);

    // The edit's text as it stands, the hint included.
    QString Text() const { return text(); }
    // A blank value puts the hint in the edit; any other value goes in unchanged.
    void SetText(const QString& aValue);
    // Puts aValue in unchanged, even a blank one.
    void SetRawText(const QString& aValue);

    // True when the text is blank or is the hint.
    bool IsEmpty() const;
    // Whether the text holds the hint somewhere (never for an empty hint).
    bool ShowsSuggestion() const;

protected:
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;

private:
    // On every change, before anyone else hears of it: grey while the text holds the hint, else black.
    void Change();
    void DoExit();

    QString fSuggestionText;
};
