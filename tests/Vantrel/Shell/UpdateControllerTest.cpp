/*
 * Runs update checks end to end: a real HTTPS server on the loopback address serves feeds, the
 * controller fetches and judges them, and the tests look at the outcome, the log lines, the host's
 * record and the dialog. Two queues drive this. Network replies arrive through Qt's event loop, so
 * tests wait with processEventsUntil; the daily schedule and the reactions to changed settings sit
 * in a manual executor that moves when a test runs or advances it. The feed address is read from
 * the settings store, so it is stored before a check is started.
 */
#include "support/QtTestApplication.h"
#include "support/RecordingUpdateHost.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Shell/UpdateController.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Dialogs and network objects need an application object, so it is asked for before the tests run.
const bool withApplication = test::wantApplication(__FILE__);

namespace fs = std::filesystem;
using test::processEventsUntil;

// Declares the sparkle prefix that item() uses; without it a namespace-aware XML reader would
// reject the elements as not well-formed.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Vantrel</title>" +
           items + "</channel></rss>";
}

// The texts go in unescaped, so they must not contain markup characters. The default notes address
// is https, which is what gives the dialog its "Release Notes" button.
QByteArray item(const QByteArray& version, const QByteArray& notes = "https://vantrel.app/notes")
{
    return "<item><title>Vantrel " + version + "</title><sparkle:version>" + version +
           "</sparkle:version><sparkle:releaseNotesLink>" + notes + "</sparkle:releaseNotesLink></item>";
}

// An HTTPS server on the loopback address with a certificate made for the
// test; each path answers with a fixed response.
class FeedServer {
public:
    explicit FeedServer(const fs::path& directory)
    {
        // The certificate signs itself and the key has no passphrase, so nothing prompts. The
        // alternative name carries the IP address because the client connects by address, and that
        // is what the host check compares.
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                    "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                    (directory / "key.pem").string() + "' -out '" + (directory / "cert.pem").string() +
                                    "' >/dev/null 2>&1";
        // A nonzero status means that the tool is absent or failed; the constructor then stops
        // before it reads files that may not exist, and ready() stays false.
        ready_ = std::system(command.c_str()) == 0;
        if (!ready_)
            return;
        QFile certFile(QString::fromStdString((directory / "cert.pem").string()));
        QFile keyFile(QString::fromStdString((directory / "key.pem").string()));
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        certificate_ = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate_);
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        server_.setSslConfiguration(configuration);
        // Qt's 5 s for the handshake ran out with a dozen test programs on two
        // cores ("Connection closed"); the client's own limit ends a check
        // that never finishes.
        server_.setHandshakeTimeout(60'000);
        // This signal comes once a connection is in the pending queue, which for a TLS server is
        // after the handshake, so accept() finds a socket it can read from.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] { accept(); });
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; url() reads the chosen port back.
        ready_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    bool ready() const { return ready_; }
    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // What the client must trust.
    QSslConfiguration clientConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // The self-signed certificate becomes the sole authority, so verification stays switched
        // on and still succeeds.
        configuration.setCaCertificates({certificate_});
        return configuration;
    }
    void route(const QByteArray& path, const QByteArray& response) { routes_[path] = response; }
    // The length is taken from the body itself, and "Connection: close" matches accept(), which
    // hangs up after one response.
    static QByteArray ok(const QByteArray& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    void accept()
    {
        // Loops until the queue is empty, since more than one connection may be waiting by the
        // time this runs.
        while (QTcpSocket* pending = server_.nextPendingConnection()) {
            auto* socket = qobject_cast<QSslSocket*>(pending);
            // One buffer for each connection, kept alive by the handler that captures it, because
            // a request may arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // A blank line ends the request's headers; before that the path may be incomplete.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                // "GET /feed.xml HTTP/1.1" split at spaces has "/feed.xml" at index 1. value()
                // gives an empty path when there is no such part, which ends in the 404 below.
                const QByteArray path = buffer->split(' ').value(1);
                const auto found = routes_.find(path);
                socket->write(found != routes_.end()
                                  ? found->second
                                  : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                // Closes after the bytes already written have gone out, so a large body is not cut
                // short.
                socket->disconnectFromHost();
            });
            // Deleted later, not at once, because the socket is still emitting its own signal
            // here.
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    bool ready_ = false;
    QSslServer server_;
    QSslCertificate certificate_;
    // Complete raw responses by path, status line and headers included, so a test can serve a
    // redirect or leave out the length.
    std::map<QByteArray, QByteArray> routes_;
};

// Joins a server, a store, a manual executor and a recording host to one controller whose own
// version is 1.1. The controller is not started here: a test either calls check() or start()
// itself.
class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vantrel-updates-XXXXXX";
        // mkdtemp writes the real name over the X characters, so the pattern must be a writable
        // array, and it holds the directory's path afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        server_ = std::make_unique<FeedServer>(root_);
        // A fatal failure here skips the test body, though TearDown still runs and copes with a
        // controller that was never made.
        ASSERT_TRUE(server_->ready()) << "cannot make the certificate or listen";
        controller_ = std::make_unique<UpdateController>(settings_, main_, *AppVersion::parse("1.1"));
        controller_->setSslConfiguration(server_->clientConfiguration());
        controller_->setHost(&host_);
        checkObserver_ =
            controller_->checkFinished.connect([this](UpdateController::Outcome outcome) { outcome_ = outcome; });
        // The capture takes the standard factory before the assignment replaces it, so the wrapper
        // records the prompt and then builds the real dialog instead of calling itself.
        controller_->dialogFactory = [this, standard = controller_->dialogFactory](const UpdatePrompt& prompt) {
            prompts_.push_back(prompt);
            auto dialog = standard(prompt);
            // A plain observer: the dialog itself goes back to the controller, and the QPointer
            // turns null when it is deleted.
            dialog_ = qobject_cast<QMessageBox*>(dialog.get());
            return dialog;
        };
        // The tests compare the lines on stderr word for word, so logging must be on; it is
        // switched off again in TearDown.
        Log::setEnabled(true);
    }
    void TearDown() override
    {
        Log::setEnabled(false);
        // The controller goes before the server it may still be talking to, and the directory goes
        // last.
        controller_.reset();
        server_.reset();
        fs::remove_all(root_);
    }

    // Points the feed at the path, checks, and waits for the outcome.
    UpdateController::Outcome check(const QString& address, bool userInitiated = false)
    {
        // While the controller has not started, storing an address sets off no check of its own,
        // so checkNow() accounts for the one request.
        settings_.setString(UpdateController::feedKey, address.toStdString());
        // Without this the wait below would end at once on the outcome of the previous check.
        outcome_.reset();
        controller_->checkNow(userInitiated);
        EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }));
        // A timeout has already been recorded as a failure by then; the fallback just avoids
        // reading an empty optional.
        return outcome_.value_or(UpdateController::Outcome::failed);
    }

    fs::path root_;
    std::unique_ptr<FeedServer> server_;
    MemorySettingsStore settings_;
    // Holds delayed work until a test moves it on, so a day's wait takes no real time.
    ManualExecutor main_;
    // Outlives the controller.
    testsupport::RecordingUpdateHost host_;
    std::unique_ptr<UpdateController> controller_;
    Connection checkObserver_;
    std::optional<UpdateController::Outcome> outcome_;
    std::vector<UpdatePrompt> prompts_;
    QPointer<QMessageBox> dialog_;
};

// The newest item is placed neither first nor last: 1.0.9 is older than the running 1.1, 1.1.5 is
// newer, and 1.2.0 beats both. A choice by position would fail.
TEST_F(UpdateControllerTest, AScheduledCheckAnnouncesTheNewestVersionOnce)
{
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.0.9") + item("1.2.0") + item("1.1.5"))));
    test::StderrCapture capture;
    EXPECT_EQ(check(server_->url("/feed.xml")), UpdateController::Outcome::newer);
    EXPECT_EQ(host_.found, std::vector<std::string>{"1.2.0"});
    EXPECT_EQ(controller_->availableVersion(), "1.2.0");
    EXPECT_EQ(capture.text(), "update check: 1.2.0 available\n");
    EXPECT_EQ(main_.pendingCount(), 1u) << "the next check is a day later";
    EXPECT_EQ(main_.nextDelay(), std::chrono::seconds(24 * 60 * 60));
}

TEST_F(UpdateControllerTest, AUserCheckDoesNotAnnounceAndUpToDateClearsTheVersion)
{
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.3"))));
    // 1.1.0 equals the running 1.1, since absent parts count as zero, and 0.9 is older, so nothing
    // here is an update and the version found before is cleared.
    server_->route("/old.xml", FeedServer::ok(feed(item("1.1.0") + item("0.9"))));
    EXPECT_EQ(check(server_->url("/feed.xml"), true), UpdateController::Outcome::newer);
    EXPECT_TRUE(host_.found.empty());
    EXPECT_EQ(controller_->availableVersion(), "1.3");
    EXPECT_EQ(check(server_->url("/old.xml"), true), UpdateController::Outcome::upToDate);
    EXPECT_EQ(controller_->availableVersion(), std::nullopt);
}

// Compares the whole label and returns null when no button has it, which the tests also use to
// show that a button is absent.
QAbstractButton* buttonNamed(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST_F(UpdateControllerTest, AUserCheckShowsTheNewVersionUntilTheDialogIsClosed)
{
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.4.2", "https://vantrel.app/notes/1.4.2"))));
    EXPECT_EQ(check(server_->url("/feed.xml"), true), UpdateController::Outcome::newer);
    EXPECT_TRUE(host_.found.empty()) << "the dialog announces it, not the menu";
    EXPECT_EQ(controller_->availableVersion(), "1.4.2");
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].kind, UpdatePrompt::Kind::newer);
    EXPECT_EQ(prompts_[0].version, QStringLiteral("1.4.2"));
    EXPECT_EQ(prompts_[0].releaseNotes, QStringLiteral("https://vantrel.app/notes/1.4.2"));
    ASSERT_TRUE(dialog_);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->parentWidget(), nullptr);
    EXPECT_FALSE(dialog_->isModal());
    // Parts of the text come from the feed, and plain text keeps markup in them from being
    // interpreted.
    EXPECT_EQ(dialog_->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog_->text().contains(QStringLiteral("Vantrel 1.4.2 is out"))) << dialog_->text().toStdString();
    EXPECT_NE(buttonNamed(*dialog_, QStringLiteral("Release Notes")), nullptr);

    QAbstractButton* ok = dialog_->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Closing the dialog counts as having seen the version, so it is no longer offered.
    EXPECT_EQ(controller_->availableVersion(), std::nullopt);
    // The pointer is still set: closing hides the dialog without deleting it.
    ASSERT_TRUE(dialog_);
    EXPECT_FALSE(dialog_->isVisible()) << "closing hides the dialog";

    // The next check's dialog replaces the hidden one.
    QPointer<QMessageBox> first = dialog_;
    check(server_->url("/feed.xml"), true);
    // The old dialog must be gone, not merely hidden, or each check would leave another one
    // behind.
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(dialog_);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(controller_->availableVersion(), "1.4.2");
}

// "Release Notes" hands the address to the application, which opens it
// through the desktop (and says so when nothing can open it).
TEST_F(UpdateControllerTest, ReleaseNotesGoToTheApplicationsLinkOpener)
{
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.4.2", "https://vantrel.app/notes/1.4.2"))));
    EXPECT_EQ(check(server_->url("/feed.xml"), true), UpdateController::Outcome::newer);
    ASSERT_TRUE(dialog_);
    QAbstractButton* notes = buttonNamed(*dialog_, QStringLiteral("Release Notes"));
    ASSERT_NE(notes, nullptr);
    QTest::mouseClick(notes, Qt::LeftButton);
    // Exactly one address arrives at the host, unchanged from the feed.
    EXPECT_EQ(host_.opened, std::vector<QUrl>{QUrl(QStringLiteral("https://vantrel.app/notes/1.4.2"))});
}

TEST_F(UpdateControllerTest, AUserCheckSaysUpToDateOrWhyItFailed)
{
    server_->route("/old.xml", FeedServer::ok(feed(item("1.1.0"))));
    // The version is good but the notes address is not a web link: the update is still shown,
    // without a button for the notes.
    server_->route("/notes.xml", FeedServer::ok(feed(item("2.0", "javascript:alert(1)"))));
    struct Row {
        QString address;
        UpdatePrompt::Kind kind;
        QString text;
    };
    // The up-to-date text names the running version as 1.1, not the feed's 1.1.0.
    const std::vector<Row> rows{
        {server_->url("/old.xml"), UpdatePrompt::Kind::upToDate,
         QStringLiteral("You're up to date.\n\nVantrel 1.1 is the newest version available.")},
        {QStringLiteral("http://127.0.0.1/feed.xml"), UpdatePrompt::Kind::failed,
         QStringLiteral("The update check failed.\n\nThe feed address is not https.")},
        {server_->url("/notes.xml"), UpdatePrompt::Kind::newer,
         QStringLiteral(
             "A new version of Vantrel is available.\n\nVantrel 2.0 is out. Install it the way you installed Vantrel.")},
    };
    for (const Row& row : rows) {
        // Cleared for each row so that the size check below proves one prompt for this check
        // alone.
        prompts_.clear();
        check(row.address, true);
        ASSERT_EQ(prompts_.size(), 1u) << row.address.toStdString();
        EXPECT_EQ(prompts_[0].kind, row.kind) << row.address.toStdString();
        ASSERT_TRUE(dialog_);
        // Pictures for review when asked for.
        if (const char* pictures = std::getenv("VANTREL_PICTURES_DIR"))
            dialog_->grab().save(QString::fromUtf8(pictures) + "/update-dialog-" +
                                 QString::number(static_cast<int>(row.kind)) + ".png");
        EXPECT_EQ(dialog_->text(), row.text);
        EXPECT_EQ(buttonNamed(*dialog_, QStringLiteral("Release Notes")), nullptr) << "no web link, no button";
    }
    EXPECT_TRUE(host_.found.empty());
}

// The counterpart of a user's check: the version goes to the host, and the dialog factory is not
// called.
TEST_F(UpdateControllerTest, AScheduledCheckShowsNoDialog)
{
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.3"))));
    EXPECT_EQ(check(server_->url("/feed.xml")), UpdateController::Outcome::newer);
    EXPECT_TRUE(prompts_.empty());
    EXPECT_EQ(host_.found, std::vector<std::string>{"1.3"});
}

TEST_F(UpdateControllerTest, RefusalsGetOneLineAndAnnounceNothing)
{
    // Half a mebibyte above the limit, so the size is clearly over it and not a matter of one
    // byte.
    const QByteArray big(UpdateFeed::maximumBytes + 512 * 1024, 'x');
    server_->route("/big", FeedServer::ok(big));
    // Sent without a length header, so the limit can be noticed only by counting the bytes that
    // arrive. The same body under ok() states its length beforehand.
    server_->route("/big-chunked", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
    server_->route("/junk", FeedServer::ok("\x01\x02 not xml <<<"));
    server_->route("/html", FeedServer::ok("<html><body>hi</body></html>"));
    // This document type declaration stands in otherwise well-formed XML, so it must be refused
    // for itself and not as a syntax error.
    server_->route("/dtd", FeedServer::ok("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss/>"));
    // Points from https to the same address over http; the check must end at the redirect instead
    // of following it.
    server_->route("/to-http",
                   "HTTP/1.1 302 Found\r\nLocation: " + server_->url("/feed.xml").replace("https:", "http:").toUtf8() +
                       "\r\nContent-Length: 0\r\n\r\n");
    struct Row {
        QString address;
        std::string line;
    };
    const std::vector<Row> rows{
        {QStringLiteral("http://127.0.0.1/feed.xml"), "update check refused: http://127.0.0.1/feed.xml is not https\n"},
        {server_->url("/to-http"), "update check refused: redirect to a less safe address\n"},
        {server_->url("/big"), "update check refused: feed over 1048576 bytes\n"},
        {server_->url("/big-chunked"), "update check refused: feed over 1048576 bytes\n"},
        {server_->url("/html"), "update check refused: feed is not RSS\n"},
        {server_->url("/dtd"), "update check refused: feed has a document type declaration\n"},
    };
    for (const Row& row : rows) {
        // A new capture for each row, so the comparison covers that check's output alone and also
        // catches a second line.
        test::StderrCapture capture;
        EXPECT_EQ(check(row.address), UpdateController::Outcome::failed) << row.address.toStdString();
        EXPECT_EQ(capture.text(), row.line) << row.address.toStdString();
    }
    test::StderrCapture capture;
    EXPECT_EQ(check(server_->url("/junk")), UpdateController::Outcome::failed);
    // Position 0 makes this a test of the beginning; the detail after it is left open.
    EXPECT_EQ(capture.text().rfind("update check refused: feed is not well-formed XML", 0), 0u) << capture.text();
    EXPECT_TRUE(host_.found.empty());
}

TEST_F(UpdateControllerTest, ItemsWithBadVersionsAreSkippedWithALineEach)
{
    // Bad versions are reported in feed order and do not stop the rest. An http notes address does
    // not spoil an item: 2.0 is kept and beats 1.5.
    server_->route("/feed.xml",
                   FeedServer::ok(feed(item("1.2beta") + item("") + item("2.0", "http://x/notes") + item("1.5"))));
    test::StderrCapture capture;
    EXPECT_EQ(check(server_->url("/feed.xml")), UpdateController::Outcome::newer);
    EXPECT_EQ(capture.text(), "update feed: bad version \"1.2beta\"; item skipped\n"
                              "update feed: bad version \"\"; item skipped\n"
                              "update check: 2.0 available\n");
}

TEST_F(UpdateControllerTest, StartRefusesAFeedThatIsNotHttps)
{
    settings_.setString(UpdateController::feedKey, "http://example.com/feed.xml");
    test::StderrCapture capture;
    controller_->start();
    EXPECT_EQ(capture.text(), "updater did not start: feed address http://example.com/feed.xml is not https\n");
    // A refused start leaves no queued check behind that would try the same address again.
    EXPECT_EQ(main_.pendingCount(), 0u);
}

// Counts the requests that would go out.
class CountingNetwork final : public QNetworkAccessManager {
public:
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoing = nullptr) override
    {
        // Requests of each kind pass through this virtual function, so counting here sees them
        // all; they are then passed on, so replies stay real.
        ++requests;
        return QNetworkAccessManager::createRequest(operation, request, outgoing);
    }
};

// No address is built in: without a feed nothing is asked of the network,
// whether the check is scheduled or started by the user.
TEST_F(UpdateControllerTest, WithoutAFeedNothingGoesOut)
{
    auto network = std::make_unique<CountingNetwork>();
    // The reference is taken before ownership moves to the controller, and stays good while the
    // controller keeps the object.
    CountingNetwork& counted = *network;
    controller_->setNetworkAccessManager(std::move(network));
    // The first round leaves the key absent and the second stores an empty string; both must count
    // as no feed.
    for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
        if (stored)
            settings_.setString(UpdateController::feedKey, *stored);
        EXPECT_EQ(controller_->feedAddress(), std::nullopt);
        test::StderrCapture capture;
        controller_->start();
        EXPECT_EQ(capture.text(), "updater did not start: no update feed is set (updateFeedURL)\n");
        EXPECT_EQ(main_.pendingCount(), 0u) << "nothing is scheduled";
    }

    // A scheduled check (say the feed was removed after the start) writes one
    // line, and so does each one after it, a day apart.
    {
        test::StderrCapture capture;
        controller_->checkNow(false);
        // Looked at without waiting for events: with no feed there is no reply to wait for, so the
        // outcome is set within checkNow().
        EXPECT_EQ(outcome_, UpdateController::Outcome::noFeed);
        // One queued check runs when a day passes, which shows that a skipped check still queues
        // the next. The captured text therefore has two lines, one from checkNow() and one from
        // here.
        EXPECT_EQ(main_.advance(UpdateController::checkIntervalSeconds), 1u);
        EXPECT_EQ(capture.text(), "update check skipped: no update feed is set (updateFeedURL)\n"
                                  "update check skipped: no update feed is set (updateFeedURL)\n");
    }
    EXPECT_TRUE(prompts_.empty()) << "a scheduled check shows nothing";

    // A check the user starts says that no feed is set.
    outcome_.reset();
    controller_->checkNow(true);
    EXPECT_EQ(outcome_, UpdateController::Outcome::noFeed);
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].kind, UpdatePrompt::Kind::noFeed);
    ASSERT_TRUE(dialog_);
    EXPECT_EQ(dialog_->text(), QStringLiteral("No update feed is set.\n\nVantrel checks for updates only at an "
                                              "https address you choose, set as \"updateFeedURL\" in its settings "
                                              "file (~/.config/vantrel/vantrel.json)."));
    if (const char* pictures = std::getenv("VANTREL_PICTURES_DIR"))
        dialog_->grab().save(QString::fromUtf8(pictures) + "/update-dialog-nofeed.png");
    EXPECT_EQ(counted.requests, 0);
    EXPECT_TRUE(host_.found.empty());

    // The same network sees the request once a feed is set.
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.1"))));
    // The feed's 1.1 is the running version, hence up to date.
    EXPECT_EQ(check(server_->url("/feed.xml"), true), UpdateController::Outcome::upToDate);
    EXPECT_EQ(counted.requests, 1);
}

// The automatic-checks switch is followed while running: off drops the check
// queued for tomorrow, on queues one again without a new launch.
TEST_F(UpdateControllerTest, TheAutomaticChecksSwitchIsFollowedAtOnce)
{
    auto network = std::make_unique<CountingNetwork>();
    CountingNetwork& counted = *network;
    controller_->setNetworkAccessManager(std::move(network));
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.1"))));
    settings_.setString(UpdateController::feedKey, server_->url("/feed.xml").toStdString());
    // Starting checks at once, which is the first request counted; the one after it is queued for
    // a day later.
    controller_->start();
    EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(counted.requests, 1);
    EXPECT_EQ(main_.pendingCount(), 1u) << "the next check is queued";

    settings_.setBool(UpdateController::automaticChecksKey, false);
    // The reaction to a changed setting is queued on the executor. Running it until idle carries
    // that out without moving the clock, so a check due tomorrow would still be pending.
    main_.runUntilIdle();
    EXPECT_EQ(main_.pendingCount(), 0u) << "switched off, the queued check is dropped";
    // Three days pass with no further request, so the check was really dropped and not merely
    // missing from the count.
    main_.advance(3 * UpdateController::checkIntervalSeconds);
    EXPECT_EQ(counted.requests, 1);

    settings_.setBool(UpdateController::automaticChecksKey, true);
    main_.runUntilIdle();
    ASSERT_EQ(main_.pendingCount(), 1u) << "switched on, a check is queued";
    // A full day counted from the moment of switching on; the time already waited before is not
    // carried over.
    EXPECT_EQ(main_.nextDelay(), std::chrono::seconds(24 * 60 * 60));
    outcome_.reset();
    // Advancing sends the request, but the reply comes through Qt's event loop, so both queues
    // have to be driven.
    main_.advance(UpdateController::checkIntervalSeconds);
    EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(counted.requests, 2);
}

// A feed address set, changed or removed while running is followed at once:
// the updater starts with it (checking at once), or stops its queued check.
TEST_F(UpdateControllerTest, AFeedAddressSetWhileRunningIsFollowedAtOnce)
{
    auto network = std::make_unique<CountingNetwork>();
    CountingNetwork& counted = *network;
    controller_->setNetworkAccessManager(std::move(network));
    server_->route("/feed.xml", FeedServer::ok(feed(item("1.2"))));
    server_->route("/other.xml", FeedServer::ok(feed(item("1.1"))));
    {
        test::StderrCapture capture;
        // This start finds no feed, yet it matters: once it has been asked for, an address stored
        // later sets the updater going.
        controller_->start();
        EXPECT_EQ(capture.text(), "updater did not start: no update feed is set (updateFeedURL)\n");
    }

    settings_.setString(UpdateController::feedKey, server_->url("/feed.xml").toStdString());
    main_.runUntilIdle();
    // start() is not called again; the changed setting alone leads to this check.
    EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(outcome_, UpdateController::Outcome::newer);
    EXPECT_EQ(host_.found, std::vector<std::string>{"1.2"});
    EXPECT_EQ(counted.requests, 1);
    ASSERT_EQ(main_.pendingCount(), 1u) << "the next check is queued";

    // Setting the same address again changes nothing.
    settings_.setString(UpdateController::feedKey, server_->url("/feed.xml").toStdString());
    main_.runUntilIdle();
    // A second pending check here would mean that an unchanged address had been taken for a new
    // one.
    EXPECT_EQ(main_.pendingCount(), 1u);
    EXPECT_EQ(counted.requests, 1);

    // Another address is checked at once, and only one check stays queued.
    outcome_.reset();
    settings_.setString(UpdateController::feedKey, server_->url("/other.xml").toStdString());
    main_.runUntilIdle();
    EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(outcome_, UpdateController::Outcome::upToDate);
    EXPECT_EQ(counted.requests, 2);
    // The check queued under the old address has been replaced; keeping both would ask the feed
    // twice a day from then on.
    EXPECT_EQ(main_.pendingCount(), 1u);

    // An address that is not https stops the updater: nothing stays queued.
    {
        test::StderrCapture capture;
        settings_.setString(UpdateController::feedKey, "http://example.com/feed.xml");
        main_.runUntilIdle();
        EXPECT_EQ(capture.text(), "updater did not start: feed address http://example.com/feed.xml is not https\n");
    }
    // Refusing the new address must also drop the check queued for the old one, as the two days
    // below confirm.
    EXPECT_EQ(main_.pendingCount(), 0u);
    main_.advance(2 * UpdateController::checkIntervalSeconds);
    EXPECT_EQ(counted.requests, 2);
}

// Before start() (a launch with --show) a feed address set is not checked.
TEST_F(UpdateControllerTest, AFeedAddressSetBeforeAStartChecksNothing)
{
    auto network = std::make_unique<CountingNetwork>();
    CountingNetwork& counted = *network;
    controller_->setNetworkAccessManager(std::move(network));
    settings_.setString(UpdateController::feedKey, server_->url("/feed.xml").toStdString());
    main_.runUntilIdle();
    // Both queues are emptied before looking, so a check started by either route would show up in
    // the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(main_.pendingCount(), 0u);
    EXPECT_EQ(counted.requests, 0);
}

// A controller that did not start (no usable feed) queues nothing when the
// switch is turned on.
TEST_F(UpdateControllerTest, TheSwitchQueuesNothingBeforeAStart)
{
    // Automatic checks are on when nothing is stored, so the switch goes off first to make turning
    // it on a real change.
    settings_.setBool(UpdateController::automaticChecksKey, false);
    main_.runUntilIdle();
    settings_.setBool(UpdateController::automaticChecksKey, true);
    main_.runUntilIdle();
    EXPECT_EQ(main_.pendingCount(), 0u);
}

// A version has one to four parts of digits separated by single dots, with at most nine digits in
// a part: 123456789 passes and 1234567890 does not. Signs, letters and spaces are refused rather
// than trimmed.
TEST(UpdateFeedTest, VersionsParseAndCompare)
{
    for (const char* good : {"1", "1.2", "1.2.3", "10.0.0.1", "0.1.0", "123456789"})
        EXPECT_TRUE(AppVersion::parse(good).has_value()) << good;
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "1.2.3.4.5", "v1.2", "1.2-beta", "1234567890", "1,2", " 1"})
        EXPECT_FALSE(AppVersion::parse(bad).has_value()) << bad;
    EXPECT_TRUE(*AppVersion::parse("1.2") == *AppVersion::parse("1.2.0"));
    // Parts compare as numbers: 10 is more than 9, although "1.10" sorts before "1.9" as text.
    EXPECT_TRUE(*AppVersion::parse("1.9") < *AppVersion::parse("1.10"));
    // The first differing part decides, so 2 against 1 settles it whatever follows.
    EXPECT_FALSE(*AppVersion::parse("2.0") < *AppVersion::parse("1.99.99"));
}

TEST(UpdateFeedTest, RandomDocumentsNeverCrash)
{
    // A fixed seed gives the same documents on each run, so a failure can be repeated.
    std::mt19937 random(1214);
    // Fragments of real feeds mixed with broken markup and a byte that is not valid UTF-8, so that
    // some documents get part of the way through the parser.
    const QByteArray pieces[] = {"<rss>", "</rss>", "<item>",     "</item>", "<version>", "</version>",
                                 "1.2",   "<link>", "https://a/", "</link>", "<!DOCTYPE", "&amp;",
                                 "\xff",  "<",      ">",          "x"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray document;
        // From 0 to 19 pieces; zero gives the empty document.
        const auto count = random() % 20;
        for (unsigned index = 0; index < count; ++index)
            document += pieces[random() % std::size(pieces)];
        const auto result = UpdateFeed::parse(document);
        // Exactly one of the two must hold: a feed with no error, or an error with no feed.
        EXPECT_NE(result.feed.has_value(), !result.error.empty());
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
