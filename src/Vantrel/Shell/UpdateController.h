#pragma once

// Notify-only update checks. The feed (an HTTPS RSS document, see
// UpdateFeed) is read from the address stored under updateFeedURL with Qt
// Network. No address is built in: without one nothing is checked and
// nothing goes out. Nothing is ever downloaded but the feed, and nothing is
// installed or run: a newer version is only announced.
//
// start() checks at once in the background and then once a day on the main
// queue, while automatic checks are on (updates.automaticChecks; its default
// is its declaration's in the settings schema). The switch is followed while
// running: turned off, the queued check is dropped; turned on after a
// successful start, the next check is queued a day ahead. So is the feed address: once start() was called, a changed
// address starts the updater again with it (a check at once when automatic
// checks are on); one removed or not https stops the queued check. No feed address, or one that is not https, stops the start with
// "updater did not start: " and the reason; a scheduled check that finds no
// address writes one line and does nothing else. Each check that fails or is refused writes
// one debug line: plain http, a redirect to http, a body over 1 MiB, XML
// that is not an RSS feed; items with bad versions are skipped with one line
// each.
//
// A check the user started ends with a non-modal dialog (made by
// dialogFactory, shown without a parent): the new version with a button for
// its release notes, "up to date", that no update feed is set, or the reason
// the check failed. Such a
// check never tells the host of the update; availableVersion stays set while
// the dialog is open and becomes absent when it is closed.
//
// Main thread only.

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Vantrel/Shell/UpdateFeed.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QNetworkReply;

namespace vantrel {

// What a check the user started puts in front of the user.
struct UpdatePrompt {
    enum class Kind { newer, upToDate, failed, noFeed };
    Kind kind = Kind::failed;
    QString version;      // the newer version, or the running one when up to date
    QString releaseNotes; // http(s) link from the feed, or empty
    QString reason;       // one line, when the check failed
};

// The standard dialog for a prompt: a QMessageBox without a parent, all feed
// text set as plain text; the release-notes button hands only http(s) links
// to `openLink`.
std::unique_ptr<QDialog> makeUpdateDialog(const UpdatePrompt& prompt, std::function<void(const QUrl&)> openLink);

class UpdateController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view feedKey = "updateFeedURL";
    static constexpr std::string_view automaticChecksKey = SettingsSchema::automaticUpdateChecks.key;
    static constexpr double checkIntervalSeconds = 24 * 60 * 60;

    enum class Outcome { newer, upToDate, failed, noFeed };

    // What the controller tells the application: the version of a newer
    // release a scheduled check found, and a release-notes address chosen in
    // the dialog (the application hands it to the desktop).
    class Host {
    public:
        virtual ~Host() = default;
        virtual void onUpdateFound(const std::string& version) = 0;
        virtual void openLink(const QUrl& url) = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    // `settings` and `main` must outlive the controller.
    UpdateController(SettingsStore& settings, Executor& main, AppVersion current);
    ~UpdateController() override;

    void start();
    // Whether the checks are automatic (updates.automaticChecks, read by its
    // declaration in the settings schema: anything but a Boolean reads as its
    // default).
    bool automaticChecks() const;
    // Set by the owner; without one (null) a found update is told to nobody
    // and release notes open nowhere. The host outlives the controller or
    // unsets itself.
    void setHost(Host* host) { host_ = host; }
    Host* host() const { return host_; }

    // One check now. A check the user started never calls onUpdateFound.
    void checkNow(bool userInitiated);

    // The feed address in use: the stored one when present and not empty;
    // none otherwise.
    std::optional<QUrl> feedAddress() const;

    // The version of a newer release found by the last check, if any.
    const std::optional<std::string>& availableVersion() const { return availableVersion_; }

    // Notified at the end of every check, on the main thread (the settings
    // window listens while it is open).
    Signal<Outcome> checkFinished;
    // Makes the dialog a check the user started ends with; the controller
    // owns and shows it. Its release-notes button goes to the host's openLink.
    std::function<std::unique_ptr<QDialog>(const UpdatePrompt&)> dialogFactory = [this](const UpdatePrompt& prompt) {
        return makeUpdateDialog(prompt, [this](const QUrl& url) {
            if (host_)
                host_->openLink(url);
        });
    };

    // The TLS settings of the requests (tests trust their own certificate).
    void setSslConfiguration(const QSslConfiguration& configuration) { ssl_ = configuration; }
    // Replaces the network access the checks go through (tests watch it).
    void setNetworkAccessManager(std::unique_ptr<QNetworkAccessManager> network);

private:
    void finish(QNetworkReply* reply, bool userInitiated);
    void report(Outcome outcome, bool userInitiated, const QString& detail = {});
    void present(const UpdatePrompt& prompt);
    void scheduleNext();
    void followAutomaticChecks();
    void followFeed();
    // The stored feed address, none when absent or empty.
    std::optional<std::string> storedFeed() const;
    bool feedDiffersFromStart() const;

    SettingsStore& settings_;
    Executor& main_;
    AppVersion current_;
    Host* host_ = nullptr;
    // None: the default configuration, taken at the first check (taking it
    // loads the TLS library, which a run without update checks never needs).
    std::optional<QSslConfiguration> ssl_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::optional<std::string> availableVersion_;
    QString releaseNotes_;
    std::unique_ptr<QDialog> dialog_;
    Executor::TaskId nextCheck_ = 0;
    // The updater started (a usable feed address): the switch may queue checks.
    bool started_ = false;
    // start() was called (a launch with --show never calls it), and the
    // stored address it started with (none for absent or empty): a change of
    // updateFeedURL is followed only after it. Read by the settings
    // observer on the thread of the change too, so under the mutex.
    mutable std::mutex startMutex_;
    bool startRequested_ = false;
    std::optional<std::string> startedWith_;
    SettingsStore::Subscription settingsObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
