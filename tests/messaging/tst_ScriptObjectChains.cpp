// Objects that hold objects: a script can link as many as it likes, one holding the next (a string
// list's Objects[], a host class's object field), and keep the head in a variable, an array or a
// record. However the chain is let go of at once (nil, Free, Clear, the end of the routine or of the
// run that holds it), it goes without recursing once per link, so it cannot run off the stack: on
// the main thread and on a worker thread with a small stack.
#include "tst_ScriptSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_THREAD__)
// The thread checker lets a link go many times slower; its frames being larger too, a quarter of
// the chain still runs far past any stack when let go of by recursion.
constexpr int kLinks = 50000;
#else
constexpr int kLinks = 200000;
#endif
// Far above a case's own time, also in a checker build on a busy machine.
constexpr auto kPatience = std::chrono::minutes(2);

// A host class with an object field; counts its live instances, so a test sees the chain go.
class TLink : public TScriptObject {
public:
    explicit TLink(TScriptClassPtr aClass)
        : TScriptObject(std::move(aClass)) {
        ++sAlive;
    }
    ~TLink() override {
        DropReferences();
        --sAlive;
    }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    void TakeHeldObjects(std::vector<TScriptObjectPtr>& aInto) override {
        if (Next) {
            aInto.push_back(std::move(Next));
        }
    }

    TScriptObjectPtr Next;
    static inline std::atomic<int> sAlive{0};
};

std::shared_ptr<TScriptEnvironment> LinkEnvironment() {
    auto environment = OutputEnvironment();
    auto link =
        environment->AddClass(QStringLiteral("TLink"), QStringLiteral("TObject"),
                              [](const TScriptClassPtr& aClass) { return std::make_shared<TLink>(aClass); });
    environment->AddProperty(
        *link, QStringLiteral("property Next: TObject;"),
        [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs&) {
            return TVariant::FromObject(dynamic_cast<TLink&>(aSelf).Next);
        },
        [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs&, const TVariant& aValue) {
            dynamic_cast<TLink&>(aSelf).Next = aValue.RawObject();
        });
    return environment;
}

// Where the head of the chain is kept, and how each release reads there.
struct THolder {
    const char* Name;
    const char* Vars;   // declarations of the chain's variables
    const char* Build;  // makes the chain of kLinks with its head in p
    const char* Store;  // moves the head from p to the holder
    const char* ToNil;  // lets go of the head by assigning nil
    const char* Object; // the head, for Free and Clear
    bool HasClear;
};

const THolder kHolders[] = {
    {"string list variable", "p, l: TStringList; a: array of TStringList; r: TBox; i: Integer;",
     "p := nil; for i := 1 to %1 do begin l := TStringList.Create; l.AddObject('', p); p := l; end; "
     "l := nil;",
     "", "p := nil;", "p", true},
    {"array element", "p, l: TStringList; a: array of TStringList; r: TBox; i: Integer;",
     "p := nil; for i := 1 to %1 do begin l := TStringList.Create; l.AddObject('', p); p := l; end; "
     "l := nil;",
     "SetLength(a, 1); a[0] := p; p := nil;", "a := nil;", "a[0]", true},
    {"record field", "p, l: TStringList; a: array of TStringList; r: TBox; i: Integer;",
     "p := nil; for i := 1 to %1 do begin l := TStringList.Create; l.AddObject('', p); p := l; end; "
     "l := nil;",
     "r.L := p; p := nil;", "r.L := nil;", "r.L", true},
    {"host class with an object field", "p, k: TLink; i: Integer;",
     "p := nil; for i := 1 to %1 do begin k := TLink.Create; k.Next := p; p := k; end; k := nil;", "",
     "p := nil;", "p", false},
};

enum class TRelease { Nil, Free, Clear, RoutineEnd, RunEnd };

struct TReleaseCase {
    const char* Name;
    TRelease Release;
};

const TReleaseCase kReleases[] = {
    {":= nil", TRelease::Nil},
    {"Free", TRelease::Free},
    {"Clear", TRelease::Clear},
    {"end of the routine", TRelease::RoutineEnd},
    {"end of the run", TRelease::RunEnd},
};

QString ChainScript(const THolder& aHolder, TRelease aRelease, int aLinks) {
    const QString make = QString::fromLatin1(aHolder.Build).arg(aLinks) + QLatin1Char(' ') +
                         QString::fromLatin1(aHolder.Store);
    const QString vars = QString::fromLatin1(aHolder.Vars);
    const QString head = QStringLiteral("type TBox = record L: TStringList; end;\n");
    const QString object = QString::fromLatin1(aHolder.Object);
    switch (aRelease) {
    case TRelease::Nil:
        return head + QStringLiteral("var %1\nbegin\n  %2\n  %3\n  Output('released');\nend.")
                          .arg(vars, make, QString::fromLatin1(aHolder.ToNil));
    case TRelease::Free:
    case TRelease::Clear:
        return head + QStringLiteral("var %1\nbegin\n  %2\n  %3.%4;\n  Output('released');\nend.")
                          .arg(vars, make, object,
                               aRelease == TRelease::Free ? QStringLiteral("Free") : QStringLiteral("Clear"));
    case TRelease::RoutineEnd:
        return head + QStringLiteral("procedure Build;\nvar %1\nbegin\n  %2\nend;\n"
                                     "begin\n  Build;\n  Output('released');\nend.")
                          .arg(vars, make);
    case TRelease::RunEnd:
        return head + QStringLiteral("var %1\nbegin\n  %2\n  Output('released');\nend.").arg(vars, make);
    }
    return QString();
}

// What a script wrote, or its error, and whether a host link outlived it.
QString RunChain(const QString& aScript, const std::shared_ptr<TScriptEnvironment>& aEnvironment) {
    QString outcome;
    try {
        outcome = RunScript(aScript, aEnvironment);
    } catch (const Exception& e) {
        outcome = e.Message();
    }
    if (TLink::sAlive.load() != 0) {
        outcome += QStringLiteral(" (%1 links left)").arg(TLink::sAlive.load());
    }
    return outcome;
}

// Every holder with every release, each in a child process (a crash fails its case only): on the
// child's main thread, or on a worker with aStackSize bytes of stack when that is not 0.
QStringList RunEveryChain(uint aStackSize) {
    const auto environment = LinkEnvironment();
    QStringList outcomes;
    for (const THolder& holder : kHolders) {
        for (const TReleaseCase& release : kReleases) {
            if (release.Release == TRelease::Clear && !holder.HasClear) {
                continue;
            }
            const QString script = ChainScript(holder, release.Release, kLinks);
            const TIsolatedOutcome outcome = RunIsolated(
                [&] {
                    if (aStackSize == 0) {
                        return RunChain(script, environment);
                    }
                    QString result;
                    const std::unique_ptr<QThread> worker(
                        QThread::create([&] { result = RunChain(script, environment); }));
                    worker->setStackSize(aStackSize);
                    worker->start();
                    worker->wait();
                    return result;
                },
                kPatience);
            outcomes << QStringLiteral("%1, %2: %3")
                            .arg(QString::fromLatin1(holder.Name), QString::fromLatin1(release.Name),
                                 outcome.Returned ? outcome.Result
                                 : outcome.Hung   ? QStringLiteral("never returned")
                                                  : QStringLiteral("died of signal %1").arg(outcome.Signal));
        }
    }
    return outcomes;
}

QStringList Expected() {
    QStringList expected;
    for (const THolder& holder : kHolders) {
        for (const TReleaseCase& release : kReleases) {
            if (release.Release != TRelease::Clear || holder.HasClear) {
                expected << QStringLiteral("%1, %2: released")
                                .arg(QString::fromLatin1(holder.Name), QString::fromLatin1(release.Name));
            }
        }
    }
    return expected;
}

} // namespace

TEST(ScriptObjectChains, ALongChainGoesWithoutRecursionOnTheMainThread) {
    EXPECT_EQ(RunEveryChain(0), Expected());
}

// The program's workers get the default stack of a thread; this one gets far less. The thread
// checker's frames are several times larger than a plain build's, so its stack grows with them.
TEST(ScriptObjectChains, ALongChainGoesWithoutRecursionOnAWorkerWithASmallStack) {
#if defined(__SANITIZE_THREAD__)
    constexpr uint kSmallStack = 4 * 512 * 1024;
#else
    constexpr uint kSmallStack = 512 * 1024;
#endif
    EXPECT_EQ(RunEveryChain(kSmallStack), Expected());
}

// The host's own lists: a chain a host builds and a list's own Delete and Objects[] reassignment.
TEST(ScriptObjectChains, AHostsChainAndASingleLinkLetGoOfGoToo) {
    const auto chain = [] {
        auto head = std::make_shared<TScriptStringList>();
        for (int i = 0; i < kLinks; ++i) {
            auto next = std::make_shared<TScriptStringList>();
            next->AddObject(QString(), std::move(head));
            head = std::move(next);
        }
        return head;
    };
    const TIsolatedOutcome outcome = RunIsolated(
        [&chain] {
            QStringList done;
            auto byDestruction = chain();
            byDestruction.reset();
            done << QStringLiteral("destroyed");
            auto holder = std::make_shared<TScriptStringList>();
            holder->AddObject(QStringLiteral("deleted"), chain());
            holder->Delete(0);
            done << QStringLiteral("Delete");
            holder->AddObject(QStringLiteral("replaced"), chain());
            holder->SetObjects(0, nullptr);
            done << QStringLiteral("Objects[]");
            holder->AddObject(QStringLiteral("text set"), chain());
            holder->SetText(QStringLiteral("a\nb"));
            done << QStringLiteral("Text %1").arg(holder->Count());
            holder->AddObject(QStringLiteral("dropped"), chain());
            holder->DropReferences();
            done << QStringLiteral("dropped %1").arg(holder->Objects(2) == nullptr);
            return done.join(QStringLiteral(", "));
        },
        kPatience);
    EXPECT_TRUE(outcome.Returned) << (outcome.Hung ? "never returned" : "died") << " after "
                                  << outcome.Result;
    EXPECT_EQ(outcome.Result, QStringLiteral("destroyed, Delete, Objects[], Text 2, dropped 1"));
}
