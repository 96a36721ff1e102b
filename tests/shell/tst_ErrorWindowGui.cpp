// The error window: its sizing from the message, closing, and "Send error report" through a local
// mail-relay stub that records what it was sent.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "fException.h"
#include "fInfo.h"
#include "uErrorReport.h"
#include "uExceptions.h"
#include "uShellUiHooks.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <mutex>

namespace {
using namespace std::chrono_literals;

// The mail relay: records every request to "send_mail.php" and answers with the given status.
class TRelayStub {
public:
    TRelayStub() {
        // The handler runs on the server's thread, so every field it touches is guarded by fMutex.
        // Each raw body is appended, while fFields is rebuilt from the latest request only. The
        // reply is an XML element whose status and msg attributes come from Answer.
        fServer.Server().Post("/send_mail.php",
                              [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                  const std::lock_guard lock(fMutex);
                                  fBodies.push_back(aRequest.body);
                                  // Cleared each time so that Field reports only the newest
                                  // request's parameters.
                                  fFields.clear();
                                  for (const auto& [name, value] : aRequest.params) {
                                      fFields[QString::fromStdString(name)] = QString::fromStdString(value);
                                  }
                                  aResponse.set_content("<?xml version=\"1.0\"?><result status=\"" + fStatus +
                                                            "\" msg=\"" + fMsg + "\"/>",
                                                        "text/xml");
                              });
        // Started only after the route is registered, so no request can arrive before the handler
        // exists.
        fServer.Start();
    }

    // Sets the reply for the requests that follow. Until it is called, the reply is status "ok"
    // with an empty msg.
    void Answer(const std::string& aStatus, const std::string& aMsg) {
        const std::lock_guard lock(fMutex);
        fStatus = aStatus;
        fMsg = aMsg;
    }
    // Returns a copy under the lock, so the test thread can read while the server thread appends.
    std::vector<std::string> Bodies() {
        const std::lock_guard lock(fMutex);
        return fBodies;
    }
    QString Field(const QString& aName) {
        const std::lock_guard lock(fMutex);
        return fFields.value(aName);
    }
    int Port() const { return fServer.Port(); }

private:
    TLocalHttpServer fServer;
    std::mutex fMutex;
    std::string fStatus = "ok";
    std::string fMsg;
    std::vector<std::string> fBodies;
    QMap<QString, QString> fFields;
};

// Stands in for the relay request of the program's mail-relay client: posts the body and checks the
// reply's status.
TPostToMailRelay PostTo(int aPort) {
    // A new client is made for each post to the given local port. No result at all, meaning the
    // relay could not be reached, throws. So does any status other than "ok", in which case the
    // message carries the status and the msg attribute on separate lines.
    return [aPort](const QByteArray& aBody) {
        httplib::Client client("127.0.0.1", aPort);
        const httplib::Result result =
            client.Post("/send_mail.php", aBody.toStdString(), "application/x-www-form-urlencoded");
        if (!result) {
            throw Exception(QStringLiteral("The mail relay could not be reached."));
        }
        QXmlStreamReader reply(QByteArray::fromStdString(result->body));
        // Moves to the root element, whose attributes carry the status and msg.
        reply.readNextStartElement();
        const QString status = reply.attributes().value(QStringLiteral("status")).toString();
        if (status != QStringLiteral("ok")) {
            throw Exception(QStringLiteral("Send email failed. \r\nGot status: ") + status +
                            QStringLiteral("\r\nError message: ") +
                            reply.attributes().value(QStringLiteral("msg")).toString());
        }
    };
}

// The "<full>" in the report checks that the mail escapes it; the expected HTML shows
// "&lt;full&gt;".
const QString kReport = QStringLiteral("EXCEPTION TRACER Exception: Exception\r\n  Message: Disk <full>\r\n");

class ErrorWindowGui : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks go in first, then the report names, then a sender bound to the relay's port.
        // The relay's port is ready because its constructor has already started the server. The
        // three strings show up as the auth, account and to fields.
        SetUiHooks(fHooks);
        SetErrorReportNames(DefaultErrorReportSubjectSuffix(), DefaultErrorReportHeader());
        fHooks->SetSendErrorReport(
            MakeErrorReportSender({QStringLiteral("tavrel"), QStringLiteral("reports@sender.example"),
                                   QStringLiteral("support@maker.example")},
                                  PostTo(fRelay.Port())));
    }
    void TearDown() override {
        // Undoes SetUp, with the hooks removed last.
        ClearErrorReportNames();
        SetUiHooks(nullptr);
    }

    // Clicks "Send error report" and waits until the send has ended and its result box was answered.
    void Send(TformException& aWindow, TAnsweredDialogs& aDialogs, const QString& aNote, bool aCancelNote) {
        // The answerer is installed before the click, so the note prompt and the result box opened
        // during the send get answered. The wait then lasts up to 30s for the send to end.
        TModalAnswerer answerer(aDialogs.Answer(aNote, aCancelNote));
        QTest::mouseClick(aWindow.btnSendReport, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !aWindow.Sending(); }, 30s));
    }

    TRelayStub fRelay;
    std::shared_ptr<TShellUiHooks> fHooks = std::make_shared<TShellUiHooks>();
};

} // namespace

TEST_F(ErrorWindowGui, SizesItselfToTheFirstHundredCharactersOfTheMessage) {
    struct TCase {
        const char* Name;
        QString Message;
        QString Shown;
        int Lines;
    };
    const QString longMessage = QStringLiteral("The file that stores your search information could not be "
                                               "written because the disk is full; free some space and try "
                                               "again later.");
    // Ensures the "long" case really is cut to 100 characters.
    ASSERT_GT(longMessage.size(), 100);
    const TCase cases[] = {
        {"short", QStringLiteral("Disk full"), QStringLiteral("Disk full"), 1},
        {"long", longMessage, longMessage.left(100), 1},
        {"three-lines", QStringLiteral("Could not save.\r\nThe disk is full.\r\nFree some space."),
         QStringLiteral("Could not save.\r\nThe disk is full.\r\nFree some space."), 3},
    };
    // The hooks hand out one window that is reused by every case, which is why each pass closes
    // it.
    TformException& window = fHooks->FormException();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(window.btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(window.btnSendReport->text(), QStringLiteral("&Send error report"));
    for (const TCase& c : cases) {
        // The memo shows at most 100 characters, while DebugInfo keeps the whole message.
        fHooks->ShowErrorWindow(c.Message, kReport + c.Message);
        ASSERT_TRUE(window.isVisible()) << c.Name;
        // The memo holds "\n" where the message had "\r\n".
        EXPECT_EQ(window.memoMessage->toPlainText(),
                  QString(c.Shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
            << c.Name;
        // The report keeps the whole message.
        EXPECT_EQ(window.DebugInfo(), kReport + c.Message) << c.Name;

        // The expected size is recomputed with the window's own font, from the widest shown line.
        const QFontMetrics metrics(window.font());
        int textWidth = 0;
        for (const QString& line : MemoLines(c.Shown)) {
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        }
        // Width is the text plus 5px on each side, but at least 141 + 75 + 10 + 12 = 238, the room
        // the two buttons need.
        const int width = std::max(2 * 5 + textWidth, 141 + 75 + 2 * 5 + 12);
        EXPECT_EQ(window.memoMessage->height(), metrics.height() * c.Lines) << c.Name;
        // Height is 7 + lines × line height + 25 for the buttons + 10. Three lines at height h
        // give 3h + 42.
        EXPECT_EQ(window.size(), QSize(width, 7 + metrics.height() * c.Lines + 25 + 10)) << c.Name;
        // The buttons keep their distance to the right and bottom edges, the memo to the right edge.
        EXPECT_EQ(window.btnSendReport->geometry(), QRect(width - 8 - 141, window.height() - 5 - 25, 141, 25))
            << c.Name;
        EXPECT_EQ(window.btnOK->geometry(), QRect(width - 155 - 75, window.height() - 5 - 25, 75, 25))
            << c.Name;
        EXPECT_EQ(window.memoMessage->geometry().right(), width - 5) << c.Name;
        SaveScreenshot(window, QStringLiteral("error-window-") + QString::fromLatin1(c.Name));
        window.close();
    }
    // An empty text gives no lines, and a trailing "\r\n" adds no empty line.
    EXPECT_EQ(MemoLines(QString()).size(), 0);
    EXPECT_EQ(MemoLines(QStringLiteral("one\r\n")), QStringList{QStringLiteral("one")});
}

TEST_F(ErrorWindowGui, OKAndEscapeClose) {
    TformException& window = fHooks->FormException();
    fHooks->ShowErrorWindow(QStringLiteral("Disk full"), kReport);
    QTest::mouseClick(window.btnOK, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    fHooks->ShowErrorWindow(QStringLiteral("Disk full"), kReport);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Escape also hides the window, and the result still reads Accepted.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(ErrorWindowGui, SendsTheReportThroughTheRelayAndSaysHowItWent) {
    struct TCase {
        const char* Name;
        std::string Status;
        std::string Msg;
        QString Note;
        bool CancelNote;
        QString ExpectedNote; // as the mail shows it
        QString ExpectedBox;
    };
    const QString sent =
        QStringLiteral("information: The report was sent succesfully.\nThanks for your cooperation!");
    const TCase cases[] = {
        {"sent", "ok", "", QStringLiteral("Reach me at me@home.example & <soon>"), false,
         QStringLiteral("Reach me at me@home.example &amp; &lt;soon&gt;"), sent},
        {"note-cancelled", "ok", "", QStringLiteral("typed, then cancelled"), true, QString(), sent},
        {"refused", "fail", "x", QStringLiteral("note"), false, QStringLiteral("note"),
         QStringLiteral("warning: The report was NOT sent successfully. \nThe following error occured: \n"
                        "Send email failed. \nGot status: fail\nError message: x")},
    };
    TformException& window = fHooks->FormException();
    for (const TCase& c : cases) {
        // The relay's answer is set before the send, and the body count is taken first because the
        // relay keeps bodies across cases.
        fRelay.Answer(c.Status, c.Msg);
        const std::size_t before = fRelay.Bodies().size();
        fHooks->ShowErrorWindow(QStringLiteral("Disk full"), kReport);
        TAnsweredDialogs dialogs;
        Send(window, dialogs, c.Note, c.CancelNote);

        // Each send asks for exactly one note and shows exactly one result box.
        EXPECT_EQ(dialogs.Notes,
                  QStringList{QStringLiteral("Custom note: Enter a note and/or email address for reply")})
            << c.Name;
        EXPECT_EQ(dialogs.Boxes, QStringList{c.ExpectedBox}) << c.Name;
        // After the send, the window is closed, the busy dialog is hidden and the button is
        // enabled again.
        EXPECT_FALSE(window.isVisible()) << c.Name;
        EXPECT_FALSE(fHooks->BusyVisible()) << c.Name;
        EXPECT_TRUE(window.btnSendReport->isEnabled()) << c.Name;

        ASSERT_EQ(fRelay.Bodies().size(), before + 1) << c.Name;
        const QString body = QString::fromStdString(fRelay.Bodies().back());
        QStringList names;
        // Splitting on '&' and taking each name before '=' checks the fields and their fixed
        // order.
        for (const QString& field : body.split(QLatin1Char('&'))) {
            names << field.section(QLatin1Char('='), 0, 0);
        }
        EXPECT_EQ(names, QStringList({"auth", "account", "to", "subject", "content", "from", "message"}))
            << c.Name;
        EXPECT_EQ(fRelay.Field(QStringLiteral("auth")), QStringLiteral("tavrel"));
        EXPECT_EQ(fRelay.Field(QStringLiteral("account")), QStringLiteral("reports@sender.example"));
        EXPECT_EQ(fRelay.Field(QStringLiteral("to")), QStringLiteral("support@maker.example"));
        EXPECT_EQ(fRelay.Field(QStringLiteral("subject")),
                  QStringLiteral("Quorvane error report: Quorvane") + QStringLiteral(QV_VERSION));
        EXPECT_EQ(fRelay.Field(QStringLiteral("content")),
                  QStringLiteral("Content-type: text/html; charset=utf-8"));
        EXPECT_EQ(fRelay.Field(QStringLiteral("from")),
                  QStringLiteral("Quorvane error report <reports@sender.example>"));
        // The message field is Base64 of UTF-8 HTML.
        const QString html =
            QString::fromUtf8(QByteArray::fromBase64(fRelay.Field(QStringLiteral("message")).toLatin1()));
        // The note is escaped (& < >), the report's "\r\n" becomes "<br/>", and a cancelled note
        // leaves the note text empty.
        EXPECT_EQ(html, QStringLiteral("<html><head></head><body><div><p>Application: Quorvane - ") +
                            QStringLiteral(QV_VERSION) + QStringLiteral("</p></div><p>Custom note: ") +
                            c.ExpectedNote +
                            QStringLiteral("</p><p>EXCEPTION TRACER Exception: Exception<br/>  Message: Disk "
                                           "&lt;full&gt;<br/></p></body></html>"))
            << c.Name;
    }
}

TEST_F(ErrorWindowGui, WithoutARelaySayingSo) {
    // This window is built directly rather than taken from the hooks. Its result box says no relay
    // is set up, even though SetUp gave the hooks a sender.
    TformException window;
    window.Execute(QStringLiteral("Disk full"), kReport);
    TAnsweredDialogs dialogs;
    Send(window, dialogs, QString(), false);
    EXPECT_EQ(dialogs.Boxes, QStringList{QStringLiteral(
                                 "warning: The report was NOT sent successfully. \nThe following error "
                                 "occured: \nNo mail relay is set up to send error reports.")});
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ErrorWindowGui, ShowsTheBusyDialogWhileSending) {
    // The relay answers only after the test has seen the busy dialog.
    std::atomic<bool> seen{false};
    std::atomic<bool> busyWhileSending{false};
    // The sender spins until `seen` is set, which the test does only after checking the busy
    // state. Since the click returns while the sender still waits, the checks at 438 and 439 see
    // the send in progress.
    fHooks->SetSendErrorReport([&](const QString&, const QString&) {
        while (!seen) {
            std::this_thread::sleep_for(1ms);
        }
    });
    TformException& window = fHooks->FormException();
    fHooks->ShowErrorWindow(QStringLiteral("Disk full"), kReport);
    TAnsweredDialogs dialogs;
    TModalAnswerer answerer(dialogs.Answer());
    QTest::mouseClick(window.btnSendReport, Qt::LeftButton);
    // While sending, the busy dialog is expected with no cancel button, and the send button is
    // disabled.
    busyWhileSending = fHooks->BusyVisible() && !fHooks->FrmInfo().btnCancel->isVisible();
    EXPECT_FALSE(window.btnSendReport->isEnabled());
    seen = true;
    // Releases the sender, waits for the send to end, and then the busy dialog must be hidden.
    ASSERT_TRUE(WaitFor([&] { return !window.Sending(); }, 30s));
    EXPECT_TRUE(busyWhileSending);
    EXPECT_FALSE(fHooks->BusyVisible());
}
