// The messaging dialogs that the composer and the results' mail actions open but that live with
// the other messaging windows: the account editor and import, the tag editor, the reply history,
// the attachment list, the ignored addresses, the HTML preview and the address box for mailing results. Each
// is reached through one function here, so the windows are bound in one place. A dialog left unbound falls
// back to a plain one where that is enough (file picker, text preview, address prompt), and otherwise the
// command that needs it stays disabled.
#pragma once

#include "uContentTags.h"
#include "uEmailAccount.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TSearch;

struct TComposerDialogs {
    // The account editor on aAccount (a new one when it holds no host yet); true on OK.
    std::function<bool(QWidget* aParent, const IEmailAccountPtr& aAccount)> EditAccount;
    // The account import; the accounts read, empty when cancelled.
    std::function<std::vector<IEmailAccountPtr>(QWidget* aParent)> ImportAccounts;
    // The rotation settings ("More email settings ...").
    std::function<void(QWidget* aParent)> MoreEmailSettings;
    // The tag window on aTag; true on OK.
    std::function<bool(QWidget* aParent, const IContentTagPtr& aTag)> EditTag;
    // The reply-history browser.
    std::function<void(QWidget* aParent)> ReplyHistory;
    // The attachment list, edited in place; true on OK.
    std::function<bool(QWidget* aParent, QStringList& aAttachments)> EditAttachments;
    // The search's ignored addresses.
    std::function<void(QWidget* aParent, TSearch& aSearch)> IgnoredAddresses;
    // Shows an HTML page; it must load nothing remote and run no script of the page.
    std::function<void(QWidget* aParent, const QString& aHtml)> PreviewHtml;
    // The address to mail the checked results to, and whether with thumbnails; false when cancelled.
    std::function<bool(QWidget* aParent, QString& aEmail, bool& aThumbnails)> ForwardAds;
};

// The bound dialogs; the fallbacks fill what nobody bound.
TComposerDialogs& ComposerDialogs();
// Binds aDialogs, with the fallbacks in the slots it leaves empty.
void SetComposerDialogs(TComposerDialogs aDialogs);
