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
    // A blank value puts the hint in the edit (or, while the edit has the focus, empties it: the hint
    // comes back when the edit is left); any other value goes in unchanged.
    void SetText(const QString& aValue);
    // Puts aValue in unchanged, even a blank one.
    void SetRawText(const QString& aValue);

    // True when the text is blank or is the hint.
    bool IsEmpty() const;
    // Whether the text holds the hint somewhere (never for an empty hint).
    bool ShowsSuggestion() const;

signals:
    // The text changed as IsEmpty and Text read it: the hint taken away on entering or put back on
    // leaving changes nothing, so a user that acts on the typed text only hears of typing.
    void ContentChanged();

protected:
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;

private:
    // On every change, before anyone else hears of it: grey while the text holds the hint, else black;
    // then ContentChanged when the content changed.
    void Change();
    void DoExit();
    // The text as IsEmpty reads it: empty for a blank edit or the hint, else the text.
    QString Content() const;

    QString fSuggestionText;
    QString fContent;
};
