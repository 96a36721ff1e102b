#include "uVExtEdit.h"

#include "uColorSettings.h"
#include "uTextUtils.h"

namespace {
constexpr TColor kSuggestionColor = 0x808080; // clGray
} // namespace

TVExtEdit::TVExtEdit(QWidget* aParent)
    : QLineEdit(aParent) {
    // Connected first, so the colour is right before anyone else hears of the change.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TVExtEdit::SetSuggestionText(const QString& aSuggestionText) {
    fSuggestionText = aSuggestionText;
    DoExit();
    // The change event runs even when the text stayed, so the colour follows the new hint.
    emit textChanged(text());
}

void TVExtEdit::SetText(const QString& aValue) {
    if (!TrimControls(aValue).isEmpty()) {
        SetRawText(aValue);
    } else {
        // The hint in an edit being typed into would become part of what is typed next.
        SetRawText(hasFocus() ? QString() : fSuggestionText);
    }
}

void TVExtEdit::SetRawText(const QString& aValue) {
    setText(aValue);
}

bool TVExtEdit::IsEmpty() const {
    const QString trimmed = TrimControls(text());
    return trimmed.isEmpty() || trimmed == TrimControls(fSuggestionText);
}

bool TVExtEdit::ShowsSuggestion() const {
    // An empty hint is found nowhere, as a search for an empty text finds nothing.
    return !fSuggestionText.isEmpty() && text().contains(fSuggestionText);
}

void TVExtEdit::focusInEvent(QFocusEvent* aEvent) {
    if (ShowsSuggestion()) {
        SetRawText(QString());
    }
    QLineEdit::focusInEvent(aEvent);
}

void TVExtEdit::focusOutEvent(QFocusEvent* aEvent) {
    DoExit();
    QLineEdit::focusOutEvent(aEvent);
}

void TVExtEdit::Change() {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColorToQColor(ShowsSuggestion() ? kSuggestionColor : clBlack));
    setPalette(colours);
    if (QString content = Content(); content != fContent) {
        fContent = std::move(content);
        emit ContentChanged();
    }
}

QString TVExtEdit::Content() const {
    return IsEmpty() ? QString() : text();
}

void TVExtEdit::DoExit() {
    if (TrimControls(text()).isEmpty()) {
        SetRawText(fSuggestionText);
    }
}
