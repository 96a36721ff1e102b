#include "uScriptExtensions.h"

#include "uAdTextUtils.h"
#include "uCriticalSectionsManager.h"
#include "uDownload.h"
#include "uEntry.h"
#include "uMailRelay.h"
#include "uRedact.h"
#include "uScriptFormat.h"
#include "uSearch.h"
#include "uSettings.h"
#include "uTextUtils.h"

namespace {

// How often a script waiting for a named lock looks again; the wait ends at shut-down or abort.
constexpr std::chrono::milliseconds kLockRetry(2);

TCriticalSectionsManager& Manager(const TScriptServices& aServices) {
    if (aServices.CriticalSections == nullptr) {
        throw Exception(QStringLiteral("Named locks are not available to this script."));
    }
    return *aServices.CriticalSections;
}

std::shared_ptr<TScriptStringList> HostOwnedList() {
    auto list = std::make_shared<TScriptStringList>();
    list->SetHostOwned(true);
    return list;
}

// The most bytes of a page that a run may take. A byte decodes into at most one character, so the
// text keeps to the limit of a string; while it is decoded the bytes (one each) and the text (two
// bytes a character) are held at once, so a third of what the run may still take.
qint64 ScriptDownloadMaxBytes(TScriptRun& aRun) {
    return std::clamp<qint64>(aRun.MemoryAvailable() / 3, 0, kScriptMaxStringLength);
}

} // namespace

TQuorvaneScriptExtensionsListener::TQuorvaneScriptExtensionsListener(TScriptServicesPtr aServices)
    : fServices(aServices ? std::move(aServices) : std::make_shared<const TScriptServices>())
    , fPosts(HostOwnedList()) {}

TQuorvaneScriptExtensionsListener::~TQuorvaneScriptExtensionsListener() = default;

void TQuorvaneScriptExtensionsListener::AddPost(const IEntry& aEntry) {
    auto values = HostOwnedList();
    values->SetValues(QStringLiteral("caption"), aEntry.GetName());
    values->SetValues(QStringLiteral("date"), aEntry.GetDate());
    values->SetValues(QStringLiteral("url"), aEntry.GetLink());
    values->SetValues(QStringLiteral("price"), ScriptFloatToStr(aEntry.GetPrice()));
    values->SetValues(QStringLiteral("urlThumb"), aEntry.GetImageUrl());
    values->SetValues(QStringLiteral("location"), aEntry.GetLocationString());
    values->SetValues(QStringLiteral("category"), aEntry.GetCategoryString());
    values->SetValues(QStringLiteral("email"), aEntry.GetContact());
    fPosts->AddObject(aEntry.GetLink(), values);
}

void TQuorvaneScriptExtensionsListener::OnScriptCompile(TScriptEnvironment& aEnvironment) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnvironment.AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
    aEnvironment.AddRoutine(QStringLiteral("procedure EmailMe(const aSubject: string; const aBody: string);"),
                            [this](R aRun, A a) {
                                if (fServices->Settings == nullptr) {
                                    throw Exception(QStringLiteral("EmailMe: the mail relay is not set up."));
                                }
                                if (fServices->CurrentUser == nullptr) {
                                    throw Exception(QStringLiteral("EmailMe: no user is signed in."));
                                }
                                // The mail is encoded for the relay (several bytes a character) and posted;
                                // the post ends once the run is stopped (see TScriptExecutor::Execute), and
                                // so does the script.
                                const qint64 characters = qint64(a.String(0).size()) + a.String(1).size();
                                aRun.Reserve(8 * characters);
                                aRun.Work(characters);
                                try {
                                    EmailMe(RelaySettingsOf(*fServices->Settings), *fServices->CurrentUser,
                                            a.String(0), a.String(1));
                                } catch (...) {
                                    aRun.CheckAbort();
                                    throw;
                                }
                                aRun.Work(characters);
                                return TVariant();
                            });
    // A lock is found by its name: the work grows with the name's length.
    aEnvironment.AddRoutine(QStringLiteral("procedure GlobalCriticalSectionEnter(const aName: string);"),
                            [this](R aRun, A a) {
                                aRun.Work(a.String(0).size());
                                EnterLock(aRun, a.String(0));
                                return TVariant();
                            });
    aEnvironment.AddRoutine(QStringLiteral("procedure GlobalCriticalSectionLeave(const aName: string);"),
                            [this](R aRun, A a) {
                                aRun.Work(a.String(0).size());
                                LeaveLock(a.String(0));
                                return TVariant();
                            });
    aEnvironment.AddRoutine(QStringLiteral("function DownloadUrl(const aUrl: string): string;"),
                            [this](R aRun, A a) { return TVariant(DownloadUrl(aRun, a.String(0))); });
    // The text is searched in one pass (a copy without its comments for the phone number).
    aEnvironment.AddRoutine(
        QStringLiteral("function GetEmailAddress(const aText: string): string;"), [](R aRun, A a) {
            aRun.Work(a.String(0).size());
            return TVariant(ExtractEmailAddress(a.String(0), [&aRun](qint64 aUnits) { aRun.Work(aUnits); }));
        });
    aEnvironment.AddRoutine(QStringLiteral("function GetPhoneNumber(const aText: string): string;"),
                            [](R aRun, A a) {
                                aRun.CheckStringLength(a.String(0).size());
                                aRun.Work(a.String(0).size());
                                const QString phone = GetPhoneNumberFromText(a.String(0));
                                aRun.Work(a.String(0).size());
                                return TVariant(phone);
                            });
    aEnvironment.AddRoutine(QStringLiteral("function DeletePost(const aURL: string): Boolean;"),
                            [this](R aRun, A a) {
                                aRun.Work(a.String(0).size());
                                return TVariant(DeletePost(a.String(0)));
                            });
}

void TQuorvaneScriptExtensionsListener::OnScriptExecute(TScriptRun& aRun) {
    aRun.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(fPosts));
    // The named locks a script entered are given back when it ends, however it ends, so a script
    // that forgets a Leave or fails inside its lock cannot block the others for good; and so are
    // their names, so a script that used many leaves none behind.
    auto held = std::make_shared<THeldLocks>();
    fHeldLocks = held;
    TCriticalSectionsManager* const manager = fServices->CriticalSections;
    aRun.AddCleanup([held, manager] {
        for (auto it = held->cbegin(); it != held->cend(); ++it) {
            for (int i = 0; i < it.value().Count; ++i) {
                it.value().Lock->Leave();
                manager->ReleaseCriticalSectionInstance(it.key());
            }
        }
        held->clear();
    });
}

void TQuorvaneScriptExtensionsListener::EnterLock(TScriptRun& aRun, const QString& aName) {
    TCriticalSectionsManager& manager = Manager(*fServices);
    TVCriticalSection& lock = manager.AcquireCriticalSectionInstance(aName);
    // The entry is made first, so nothing can fail between taking the lock and noting it.
    THeldLock* entry = nullptr;
    try {
        entry = &(*fHeldLocks)[aName];
        entry->Lock = &lock;
        // Waiting in short steps rather than blocking keeps the wait stoppable.
        while (!lock.TryAcquire()) {
            aRun.Sleep(kLockRetry);
        }
    } catch (...) {
        if (entry != nullptr && entry->Count == 0) {
            fHeldLocks->remove(aName);
        }
        manager.ReleaseCriticalSectionInstance(aName);
        throw;
    }
    ++entry->Count;
}

void TQuorvaneScriptExtensionsListener::LeaveLock(const QString& aName) {
    const auto found = fHeldLocks->find(aName);
    if (found == fHeldLocks->end()) {
        ScriptRaise(QStringLiteral("GlobalCriticalSectionLeave: this script has not entered the lock \"%1\".")
                        .arg(aName));
    }
    found.value().Lock->Leave();
    Manager(*fServices).ReleaseCriticalSectionInstance(aName);
    if (--found.value().Count == 0) {
        fHeldLocks->erase(found);
    }
}

QString TQuorvaneScriptExtensionsListener::DownloadUrl(TScriptRun& aRun, const QString& aUrl) const {
    // The transfer ends once the run is stopped, and so does the script: it must not go on with an
    // empty page as if nothing had been asked.
    const TActiveFunction goesOn = [&aRun] { return ScriptRunGoesOn(aRun); };
    const qint64 maxBytes = ScriptDownloadMaxBytes(aRun);
    TDownloadResult page;
    try {
        page = fServices->Download ? fServices->Download(aUrl, goesOn, maxBytes)
                                   : DownloadPage(aUrl, nullptr, goesOn, maxBytes);
    } catch (...) {
        // A download that failed because the run was stopped (a client refusing to go on at the
        // program's end, say) is that stop, not an error of the script.
        aRun.CheckAbort();
        throw;
    }
    aRun.CheckAbort();
    if (page.TooLarge) {
        throw Exception(QStringLiteral("The page at %1 is larger than the script may hold (%2 bytes).")
                            .arg(RedactSecrets(aUrl))
                            .arg(maxBytes));
    }
    return page.Text;
}

bool TQuorvaneScriptExtensionsListener::DeletePost(const QString& aUrl) const {
    if (!fSearch) {
        return false;
    }
    const IEntryPtr entry = fSearch->GetResultByLink(aUrl);
    if (!entry) {
        return false;
    }
    fSearch->DeleteResult(entry, false);
    return true;
}

TQuorvaneScriptExtensionsListener* ExtensionsListenerOf(const IScriptExecutor& aExecutor) {
    for (TScriptExecutorListener* listener : aExecutor.Listeners()) {
        if (auto* extensions = dynamic_cast<TQuorvaneScriptExtensionsListener*>(listener)) {
            return extensions;
        }
    }
    return nullptr;
}

TQuorvaneScriptExtensionsExecutorFactory::TQuorvaneScriptExtensionsExecutorFactory(
    TScriptServicesPtr aServices)
    : fServices(aServices ? std::move(aServices) : std::make_shared<const TScriptServices>()) {}

IScriptExecutorPtr TQuorvaneScriptExtensionsExecutorFactory::GetExecutor() const {
    auto executor = std::make_shared<TScriptExecutor>();
    executor->SetSleepSecond(fServices->SleepSecond);
    // Replies, auto-replies and auto-runs are never watched by anyone: a script that loops must not
    // hold their thread for good.
    executor->SetTimeLimit(fServices->Settings != nullptr
                               ? std::chrono::seconds(fServices->Settings->ScriptTimeLimitSeconds())
                               : fServices->TimeLimit);
    executor->AddListener(std::make_unique<TQuorvaneScriptExtensionsListener>(fServices));
    return executor;
}
