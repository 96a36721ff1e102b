// The service client against a local service: placeholders filled with encoded parameters, the
// sign-in made on its own after "unauthorized", the https-to-http retry (never for the sign-in),
// XML and JSON answers and their errors, and passwords kept out of messages.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uExceptions.h"
#include "uRestClient.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// The account the stub accepts. The password holds "&", "=" and a space, so a sign-in that sent it
// unencoded would split or change it and fail to match.
const QString kUser = QStringLiteral("bob");
const QString kPassword = QStringLiteral("p&ss=1 x");

// The maker's service as far as the program uses it: a property look-up that answers
// "unauthorized" until a sign-in with the right name and password arrived.
class TServiceStub {
public:
    // Registers two routes on the given server: /svc/ answers through Answer, and /echo reflects
    // the request. The fixture declares fService after fServer, so the server exists here, and it
    // is started later in SetUp.
    explicit TServiceStub(TLocalHttpServer& aServer) {
        aServer.Server().Get("/svc/", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            aResponse.set_content(Answer(aRequest), "text/plain; charset=utf-8");
        });
        // Every parameter as name=value lines, and the query exactly as it came.
        aServer.Server().Get("/echo", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            // target is the path and query exactly as sent. The first line shows the client's
            // encoding, and the lines after it show how the server decoded each parameter.
            std::string answer = aRequest.target + "\n";
            for (const auto& [name, value] : aRequest.params) {
                answer += name + "=" + value + "\n";
            }
            aResponse.set_content(answer, "text/plain; charset=utf-8");
        });
    }

    // Lets a test begin already signed in, leaving out the sign-in round.
    void SetSignedIn(bool aSignedIn) {
        const std::lock_guard lock(fMutex);
        fSignedIn = aSignedIn;
    }
    // Returns a copy taken under the lock, because handler threads may append while the test
    // reads.
    std::vector<std::pair<std::string, std::string>> Logins() {
        const std::lock_guard lock(fMutex);
        return fLogins;
    }
    int PropertyRequests() {
        const std::lock_guard lock(fMutex);
        return fPropertyRequests;
    }

private:
    // Every sign-in is recorded whatever its result, and only the right name and password set
    // fSignedIn. Any other page or action gets "unknown request", and an unknown property name
    // gets the empty text.
    std::string Answer(const httplib::Request& aRequest) {
        const std::lock_guard lock(fMutex);
        const std::string page = aRequest.get_param_value("page");
        const std::string action = aRequest.get_param_value("action");
        const std::string name = aRequest.get_param_value("name");
        if (page == "User" && action == "Login") {
            const std::string pass = aRequest.get_param_value("pass");
            fLogins.emplace_back(name, pass);
            // The || keeps an earlier successful sign-in when a later one is wrong.
            fSignedIn = fSignedIn || (name == kUser.toStdString() && pass == kPassword.toStdString());
            return "welcome";
        }
        if (page != "Property" || action != "GetValue") {
            return "unknown request";
        }
        // Counted before the sign-in check, so refused look-ups count too, and tests can see a
        // retry.
        ++fPropertyRequests;
        if (!fSignedIn) {
            return "unauthorized";
        }
        static const std::map<std::string, std::string> values = {
            {"LatestVersion", "12.62"},
            {"a&b=c", "odd name"},
            {"xml", "<props><p name=\"x\">1</p></props>"},
            {"badxml", "<props><p>"},
            {"json", "{\"version\":\"12.62\",\"size\":5}"},
            {"array", "[1,2]"},
            {"badjson", "{\"version\":"},
        };
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }

    // Guards the three fields below, which the server's handler threads and the test thread both
    // use.
    std::mutex fMutex;
    bool fSignedIn = false;
    int fPropertyRequests = 0;
    std::vector<std::pair<std::string, std::string>> fLogins;
};

class RestClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An https request to this plain server ends quickly: the server drops a connection whose
        // first line does not come.
        fServer.Server().set_read_timeout(std::chrono::milliseconds(100));
        // Started after the read time-out is set and after fService has added its routes.
        fServer.Start();
    }

    QString BaseUrl() const { return fServer.Url(QStringLiteral("/svc/")); }
    // Same host and port as the plain server but with https, so the handshake fails and the
    // client's fallback to http can be seen.
    QString HttpsBaseUrl() const { return QStringLiteral("https://") + fServer.HostAndPort() + "/svc/"; }

    TLocalHttpServer fServer;
    // Declared after fServer so its constructor can add routes to a server that is already built.
    TServiceStub fService{fServer};
};

TEST_F(RestClientTest, PlaceholdersTakeEncodedParametersAndUnknownNumbersStay) {
    struct Case {
        const char* url;
        QStringList params;
        const char* target;
    };
    // The first value holds "&" and "=", and there are six values, so "$7" has nothing to fill it.
    const QStringList six = {"a&b=c", "2", "3", "4", "5", "6"};
    // $n takes the n-th value URL-encoded, $0 and numbers past the list stay as written, and $10
    // is read whole rather than as $1 followed by 0. "é ü" becomes %E9%20%FC, one byte for each
    // accented letter.
    const Case cases[] = {
        // "&" and "=" inside a value cannot add query keys.
        {"/echo?a=$1&g=$7", six, "/echo?a=a%26b%3Dc&g=$7"},
        {"/echo?x=$0&y=$2$1", {"one", "two"}, "/echo?x=$0&y=twoone"},
        {"/echo?ten=$10&one=$1", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "/echo?ten=10&one=1"},
        // A filled value is never read again as a placeholder.
        {"/echo?a=$1&b=$2", {"$2", "plain"}, "/echo?a=%242&b=plain"},
        {"/echo?v=$1", {"é ü"}, "/echo?v=%E9%20%FC"},
    };
    TRESTConnection connection(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString answer = connection.GetRESTResponce(fServer.Url(QString::fromUtf8(c.url)), c.params);
        // Only the echo's first line, the raw target, is compared, so the check rests on the
        // client's encoding alone.
        EXPECT_EQ(answer.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.target));
    }
    const QString answer = connection.GetRESTResponce(fServer.Url("/echo?a=$1&g=$7"), six);
    // The full echo shows that the server decoded the value back into a single key a equal to
    // "a&b=c", and that g kept the literal $7.
    EXPECT_EQ(answer, QStringLiteral("/echo?a=a%26b%3Dc&g=$7\na=a&b=c\ng=$7\n"));
}

TEST_F(RestClientTest, UnauthorizedAnswerSignsInOnceAndAsksAgain) {
    TRestClient client(nullptr, BaseUrl(), kUser, kPassword);
    // The first look-up is refused, so the client signs in once and asks again: two property
    // requests and one login.
    EXPECT_EQ(client.Prop().GetValue(QStringLiteral("LatestVersion")), QStringLiteral("12.62"));
    ASSERT_EQ(fService.Logins().size(), 1u);
    EXPECT_EQ(fService.Logins()[0].first, kUser.toStdString());
    // The stub decoded exactly the password's text, so the sign-in query kept "&", "=" and the
    // space inside the value.
    EXPECT_EQ(fService.Logins()[0].second, kPassword.toStdString());
    EXPECT_EQ(fService.PropertyRequests(), 2);
    // Signed in: the next look-up goes straight through, with an encoded name.
    EXPECT_EQ(client.Prop().GetValue(QStringLiteral("a&b=c")), QStringLiteral("odd name"));
    EXPECT_EQ(fService.Logins().size(), 1u);
    // Still one login, and the property count goes from 2 to 3 with no new sign-in.
    EXPECT_EQ(fService.PropertyRequests(), 3);
}

TEST_F(RestClientTest, ServiceThatKeepsRefusingNamesThePathAndNeverThePassword) {
    TRestClient client(nullptr, BaseUrl(), kUser, QStringLiteral("wrong"));
    const QString message =
        ExceptionMessageOf([&] { client.Prop().GetValue(QStringLiteral("LatestVersion")); });
    // The message shows the path with its $1 placeholder, not the filled name, and no password.
    // There was only one sign-in before the second refusal raised.
    EXPECT_EQ(message, QStringLiteral("Not authorized to access: ?page=Property&action=GetValue&name=$1"));
    EXPECT_EQ(fService.Logins().size(), 1u);
    // A new account applies to the next request.
    client.SetAccount(kUser, kPassword);
    EXPECT_EQ(client.Prop().GetValue(QStringLiteral("LatestVersion")), QStringLiteral("12.62"));
}

TEST_F(RestClientTest, FailedHttpsLookUpIsAskedOnceMoreOverHttp) {
    // Already signed in, so only the https fallback is tested.
    fService.SetSignedIn(true);
    TRestClient client(nullptr, HttpsBaseUrl(), kUser, kPassword);
    EXPECT_EQ(client.Prop().GetValue(QStringLiteral("LatestVersion")), QStringLiteral("12.62"));
    // The https attempt fails at the handshake and never reaches the handler, so one property
    // request means a single retry over http.
    EXPECT_EQ(fService.PropertyRequests(), 1);
    EXPECT_TRUE(fService.Logins().empty());
}

TEST_F(RestClientTest, SignInIsNeverSentOverHttpAndItsFailureHidesThePassword) {
    TRestClient client(nullptr, HttpsBaseUrl(), kUser, QStringLiteral("secret-word"));
    const QString message =
        ExceptionMessageOf([&] { client.Prop().GetValue(QStringLiteral("LatestVersion")); });
    // The look-up itself came through over http and was refused; the sign-in stayed on https.
    EXPECT_EQ(fService.PropertyRequests(), 1);
    // No login reached this plain server: the sign-in was tried only over https, failed, and was
    // not retried over http.
    EXPECT_TRUE(fService.Logins().empty());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not GET URL: https://"))) << message.toStdString();
    // The message keeps the pass parameter but masks its value as ****.
    EXPECT_TRUE(message.contains(QStringLiteral("&pass=****"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("secret-word"))) << message.toStdString();
}

TEST_F(RestClientTest, XmlAndJsonAnswersAndTheirErrors) {
    fService.SetSignedIn(true);
    // A connection built directly from TRestClient's login and property paths, so parsing is
    // tested apart from the client.
    TVsRESTConnection connection(nullptr, BaseUrl(), TRestClient::LoginPath(), kUser, kPassword);
    const QString path = TRestClient::PropertyValuePath();

    // The single value fills the property path's $1 with the stub's name "xml".
    const QDomDocument xml = connection.GetRESTResponceXML(path, {QStringLiteral("xml")});
    EXPECT_EQ(xml.documentElement().firstChildElement().attribute(QStringLiteral("name")),
              QStringLiteral("x"));
    const QJsonObject json = connection.GetRESTResponceJSON(path, {QStringLiteral("json")});
    EXPECT_EQ(json.value(QStringLiteral("size")).toInt(), 5);

    const QString badXml =
        ExceptionMessageOf([&] { connection.GetRESTResponceXML(path, {QStringLiteral("badxml")}); });
    // A failed XML parse gives a message with some text before " XML is: ", then CRLF and the raw
    // answer.
    EXPECT_TRUE(badXml.endsWith(QStringLiteral(" XML is: \r\n<props><p>"))) << badXml.toStdString();
    EXPECT_GT(badXml.indexOf(QStringLiteral(" XML is: ")), 0);

    const QString array =
        ExceptionMessageOf([&] { connection.GetRESTResponceJSON(path, {QStringLiteral("array")}); });
    // The array is valid JSON but not an object, so it gets the fixed "Could not parse JSON."
    // message followed by its input.
    EXPECT_EQ(array, QStringLiteral("Could not parse JSON.  Input is: \r\n[1,2]"));
    const QString badJson =
        ExceptionMessageOf([&] { connection.GetRESTResponceJSON(path, {QStringLiteral("badjson")}); });
    EXPECT_TRUE(badJson.endsWith(QStringLiteral(" Input is: \r\n{\"version\":"))) << badJson.toStdString();
    // Broken JSON gets a different opening from the not-an-object case but ends the same way, with
    // the input.
    EXPECT_FALSE(badJson.startsWith(QStringLiteral("Could not parse JSON.")));
    EXPECT_GT(badJson.indexOf(QStringLiteral(" Input is: ")), 0);
}

} // namespace
