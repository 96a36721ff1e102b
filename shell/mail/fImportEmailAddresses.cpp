/*
 * Builds the window where pasted addresses, one a line, become results of a campaign. Execute
 * binds the campaign, the results view and a repaint callback through Open, runs the modal loop
 * and drops all three afterwards. The import button runs ImportEmails and then closes the window.
 * ImportEmails hands each non-blank trimmed line to the campaign's ProcessResult as a Craigslist
 * result linked as kEmailResultLinkPrefix plus the address, and counts those reported as added.
 */
#include "fImportEmailAddresses.h"

#include "uSearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformImportEmailAddresses::TformImportEmailAddresses(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog) {
    setObjectName(QStringLiteral("formImportEmailAddresses"));
    setWindowTitle(QStringLiteral("Import external email addresses"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral(
            "You can import email addresses as \"dummy\" posts into your search campaign. This is useful is "
            "you want to use our email-reply functionality with email addresses gathered by external "
            "systems. To do it just paste the emails into the text area below and click the \"Import\" "
            "button. Each email has to be on a new line."),
        this);
    text->setObjectName(QStringLiteral("lblExplanation"));
    text->setWordWrap(true);
    layout->addWidget(text);
    memoEmails = new QPlainTextEdit(this);
    memoEmails->setObjectName(QStringLiteral("memoEmails"));
    layout->addWidget(memoEmails, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnImportEmails = new QPushButton(QStringLiteral("Import emails as \"dummy\" posts"), this);
    btnImportEmails->setObjectName(QStringLiteral("btnImportEmails"));
    buttons->addWidget(btnImportEmails);
    layout->addLayout(buttons);
    resize(440, 360);
    // The count is ignored here; the window closes even when nothing was added.
    connect(btnImportEmails, &QPushButton::clicked, this, [this] {
        ImportEmails();
        accept();
    });
}

void TformImportEmailAddresses::Open(TSearch& aSearch, std::shared_ptr<ISearchResultsView> aView,
                                     std::function<void()> aRepaint) {
    fSearch = &aSearch;
    fView = std::move(aView);
    fRepaint = std::move(aRepaint);
    // Each showing starts with an empty text area.
    memoEmails->clear();
}

void TformImportEmailAddresses::Execute(TSearch& aSearch, std::shared_ptr<ISearchResultsView> aView,
                                        std::function<void()> aRepaint) {
    Open(aSearch, std::move(aView), std::move(aRepaint));
    exec();
    // Cleared after the loop, so between showings ImportEmails has no campaign and returns 0.
    fSearch = nullptr;
    fView.reset();
    fRepaint = nullptr;
}

int TformImportEmailAddresses::ImportEmails() {
    if (fSearch == nullptr) {
        return 0;
    }
    if (fView) {
        // Set before the loop so rows added below appear in that view.
        fSearch->SetView(fView);
    }
    int added = 0;
    for (const QString& line : memoEmails->toPlainText().split(QLatin1Char('\n'))) {
        const QString address = line.trimmed();
        if (address.isEmpty()) {
            continue;
        }
        const TProcessPostResult result = fSearch->ProcessResult(
            ssCraigslist, QString(), nullptr, QString(), address, kEmailResultLinkPrefix + address, -1, false,
            -1, -1, false, QDateTime(), QString(), address, QString(), QString(), nullptr);
        // Only pprAdded counts; any other result is skipped silently.
        if (result == pprAdded) {
            ++added;
        }
    }
    if (fRepaint) {
        // One repaint after all lines, even when none was added.
        fRepaint();
    }
    return added;
}
