/*
 * Fetches the stored feed address, compares its newest item with the running version and hands the
 * outcome to the host, a dialog and the checkFinished listeners. start(), the queued daily task
 * and a user's request all meet in checkNow(); the reply goes on to finish(), and every outcome
 * ends in report(), which opens a dialog through present() only for a user's check. Settings
 * changes arrive on the thread that made them, so the observer only tests and posts, and the
 * follow methods act later on the main queue. nextCheck_ carries the schedule between these
 * methods: 0 means nothing is queued.
 */
#include "Vantrel/Shell/UpdateController.h"

#include "Platform/Log.h"

#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>

#include <algorithm>

namespace vantrel {

namespace {
// Percent-encoding keeps control and non-ASCII characters of a stored address out of the log line,
// and the cut at 200 characters bounds its length.
std::string addressText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).left(200).toStdString();
}

bool isWebLink(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// The first line of an outside text, kept short.
QString oneLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed().left(200);
}
} // namespace

std::unique_ptr<QDialog> makeUpdateDialog(const UpdatePrompt& prompt, std::function<void(const QUrl&)> openLink)
{
    auto box = std::make_unique<QMessageBox>();
    box->setWindowTitle(QStringLiteral("Vantrel"));
    // Version and reason come from outside. As plain text, any markup in them is displayed as
    // typed; the default text format would guess and might render it.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    // The returned unique_ptr owns the box. If Qt also deleted it on close, it would be destroyed
    // twice.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    switch (prompt.kind) {
    case UpdatePrompt::Kind::newer: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("A new version of Vantrel is available.\n\nVantrel %1 is out. Install it the way "
                                    "you installed Vantrel.")
                         .arg(oneLine(prompt.version)));
        const QUrl notes(prompt.releaseNotes, QUrl::StrictMode);
        // A prompt without a usable link still gets its text, just without the button.
        if (!prompt.releaseNotes.isEmpty() && isWebLink(notes)) {
            QPushButton* button = box->addButton(QStringLiteral("Release Notes"), QMessageBox::ActionRole);
            // The link is captured by value because the prompt may be gone by the time of the
            // click. The button is also the context object, so the connection ends with it.
            QObject::connect(button, &QPushButton::clicked, button, [notes, openLink = std::move(openLink)] {
                if (isWebLink(notes) && openLink)
                    openLink(notes);
            });
        }
        break;
    }
    case UpdatePrompt::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date.\n\nVantrel %1 is the newest version available.")
                         .arg(oneLine(prompt.version)));
        break;
    case UpdatePrompt::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("The update check failed.\n\n%1").arg(oneLine(prompt.reason)));
        break;
    case UpdatePrompt::Kind::noFeed:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("No update feed is set.\n\nVantrel checks for updates only at an https address "
                                    "you choose, set as \"updateFeedURL\" in its settings file "
                                    "(~/.config/vantrel/vantrel.json)."));
        break;
    }
    box->addButton(QMessageBox::Ok);
    return box;
}

UpdateController::UpdateController(SettingsStore& settings, Executor& main, AppVersion current)
    : settings_(settings), main_(main), current_(std::move(current))
{
    setNetworkAccessManager(std::make_unique<QNetworkAccessManager>());
    // Told on the thread of the change (the file watch's for a change made
    // outside); followed on the main queue. The destructor ends the
    // subscription (waiting for a call in progress) before the guard, so no
    // wrapper is made after the guard has ended.
    settingsObserver_ = settings_.observe([this](const SettingsChange& change) {
        const auto changed = [&](std::string_view key) {
            return std::find(change.keys.begin(), change.keys.end(), key) != change.keys.end();
        };
        // Only an address other than the one the updater started with is
        // followed (nothing before start()).
        if (changed(feedKey) && feedDiffersFromStart())
            main_.post(guard_.wrap([this] { followFeed(); }));
        if (changed(automaticChecksKey))
            main_.post(guard_.wrap([this] { followAutomaticChecks(); }));
    });
}

void UpdateController::setNetworkAccessManager(std::unique_ptr<QNetworkAccessManager> network)
{
    // Replies belong to the manager that made them, but checkNow() gives each one the controller
    // as parent. The redirect policy is a property of the manager, so it has to be set again on
    // each replacement.
    network_ = std::move(network);
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateController::~UpdateController()
{
    // guard_ is declared after settingsObserver_, so the implicit member destruction would end the
    // guard first. The explicit reset gives the order the constructor relies on.
    settingsObserver_.reset();
    guard_.end();
    if (nextCheck_ != 0)
        main_.cancel(nextCheck_);
}

std::optional<QUrl> UpdateController::feedAddress() const
{
    // An empty string counts as no address, the same rule storedFeed() applies. Strict parsing
    // turns a malformed address into an invalid QUrl, which callers must test for, instead of
    // repairing it.
    const auto stored = settings_.stringValue(feedKey);
    if (stored && !stored->empty())
        return QUrl(QString::fromStdString(*stored), QUrl::StrictMode);
    return std::nullopt;
}

std::optional<std::string> UpdateController::storedFeed() const
{
    auto stored = settings_.stringValue(feedKey);
    if (stored && stored->empty())
        stored.reset();
    return stored;
}

bool UpdateController::feedDiffersFromStart() const
{
    // Absent and empty both read as none, so going from one to the other is no difference, while
    // going from none to an address is. Before start() the result is false whatever is stored.
    const auto stored = storedFeed();
    std::lock_guard lock(startMutex_);
    return startRequested_ && stored != startedWith_;
}

void UpdateController::start()
{
    const auto feed = feedAddress();
    {
        // Recorded before the address is judged: a start refused for a missing or non-https
        // address must still let the observer notice when a different one is stored.
        std::lock_guard lock(startMutex_);
        startRequested_ = true;
        startedWith_ = storedFeed();
    }
    if (!feed) {
        Log::debug([] { return "updater did not start: no update feed is set (updateFeedURL)"; });
        return;
    }
    const QUrl& address = *feed;
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        Log::debug([&] { return "updater did not start: feed address " + addressText(address) + " is not https"; });
        return;
    }
    // Set only past the checks above, and before the automatic switch is read, so that turning the
    // switch on later can queue a check through followAutomaticChecks().
    started_ = true;
    if (!automaticChecks())
        return;
    checkNow(false);
}

bool UpdateController::automaticChecks() const
{
    return settings_.read(SettingsSchema::automaticUpdateChecks);
}

void UpdateController::followAutomaticChecks()
{
    if (!automaticChecks()) {
        if (nextCheck_ != 0)
            main_.cancel(nextCheck_);
        // The id must go back to 0 after the cancel, otherwise scheduleNext() would take the
        // dropped task for a queued one and never queue another.
        nextCheck_ = 0;
        return;
    }
    if (started_)
        scheduleNext();
}

void UpdateController::followFeed()
{
    // The settings may have moved on since this was posted. If the address went from A to B and
    // back to A, nothing restarts; if two changes were posted, the first run records the latest
    // address and the second finds no difference.
    if (!feedDiffersFromStart())
        return;
    // Another address: the updater starts again with it, as at launch.
    if (nextCheck_ != 0)
        main_.cancel(nextCheck_);
    nextCheck_ = 0;
    started_ = false;
    start();
}

void UpdateController::scheduleNext()
{
    // At most one check is queued at a time, so repeated calls are harmless and do not push back
    // the one already waiting.
    if (nextCheck_ != 0 || !automaticChecks())
        return;
    nextCheck_ = main_.postAfter(checkIntervalSeconds, guard_.wrap([this] {
        // Cleared first, because the task is no longer queued and checkNow() calls scheduleNext(),
        // which would refuse a non-zero id and end the daily chain here.
        nextCheck_ = 0;
        // The switch may have been turned off by a change not yet heard of.
        if (automaticChecks())
            checkNow(false);
    }));
}

void UpdateController::checkNow(bool userInitiated)
{
    // The next check is queued before this one can fail, so a refused address or a network error
    // does not stop the daily rhythm. A user's check leaves the schedule alone.
    if (!userInitiated)
        scheduleNext();
    const auto feed = feedAddress();
    if (!feed) {
        if (!userInitiated)
            Log::debug([] { return "update check skipped: no update feed is set (updateFeedURL)"; });
        report(Outcome::noFeed, userInitiated);
        return;
    }
    const QUrl& address = *feed;
    // Tested again although start() did so: the address is read afresh for each check, and a
    // user's check can run without any successful start.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        Log::debug([&] { return "update check refused: " + addressText(address) + " is not https"; });
        report(Outcome::failed, userInitiated, QStringLiteral("The feed address is not https."));
        return;
    }
    QNetworkRequest request(address);
    request.setSslConfiguration(ssl_ ? *ssl_ : QSslConfiguration::defaultConfiguration());
    request.setMaximumRedirectsAllowed(5);
    // In milliseconds: a transfer that makes no progress for 30 seconds is aborted and reaches
    // finish() as an error.
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Vantrel/") + QString::fromStdString(current_.text()));
    QNetworkReply* reply = network_->get(request);
    reply->setParent(this);
    // Stop at once when the body grows over the limit.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the size is unknown, so then only the received count can trip the
        // limit. The property must be set before abort(), which emits finished and so runs
        // finish() at once.
        if (received > UpdateFeed::maximumBytes || total > UpdateFeed::maximumBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void UpdateController::finish(QNetworkReply* reply, bool userInitiated)
{
    // Deletion is deferred to the event loop, so the reply stays usable below and every early
    // return is covered.
    reply->deleteLater();
    // Tested before the general error, because the abort also leaves an error on the reply and the
    // user would read about a cancelled operation instead of the size.
    if (reply->property("tooLarge").toBool()) {
        Log::debug(
            [] { return "update check refused: feed over " + std::to_string(UpdateFeed::maximumBytes) + " bytes"; });
        report(Outcome::failed, userInitiated, QStringLiteral("The update feed is too large."));
        return;
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        Log::debug([] { return "update check refused: redirect to a less safe address"; });
        report(Outcome::failed, userInitiated,
               QStringLiteral("The update feed redirected to an address that is not secure."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Log::debug([&] { return "update check failed: " + reply->errorString().toStdString(); });
        report(Outcome::failed, userInitiated, reply->errorString());
        return;
    }
    const QUrl landed = reply->url();
    if (landed.scheme() != QLatin1String("https")) {
        Log::debug([] { return "update check refused: redirect to a less safe address"; });
        report(Outcome::failed, userInitiated,
               QStringLiteral("The update feed redirected to an address that is not secure."));
        return;
    }
    // One byte more than the limit is read, so that an oversized body still looks oversized to
    // UpdateFeed::parse() rather than being cut to a size it accepts.
    const QByteArray body = reply->read(UpdateFeed::maximumBytes + 1);
    const UpdateFeedParse parsed = UpdateFeed::parse(body);
    if (!parsed.feed) {
        Log::debug([&] { return "update check refused: " + parsed.error; });
        report(Outcome::failed, userInitiated,
               QStringLiteral("The update feed could not be read: %1.").arg(QString::fromStdString(parsed.error)));
        return;
    }
    for (const std::string& line : parsed.feed->skipped)
        Log::debug([&] { return "update feed: " + line + "; item skipped"; });
    const auto newest = parsed.feed->newest(current_);
    if (!newest) {
        availableVersion_.reset();
        Log::debug([] { return "update check: up to date"; });
        report(Outcome::upToDate, userInitiated);
        return;
    }
    // Stored before the host and report() run, since both take the version from here.
    availableVersion_ = newest->version.text();
    releaseNotes_ = newest->releaseNotes;
    Log::debug([&] { return "update check: " + *availableVersion_ + " available"; });
    if (!userInitiated && host_)
        host_->onUpdateFound(*availableVersion_);
    report(Outcome::newer, userInitiated);
}

void UpdateController::report(Outcome outcome, bool userInitiated, const QString& detail)
{
    if (userInitiated) {
        UpdatePrompt prompt;
        switch (outcome) {
        case Outcome::newer:
            prompt.kind = UpdatePrompt::Kind::newer;
            prompt.version = QString::fromStdString(availableVersion_.value_or(std::string()));
            prompt.releaseNotes = releaseNotes_;
            break;
        case Outcome::upToDate:
            prompt.kind = UpdatePrompt::Kind::upToDate;
            prompt.version = QString::fromStdString(current_.text());
            break;
        case Outcome::failed:
            prompt.kind = UpdatePrompt::Kind::failed;
            prompt.reason = detail;
            break;
        case Outcome::noFeed:
            prompt.kind = UpdatePrompt::Kind::noFeed;
            break;
        }
        present(prompt);
    }
    // Comes last, so listeners find availableVersion() up to date and a user's dialog already
    // open.
    checkFinished.notify(outcome);
}

void UpdateController::present(const UpdatePrompt& prompt)
{
    // A newer prompt replaces one still open.
    dialog_.reset();
    if (!dialogFactory)
        return;
    dialog_ = dialogFactory(prompt);
    if (!dialog_)
        return;
    QDialog* dialog = dialog_.get();
    // Closing hides the dialog; it is kept (not deleted from inside its own
    // signal) until the next prompt replaces it or the controller goes.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // A dialog that has been replaced must not clear the result the newer prompt is showing.
        if (dialog_.get() != dialog)
            return;
        // The user is done with the update.
        availableVersion_.reset();
        releaseNotes_.clear();
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace vantrel
