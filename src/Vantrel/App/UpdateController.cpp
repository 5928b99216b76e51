/*
 * Fetches the update feed over https, parses it and reports whether it lists a version newer than
 * the running one. start() leads to checkNow(false), which books the next daily run through
 * scheduleNext() before it sends the request; finish() takes the reply and ends in report(). The
 * booked run and the checks share nextCheck_, where 0 means nothing is booked.
 */
#include "Vantrel/App/UpdateController.h"

#include "Platform/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vantrel {

const QString UpdateController::defaultFeedAddress = QStringLiteral("https://vantrel.app/updates/feed.xml");

namespace {
std::string addressText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).left(200).toStdString();
}
} // namespace

UpdateController::UpdateController(SettingsStore& settings, Executor& main, AppVersion current)
    : settings_(settings), main_(main), current_(std::move(current)),
      network_(std::make_unique<QNetworkAccessManager>()), alive_(std::make_shared<UpdateController*>(this))
{
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateController::~UpdateController()
{
    *alive_ = nullptr;
    // The booked task holds only a weak pointer to alive_, so even if it still ran after this it
    // would find nothing to call.
    if (nextCheck_ != 0)
        main_.cancel(nextCheck_);
}

QUrl UpdateController::feedAddress() const
{
    const auto stored = settings_.stringValue(feedKey);
    // An empty stored address counts as none. Strict mode leaves a malformed address invalid
    // instead of repairing it, so the isValid() tests in start() and checkNow() turn it away.
    if (stored && !stored->empty())
        return QUrl(QString::fromStdString(*stored), QUrl::StrictMode);
    return QUrl(defaultFeedAddress);
}

void UpdateController::start()
{
    const QUrl address = feedAddress();
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        Log::debug([&] { return "updater did not start: feed address " + addressText(address) + " is not https"; });
        return;
    }
    if (!settings_.boolValue(automaticChecksKey).value_or(true))
        return;
    checkNow(false);
}

void UpdateController::scheduleNext()
{
    // A booking that is still open is kept, so repeated background checks never pile up several
    // daily runs.
    if (nextCheck_ != 0 || !settings_.boolValue(automaticChecksKey).value_or(true))
        return;
    std::weak_ptr<UpdateController*> weak = alive_;
    nextCheck_ = main_.postAfter(checkIntervalSeconds, [weak] {
        // Cleared before checkNow(), which calls scheduleNext() again: with the old id still in
        // place nothing would be booked and the daily chain would end here.
        if (const auto alive = weak.lock(); alive && *alive) {
            (*alive)->nextCheck_ = 0;
            (*alive)->checkNow(false);
        }
    });
}

void UpdateController::checkNow(bool userInitiated)
{
    // Booked before anything can fail, so a refused address or a network error still leaves a run
    // for the next day.
    if (!userInitiated)
        scheduleNext();
    const QUrl address = feedAddress();
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        Log::debug([&] { return "update check refused: " + addressText(address) + " is not https"; });
        report(Outcome::failed);
        return;
    }
    QNetworkRequest request(address);
    request.setSslConfiguration(ssl_);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Vantrel/") + QString::fromStdString(current_.text()));
    QNetworkReply* reply = network_->get(request);
    reply->setParent(this);
    // Stop at once when the body grows over the limit.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the bytes received are tested too. The
        // property is set before abort() because the abort leads to finish(), which reads it.
        if (received > UpdateFeed::maximumBytes || total > UpdateFeed::maximumBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void UpdateController::finish(QNetworkReply* reply, bool userInitiated)
{
    // This runs inside the reply's own signal, so the reply may only be deleted later.
    reply->deleteLater();
    // Tested before error(), since an aborted reply also carries an error and would be logged as
    // an ordinary failure.
    if (reply->property("tooLarge").toBool()) {
        Log::debug(
            [] { return "update check refused: feed over " + std::to_string(UpdateFeed::maximumBytes) + " bytes"; });
        report(Outcome::failed);
        return;
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        Log::debug([] { return "update check refused: redirect to a less safe address"; });
        report(Outcome::failed);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Log::debug([&] { return "update check failed: " + reply->errorString().toStdString(); });
        report(Outcome::failed);
        return;
    }
    const QUrl landed = reply->url();
    if (landed.scheme() != QLatin1String("https")) {
        Log::debug([] { return "update check refused: redirect to a less safe address"; });
        report(Outcome::failed);
        return;
    }
    // One byte more than the limit is read, so an overlong body does not look like one of exactly
    // the permitted size.
    const QByteArray body = reply->read(UpdateFeed::maximumBytes + 1);
    const UpdateFeedParse parsed = UpdateFeed::parse(body);
    if (!parsed.feed) {
        Log::debug([&] { return "update check refused: " + parsed.error; });
        report(Outcome::failed);
        return;
    }
    for (const std::string& line : parsed.feed->skipped)
        Log::debug([&] { return "update feed: " + line + "; item skipped"; });
    const auto newest = parsed.feed->newest(current_);
    if (!newest) {
        // Only a check that got as far as a parsed feed changes availableVersion_; the failures
        // above leave the earlier result standing.
        availableVersion_.reset();
        Log::debug([] { return "update check: up to date"; });
        report(Outcome::upToDate);
        return;
    }
    availableVersion_ = newest->version.text();
    Log::debug([&] { return "update check: " + *availableVersion_ + " available"; });
    // The version is stored by now, so both callbacks can read it from availableVersion().
    if (!userInitiated && onUpdateFound)
        onUpdateFound(*availableVersion_);
    report(Outcome::newer);
}

void UpdateController::report(Outcome outcome)
{
    if (onCheckFinished)
        onCheckFinished(outcome);
}

} // namespace vantrel
