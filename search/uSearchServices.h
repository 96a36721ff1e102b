// What a search needs of the program around it: the store, the reference data, the settings, the
// current user, the site engines, the window and the session's state. The session fills one of
// these and hands it to its searches list; tests fill their own.
#pragma once

#include "uReplyScriptHost.h"
#include "uSearchAlert.h"
#include "uSiteSearchEnum.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class ISearchWindow;
class ITextEvaluator;
class TBaseSiteSearch;
class TCategories;
class TGSMNetworks;
class TObjectsStorage;
class TPlaces;
class TScriptCollection;
class TSearch;
class TAutoReplyThread;
class TProxyContainer;
class TSettings;
class TSiteCategories;
class TUser;
class TZIPCodes;
struct TMessagingServices;
using TMessagingServicesPtr = std::shared_ptr<const TMessagingServices>;

// Where a search run's new-results notice comes from.
enum TNotifySource : int {
    nsSearchFinished = 0,
    nsSearching = 1,
};

// Makes the site search of aSite for aParent; nothing when the program has no engine for that site.
using TSiteSearchFactory =
    std::function<std::unique_ptr<TBaseSiteSearch>(TSearch& aParent, TSiteSearchEnum aSite)>;

// Stands in for the new-results notifications of a search (e-mail digest and SMS). Called with the
// search's data lock held; arguments: the source, SMS allowed, e-mail allowed, follow-up messages
// allowed, whether this is a retry.
using TNewResultsNotifier = std::function<void(TSearch& aSearch, TNotifySource aSource, bool aSMS,
                                               bool aEMail, bool aCanNotifyRecurively, bool aIsRetrying)>;

// The objects pointed to belong to the session and outlive every search.
struct TSearchServices {
    TObjectsStorage* Storage = nullptr;
    const TPlaces* Places = nullptr;
    const TCategories* Categories = nullptr;
    // Backpage's own categories, which the Backpage engine's requests name.
    const TSiteCategories* BackpageCategories = nullptr;
    const TZIPCodes* ZIPCodes = nullptr;
    const TSettings* Settings = nullptr;
    // The current user; without one, searches are saved with the user id -1.
    const TUser* CurrentUser = nullptr;
    TSiteSearchFactory SiteSearchFactory;
    // The session's scripts, which auto-run script names refer to; none: no auto-run scripts.
    const TScriptCollection* Scripts = nullptr;
    // The main window, when there is one.
    ISearchWindow* Window = nullptr;
    // Whether the session is live (online and not disconnecting); without it, always live.
    std::function<bool()> IsSessionLive;
    // When set, called instead of the program's own new-results notifications (tests count the
    // notices with it); the program leaves it unset.
    TNewResultsNotifier NotifyForNewResults;
    // The program's own new-results notifications (e-mail digest and SMS); without them no notice
    // goes out.
    TNewResultsNotifier NewResultsNotifications;
    // Makes each search's alert; without it searches have none.
    TSearchAlertFactory MakeAlert;
    // The mobile networks, where the SMS of a new-results notice finds the gateway of the user's
    // network; none: only a gateway domain typed in the settings works.
    const TGSMNetworks* GSMNetworks = nullptr;
    // The pause before a follow-up notice while a search runs (the search's lock is not held
    // meanwhile); unset: 5 seconds, cut short at shut-down.
    std::function<void()> NotificationFollowUpPause;
    // What a reply to one of the search's ads evaluates its message with: the user's content tags,
    // then a new script executor for that reply. Either may be missing; that evaluation is then
    // left out.
    ITextEvaluator* ContentTags = nullptr;
    TReplyScriptHostFactory MakeReplyScriptHost;
    // What the alerts' messages and SMTP accounts send with, and where such an account finds its
    // proxy by id; without them they send without the program's services and have no proxy.
    TMessagingServicesPtr MessagingServices;
    const TProxyContainer* ProxyContainer = nullptr;
    // The session's auto-reply queue; without one nothing is answered automatically.
    TAutoReplyThread* AutoReplyThread = nullptr;
};
