#pragma once

// Notify-only update checks. The feed (an HTTPS RSS document, see
// UpdateFeed) is read from the address stored under updateFeedURL, or the
// default one, with Qt Network. Nothing is ever downloaded but the feed, and
// nothing is installed or run: a newer version is only announced.
//
// start() checks at once in the background and then once a day on the main
// queue, while automatic checks are on (updates.automaticChecks, default
// true). A feed address that is not https stops the start with "updater did
// not start: " and the reason. Each check that fails or is refused writes
// one debug line: plain http, a redirect to http, a body over 1 MiB, XML
// that is not an RSS feed; items with bad versions are skipped with one line
// each.
//
// Main thread only.

#include "Platform/Executor.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/App/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkReply;

namespace vantrel {

class UpdateController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view feedKey = "updateFeedURL";
    static constexpr std::string_view automaticChecksKey = "updates.automaticChecks";
    static constexpr double checkIntervalSeconds = 24 * 60 * 60;
    static const QString defaultFeedAddress;

    enum class Outcome { newer, upToDate, failed };

    // `settings` and `main` must outlive the controller.
    UpdateController(SettingsStore& settings, Executor& main, AppVersion current);
    ~UpdateController() override;

    void start();
    // One check now. A check the user started never calls onUpdateFound.
    void checkNow(bool userInitiated);

    // The feed address in use: the stored one when present and not empty.
    QUrl feedAddress() const;

    // The version of a newer release found by the last check, if any.
    const std::optional<std::string>& availableVersion() const { return availableVersion_; }

    // Called with the version of a newer release found by a scheduled check.
    std::function<void(const std::string& version)> onUpdateFound;
    // Called at the end of every check (for the settings window and tests).
    std::function<void(Outcome)> onCheckFinished;

    // The TLS settings of the requests (tests trust their own certificate).
    void setSslConfiguration(const QSslConfiguration& configuration) { ssl_ = configuration; }

private:
    void finish(QNetworkReply* reply, bool userInitiated);
    void report(Outcome outcome);
    void scheduleNext();

    SettingsStore& settings_;
    Executor& main_;
    AppVersion current_;
    QSslConfiguration ssl_ = QSslConfiguration::defaultConfiguration();
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<std::string> availableVersion_;
    Executor::TaskId nextCheck_ = 0;
    std::shared_ptr<UpdateController*> alive_;
};

} // namespace vantrel
