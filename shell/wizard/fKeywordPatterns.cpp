/*
 * Implements a modal dialog that collects six keyword-pattern fields and turns them into one
 * keyword expression. Execute fills the boxes and runs the dialog. BuildKeywordsFromPattern
 * composes the expression from whatever the boxes now hold. ExecuteForSearch and
 * StorePatternFields move the fields from and to a TSearch, each taking the search's critical
 * section. ReplaceQuotesWithBrackets turns paired quotes in the OR fields into brackets before
 * they are stored.
 */
#include "fKeywordPatterns.h"

#include "uSearch.h"
#include "uVCriticalSection.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit* NewEdit(const QString& aName, QWidget* aParent) {
    auto* edit = new QLineEdit(aParent);
    edit->setObjectName(aName);
    edit->setMinimumWidth(150);
    return edit;
}
} // namespace

TformKeywordPatterns::TformKeywordPatterns(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formKeywordPatterns"));
    setWindowTitle(QStringLiteral("Predefined keyword patterns"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* searchFor = new QGroupBox(QStringLiteral("Search for posts with..."), this);
    searchFor->setObjectName(QStringLiteral("gbSearchFor"));
    auto* grid = new QGridLayout(searchFor);
    edtAllThese = NewEdit(QStringLiteral("edtAllThese"), searchFor);
    edtPhrase = NewEdit(QStringLiteral("edtPhrase"), searchFor);
    edtOR1 = NewEdit(QStringLiteral("edtOR1"), searchFor);
    edtOR2 = NewEdit(QStringLiteral("edtOR2"), searchFor);
    edtOR3 = NewEdit(QStringLiteral("edtOR3"), searchFor);
    grid->addWidget(new QLabel(QStringLiteral("all of the following words"), searchFor), 0, 0);
    // The two full-width boxes span columns 1–5, so they line up with the three OR boxes and the
    // two "or" labels in row 2.
    grid->addWidget(edtAllThese, 0, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("the exact phrase"), searchFor), 1, 0);
    grid->addWidget(edtPhrase, 1, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("one or more of the words"), searchFor), 2, 0);
    grid->addWidget(edtOR1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("or"), searchFor), 2, 2);
    grid->addWidget(edtOR2, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("or"), searchFor), 2, 4);
    grid->addWidget(edtOR3, 2, 5);
    layout->addWidget(searchFor);

    auto* skip = new QGroupBox(QStringLiteral("Skip posts with..."), this);
    skip->setObjectName(QStringLiteral("gbSkip"));
    auto* skipGrid = new QGridLayout(skip);
    edtNoneOfThese = NewEdit(QStringLiteral("edtNoneOfThese"), skip);
    skipGrid->addWidget(new QLabel(QStringLiteral("any of the following words"), skip), 0, 0);
    skipGrid->addWidget(edtNoneOfThese, 0, 1);
    layout->addWidget(skip);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter from any box.
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TformKeywordPatterns::Execute(const QString& aAllThese, const QString& aExact, const QString& aOr1,
                                   const QString& aOr2, const QString& aOr3, const QString& aNoneOfThese) {
    edtAllThese->setText(aAllThese);
    edtPhrase->setText(aExact);
    edtOR1->setText(aOr1);
    edtOR2->setText(aOr2);
    edtOR3->setText(aOr3);
    edtNoneOfThese->setText(aNoneOfThese);
    edtAllThese->setFocus();
    // The boxes keep their text after the dialog closes, and BuildKeywordsFromPattern and
    // StorePatternFields read them from there.
    return exec() == QDialog::Accepted;
}

// Example: all "red car", phrase "for sale", OR boxes "ford" and "bmw", skip "rusty old" give: red
// car "for sale" ((ford) | (bmw)) -rusty -old.
QString TformKeywordPatterns::BuildKeywordsFromPattern() const {
    QStringList parts;
    // This is appended even when empty. The removeAll below drops it, because a null QString
    // compares equal to an empty one.
    parts << edtAllThese->text();
    if (!edtPhrase->text().isEmpty()) {
        parts << QLatin1Char('"') + edtPhrase->text() + QLatin1Char('"');
    }
    QStringList alternatives;
    for (const QLineEdit* edit : {edtOR1, edtOR2, edtOR3}) {
        if (!edit->text().isEmpty()) {
            alternatives << edit->text();
        }
    }
    // A single alternative is written bare. Two or more are each bracketed, joined by " | ", and
    // bracketed as a whole.
    if (alternatives.size() == 1) {
        parts << alternatives.front();
    } else if (alternatives.size() > 1) {
        for (QString& alternative : alternatives) {
            alternative = QLatin1Char('(') + alternative + QLatin1Char(')');
        }
        parts << QLatin1Char('(') + alternatives.join(QStringLiteral(" | ")) + QLatin1Char(')');
    }
    if (!edtNoneOfThese->text().isEmpty()) {
        parts << QLatin1Char('-') +
                     QString(edtNoneOfThese->text()).replace(QLatin1Char(' '), QStringLiteral(" -"));
    }
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

// Example: "a b" c "d" becomes (a b) c (d). An odd number of quotes leaves the last one as an
// unclosed "(".
QString TformKeywordPatterns::ReplaceQuotesWithBrackets(const QString& aStr) {
    QString result = aStr;
    bool opening = true;
    for (QChar& c : result) {
        if (c == QLatin1Char('"')) {
            c = opening ? QLatin1Char('(') : QLatin1Char(')');
            opening = !opening;
        }
    }
    return result;
}

bool TformKeywordPatterns::ExecuteForSearch(TSearch& aSearch) {
    QString all;
    QString exact;
    QString or1;
    QString or2;
    QString or3;
    QString none;
    {
        const TVLock lock(aSearch.CriticalSection());
        all = aSearch.AllThese();
        exact = aSearch.Exact();
        or1 = aSearch.OR1();
        or2 = aSearch.OR2();
        or3 = aSearch.OR3();
        none = aSearch.NoneOfThese();
    }
    if (!Execute(all, exact, or1, or2, or3, none)) {
        return false;
    }
    StorePatternFields(aSearch);
    return true;
}

// Only the OR boxes get quote-to-bracket conversion; the other four are stored trimmed but
// otherwise as typed.
void TformKeywordPatterns::StorePatternFields(TSearch& aSearch) const {
    const TVLock lock(aSearch.CriticalSection());
    aSearch.SetAllThese(edtAllThese->text().trimmed());
    aSearch.SetExact(edtPhrase->text().trimmed());
    aSearch.SetOR1(ReplaceQuotesWithBrackets(edtOR1->text().trimmed()));
    aSearch.SetOR2(ReplaceQuotesWithBrackets(edtOR2->text().trimmed()));
    aSearch.SetOR3(ReplaceQuotesWithBrackets(edtOR3->text().trimmed()));
    aSearch.SetNoneOfThese(edtNoneOfThese->text().trimmed());
}
