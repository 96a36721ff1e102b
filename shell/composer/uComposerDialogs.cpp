/*
 * Keeps one process-wide set of composer dialog callbacks and puts a plain fallback into the
 * attachment, preview and forwarding slots whenever they are empty. ComposerDialogs() builds the
 * set with those fallbacks on first use. SetComposerDialogs replaces the whole set, so a slot the
 * new set leaves empty is reset rather than kept from the old one.
 */
#include "uComposerDialogs.h"

#include "uFileWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// A text window with a Close button; aOwner keeps it alive until the next one replaces it.
QDialog* TextWindow(QWidget* aParent, const QString& aTitle, const QString& aObjectName, QWidget* aView) {
    auto* dialog = new QDialog(aParent);
    // The dialog deletes itself when closed, so callers need not free it, and the view is
    // reparented to it so it goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(aObjectName);
    dialog->setWindowTitle(aTitle);
    auto* layout = new QVBoxLayout(dialog);
    aView->setParent(dialog);
    layout->addWidget(aView);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(640, 480);
    return dialog;
}

void FillFallbacks(TComposerDialogs& aDialogs) {
    if (!aDialogs.EditAttachments) {
        aDialogs.EditAttachments = [](QWidget* aParent, QStringList& aAttachments) {
            const QStringList files = ChooseOpenFileNames(aParent, QStringLiteral("Attachments"), QString(),
                                                          QStringLiteral("Attachments"));
            // An empty pick counts as cancel and leaves the list as it was; a real pick replaces
            // the whole list rather than adding to it.
            if (files.isEmpty()) {
                return false;
            }
            aAttachments = files;
            return true;
        };
    }
    if (!aDialogs.PreviewHtml) {
        // A text browser fetches nothing over the network and runs no script.
        aDialogs.PreviewHtml = [](QWidget* aParent, const QString& aHtml) {
            auto* view = new QTextBrowser();
            view->setObjectName(QStringLiteral("wbPreview"));
            // Clicking a link in the preview does not move the browser away from the page.
            view->setOpenLinks(false);
            view->setHtml(aHtml);
            QDialog* dialog =
                TextWindow(aParent, QStringLiteral("Preview"), QStringLiteral("formHtmlPreview"), view);
            dialog->exec();
        };
    }
    if (!aDialogs.ForwardAds) {
        // The prompt starts from the given address, and this fallback never offers thumbnails, so
        // it always reports false for them.
        aDialogs.ForwardAds = [](QWidget* aParent, QString& aEmail, bool& aThumbnails) {
            bool ok = false;
            const QString email =
                QInputDialog::getText(aParent, QStringLiteral("Share by Email"),
                                      QStringLiteral("Email address"), QLineEdit::Normal, aEmail, &ok);
            if (!ok) {
                return false;
            }
            aEmail = email;
            aThumbnails = false;
            return true;
        };
    }
}

TComposerDialogs& Bound() {
    static TComposerDialogs dialogs = [] {
        TComposerDialogs filled;
        FillFallbacks(filled);
        return filled;
    }();
    return dialogs;
}

} // namespace

TComposerDialogs& ComposerDialogs() {
    return Bound();
}

void SetComposerDialogs(TComposerDialogs aDialogs) {
    FillFallbacks(aDialogs);
    Bound() = std::move(aDialogs);
}
