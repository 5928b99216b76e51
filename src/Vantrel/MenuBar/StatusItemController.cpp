/*
 * Drives the tray item's badge, label, tooltip and menu from the settings, the day items and the
 * clock. render() gets a plan from the held context, calls apply() only if the plan or the options
 * differ from those shown, and then schedules the ticker. The ticker comes back through tick(),
 * which picks a full render or one that only moves the clock, and asks for new items where the
 * day, zone, locale or clock has changed or the machine woke. Clicks and menu choices go out to
 * host_, and do nothing while it is null.
 */
#include "Vantrel/MenuBar/StatusItemController.h"

#include "Platform/Log.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/SignalRelay.h"

#include <QCursor>
#include <QPainter>

#include <unicode/locid.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>

namespace vantrel {

// apply() draws and sends every size listed here whenever the badge changes, so a longer list
// makes each such change dearer.
const std::vector<int> StatusItemController::iconSizes{16, 22, 24, 32, 44, 48, 64, 96};

namespace {

// The whole text must be a finite number: "1.5" is accepted, while "1.5s", an empty text and "inf"
// give nothing. from_chars ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> decimal(const std::string& text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

StatusItemController::Environment StatusItemController::Environment::system(bool debugRun)
{
    // These are functions, not values, so that a context built after a zone or locale change asks
    // for the current ones.
    return Environment{[] { return std::string(icu::Locale::getDefault().getName()); },
                       [] { return PlatformCalendar::current(); }, [] { return PlatformTimeZone::current(); },
                       [](std::string_view name) -> std::optional<std::string> {
                           // The name is copied because a string_view need not end in a null
                           // character, as getenv() requires. A variable set to nothing comes back
                           // as an empty text, not as nullopt, so callers test for both.
                           if (const char* value = std::getenv(std::string(name).c_str()))
                               return std::string(value);
                           return std::nullopt;
                       },
                       debugRun};
}

// ownSource_ is filled only when no source was passed in, and source_ then refers to it, so
// ownSource_ has to be initialised first. Its lambda also reads d.environment and must run before
// that is moved into environment_.
StatusItemController::StatusItemController(Dependencies d)
    : settings_(d.settings), ownSource_([&]() -> std::unique_ptr<NextEventSource> {
          if (d.source)
              return nullptr;
          if (d.environment.debugRun && d.environment.variable) {
              // The value is in minutes from now: "2.5" puts the stand-up 150 s ahead. Text that
              // is no number falls through to the empty source below.
              if (const auto minutes = d.environment.variable("VANTREL_SAMPLE_NEXT")) {
                  if (const auto value = decimal(*minutes))
                      return std::make_unique<SampleNextEvents>(addingSeconds(d.clocks.wall(), *value * 60.0),
                                                                d.environment.calendar());
              }
          }
          return std::make_unique<NoNextEvents>();
      }()),
      source_(d.source ? *d.source : *ownSource_), tray_(d.tray), main_(d.main), clocks_(d.clocks),
      environment_(std::move(d.environment)), iconBuilder_(d.ink),
      composer_(d.titleFont, d.settings.values().baselineOffset), ticker_(d.alarm, d.systemEvents, d.main, d.clocks),
      snapshots_(d.snapshots)
{
    // The handler is in place before the first render, since rendering is what schedules the
    // ticker.
    ticker_.onTick = guard_.wrap([this](const BoundaryTicker::Tick& next) { tick(next); });
    settingsObserver_ =
        settings_.observe([this](const MenuBarSettings::Values&) { render("settings", clocks_.wall()); });
    tray_.setHost(this);
    tray_.setMenu(menu_);

    if (environment_.debugRun && environment_.variable) {
        if (const auto directory = environment_.variable("VANTREL_ICON_SAMPLES"); directory && !directory->empty())
            exportIconSamples(*directory);
    }
    render("start", clocks_.wall());
    // The first render ran without items, so the item shows at once even if the source answers
    // late. An immediate empty answer equals the held list and causes no second render.
    refreshItems();
    if (environment_.debugRun) {
        installDebugSignals();
        scheduleMenuBarSnapshots();
    }
}

StatusItemController::~StatusItemController()
{
    // Zero stands for no pending task; the ids are cancelled so that neither snapshot is left
    // waiting in the executor.
    if (firstSnapshot_ != 0)
        main_.cancel(firstSnapshot_);
    if (nextSnapshot_ != 0)
        main_.cancel(nextSnapshot_);
    debugSignals_.reset();
    popUpMenu_.reset();
    // tray_ and the ticker hold ways back into this object, so both are cut before the members go.
    tray_.setHost(nullptr);
    ticker_.onTick = nullptr;
}

void StatusItemController::exportIconSamples(const std::string& directory)
{
    // Starts from default values, not the user's, so the samples do not vary with the settings.
    // They still depend on the locale, calendar, zone and current time.
    auto options = MenuBarSettings::options(MenuBarSettings::Values{});
    options.videoGlyph = true;
    std::vector<std::string> texts;
    for (const bool withMonthAndWeekday : {false, true}) {
        options.showMonth = withMonthAndWeekday;
        options.showWeekday = withMonthAndWeekday;
        const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, environment_.locale(),
                                                environment_.calendar(), environment_.timeZone());
        // A context without icon text adds nothing, so the list holds two texts at most.
        if (auto text = context.iconText(clocks_.wall()))
            texts.push_back(std::move(*text));
    }
    const std::string error = IconBuilder::exportSamples(directory, texts);
    if (error.empty())
        Log::debug([&] { return "icon samples written to " + directory; });
    else
        Log::debug([&] { return "icon samples failed: " + error; });
}

void StatusItemController::installDebugSignals()
{
    debugSignals_ = std::make_unique<SignalRelay>(std::vector<int>{SIGUSR1, SIGUSR2},
                                                  guard_.wrap([this](int signalNumber) { debugSignal(signalNumber); }));
    if (!debugSignals_->installed())
        Log::debug([] { return std::string("debug signals: not installed"); });
}

void StatusItemController::debugSignal(int signalNumber)
{
    // SIGUSR1 plays a left click; the only other signal registered, SIGUSR2, plays a secondary
    // one.
    const bool left = signalNumber == SIGUSR1;
    Log::debug([&] { return std::string("debug signal: ") + (left ? "left" : "secondary") + " click"; });
    if (left) {
        if (host_)
            host_->onLeftClick(std::nullopt);
        return;
    }
    // A second SIGUSR2 while the menu is up closes it, so the signal works as a toggle. The flag
    // is needed because popUpMenu_ stays non-null after the menu has hidden.
    if (menuIsOpen_ && popUpMenu_)
        popUpMenu_->close();
    else
        openMenu();
}

// The item's menu as a window of our own at the pointer: the tray host
// shows the exported menu only for its own clicks.
void StatusItemController::openMenu()
{
    // Replacing the old menu destroys its actions and connections with it. The new one copies the
    // entries as they are now; later label changes do not reach a menu already open.
    popUpMenu_ = std::make_unique<QMenu>();
    for (const auto& entry : menu_.entries) {
        if (entry.separator) {
            popUpMenu_->addSeparator();
            continue;
        }
        QAction* action = popUpMenu_->addAction(entry.label);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        // The id is copied for the lambda, which runs long after the loop's reference to the entry
        // is gone.
        const int id = entry.id;
        QObject::connect(action, &QAction::triggered, popUpMenu_.get(), guard_.wrap([this, id] { menuEntry(id); }));
    }
    // aboutToHide comes however the menu closes, by a choice, a click elsewhere or close(), so the
    // flag is cleared in one place.
    QObject::connect(popUpMenu_.get(), &QMenu::aboutToHide, popUpMenu_.get(),
                     guard_.wrap([this] { menuIsOpen_ = false; }));
    menuIsOpen_ = true;
    // popup() returns at once, unlike exec(), so ticks and renders go on while the menu is open.
    popUpMenu_->popup(QCursor::pos());
}

void StatusItemController::scheduleMenuBarSnapshots()
{
    if (!snapshots_ || !snapshots_->directory())
        return;
    // One snapshot is taken after 1.5 s whether or not repeats are asked for. The id is zeroed as
    // the task runs, so the destructor does not cancel one that is already spent.
    firstSnapshot_ = main_.postAfter(1.5, guard_.wrap([this] {
        firstSnapshot_ = 0;
        snapshotMenuBar("menubar");
    }));
    const auto every = environment_.variable ? environment_.variable("VANTREL_SNAPSHOT_MENUBAR_EVERY") : std::nullopt;
    if (!every || every->empty())
        return;
    const auto period = decimal(*every);
    // "1" is accepted; "0.5" and "abc" are refused with a log line that quotes at most 40
    // characters of the value.
    if (!period || *period < 1.0) {
        Log::debug([&] {
            return "menubar snapshots: VANTREL_SNAPSHOT_MENUBAR_EVERY needs a number of seconds, at least 1, not \"" +
                   every->substr(0, 40) + "\"";
        });
        return;
    }
    repeatMenuBarSnapshot(*period);
}

void StatusItemController::repeatMenuBarSnapshot(double period)
{
    // Each run first books the next one, so nextSnapshot_ holds the pending id again before the
    // picture is made. With a period of 5 the runs come about 5, 10 and 15 s after scheduling.
    nextSnapshot_ = main_.postAfter(period, guard_.wrap([this, period] {
        repeatMenuBarSnapshot(period);
        snapshotMenuBar(snapshots_->nextName("menubar"));
    }));
}

// Paints the badge and label from the held state, at two pixels per point, without asking the tray
// for anything.
QImage StatusItemController::picture() const
{
    const QString title = label_;
    double width = badge_.isNull() ? 0.0 : badge_.deviceIndependentSize().width();
    // The gap hosts leave after the badge, and room for the last glyph's overhang.
    if (!title.isEmpty())
        width += (badge_.isNull() ? 0.0 : 4.0) + composer_.width(title) + 2.0;
    const int height = static_cast<int>(IconBuilder::trayHeight);
    // A 22-point badge and a title 60.3 wide give 22 + 4 + 60.3 + 2 = 88.3, rounded up to 89
    // points or 178 pixels. With neither badge nor title the width stays at one point, since a
    // zero-width QImage is null and cannot be painted on.
    QImage image(std::max(1, static_cast<int>(std::ceil(width))) * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    // A bar the ink stands out on: dark under a light ink, light under a dark one.
    const QColor ink = iconBuilder_.ink().ink;
    image.fill(iconBuilder_.ink().isLight() ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    if (!badge_.isNull()) {
        painter.drawImage(QPointF(0, 0), badge_);
        // The 4.0 here must match the gap counted into the width above, or the title would run out
        // of its room.
        x = badge_.deviceIndependentSize().width() + (title.isEmpty() ? 0.0 : 4.0);
    }
    if (!title.isEmpty()) {
        painter.setFont(composer_.font());
        painter.setPen(ink);
        // In the example above x is 26, so the title of 60.3 gets a box of 63.3 and the last glyph
        // is not cut.
        painter.drawText(QRectF(x, 0, width - x + 1, height), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    return image;
}

void StatusItemController::snapshotMenuBar(const std::string& name)
{
    if (!snapshots_)
        return;
    snapshots_->writeImage(picture(), name);
    // Sizes are in points, with fractions cut off, so a badge of 44 by 44 pixels at ratio 2 reads
    // "22x22".
    const std::string image = badge_.isNull()
                                  ? std::string("none")
                                  : std::to_string(static_cast<int>(badge_.deviceIndependentSize().width())) + "x" +
                                        std::to_string(static_cast<int>(badge_.deviceIndependentSize().height()));
    const std::string text = "title: " + label_.toStdString() + "\nimage: " + image +
                             "\nlength: -1.0\naccessibility label: " + accessibilityTitle_ +
                             "\naccessibility help: Opens the calendar\n";
    snapshots_->writeText(text, name);
}

void StatusItemController::setInk(const BadgeInk& ink)
{
    if (ink == iconBuilder_.ink())
        return;
    iconBuilder_.setInk(ink);
    // The key in shownIcon_ does not include the ink, so without this reset apply() would keep the
    // old pictures. apply() is called directly because the plan is unchanged and render() would
    // skip it.
    shownIcon_.reset();
    if (shownPlan_ && shownOptions_)
        apply(*shownPlan_, *shownOptions_, clocks_.wall());
}

void StatusItemController::trayHostChanged()
{
    // Forgetting the shown icon makes apply() send the pictures again, and the label is worked out
    // anew, as drawsLabels() may answer differently now.
    shownIcon_.reset();
    if (shownPlan_ && shownOptions_)
        apply(*shownPlan_, *shownOptions_, clocks_.wall());
}

void StatusItemController::setUpdateTitle(const QString& title)
{
    // The label is changed in menu_ itself, so it survives when apply() later sends the menu again
    // for a new title.
    if (auto* entry = menu_.entry(TrayMenu::checkForUpdates)) {
        entry->label = title;
        tray_.setMenu(menu_);
    }
}

// The kind of click is ignored: whatever arrives here is passed on as a left click.
void StatusItemController::onClick(TrayPresenter::Click, std::optional<QRect> anchor)
{
    if (host_)
        host_->onLeftClick(anchor);
}

void StatusItemController::onMenuEntry(int id)
{
    menuEntry(id);
}

// Shared by the tray's exported menu and the pop-up from openMenu(), so both act alike. Ids not
// listed are ignored.
void StatusItemController::menuEntry(int id)
{
    if (!host_)
        return;
    switch (id) {
    case TrayMenu::title:
    case TrayMenu::showCalendar:
        // A menu entry gives no place of the item.
        host_->onLeftClick(std::nullopt);
        break;
    case TrayMenu::settings:
        host_->openSettings(std::nullopt);
        break;
    case TrayMenu::checkForUpdates:
        host_->checkForUpdates();
        break;
    case TrayMenu::quit:
        host_->quit();
        break;
    default:
        break;
    }
}

void StatusItemController::tick(const BoundaryTicker::Tick& tick)
{
    using Reason = BoundaryTicker::Reason;
    switch (tick.reason) {
    case Reason::dayChanged:
    case Reason::timeZoneChanged:
    case Reason::localeChanged:
        // The context keeps the locale, calendar and zone it was built with, and render() compares
        // only its options. Without the reset the old zone would stay in use.
        iconBuilder_.clearCache();
        context_.reset();
        refreshItems();
        render(std::string(BoundaryTicker::text(tick.reason)), tick.now);
        break;
    case Reason::clockChanged:
    case Reason::wake:
        // The locale, calendar and zone still hold, so the context is kept; only the instant has
        // jumped, and the items around it are asked for again.
        refreshItems();
        render(std::string(BoundaryTicker::text(tick.reason)), tick.now);
        break;
    case Reason::timer:
        // With a deadline of 10:00:00 and no minute work due, a tick at 09:59:59 only moves the
        // clock. At 10:00:00 the comparison fails and the whole plan is made anew.
        if (tick.minuteWorkDue || !context_)
            render("tick", tick.now);
        else if (!ticker_.deadline() || tick.now < *ticker_.deadline())
            renderClockOnly(tick.now);
        else
            render("tick", tick.now);
        break;
    }
}

void StatusItemController::render(const std::string& reason, Instant now)
{
    // Counted and recorded before any comparison, so renders that end up changing nothing are
    // included; applyCount_ counts the calls to apply().
    ++fullRenderCount_;
    renderReasons_.push_back(reason);
    const auto options = settings_.options();
    // Building a context is skipped while the options are equal, so most ticks reuse the held one.
    if (!context_ || !(context_->options() == options)) {
        context_ = std::make_shared<const MenuBarTitlePlan::Context>(options, MenuBarTitlePlan::Strings::english,
                                                                     environment_.locale(), environment_.calendar(),
                                                                     environment_.timeZone());
        composer_.prepare(*context_);
        composer_.baselineOffset = settings_.values().baselineOffset;
    }
    const auto plan = context_->plan(now, items_);
    if (!(shownPlan_ && *shownPlan_ == plan && shownOptions_ && *shownOptions_ == options)) {
        apply(plan, options, now);
        Log::debug([&] { return logLine(reason, plan); });
    }
    // Runs even when nothing was applied, so the ticker gets the cadence and next change worked
    // out for this instant.
    ticker_.schedule(plan.cadence, plan.nextChange, now);
}

void StatusItemController::renderClockOnly(Instant now)
{
    if (!context_ || !shownPlan_ || !shownOptions_) {
        render("tick", now);
        return;
    }
    const auto clock = context_->clockText(now);
    // No clock text, or the same text as shown, means a clock-only update has nothing to do, so
    // the full plan is checked instead.
    if (!clock || (shownPlan_->clock && *shownPlan_->clock == *clock)) {
        render("tick", now);
        return;
    }
    // Only the clock in a copy of the shown plan is replaced: "10:41:07" becomes "10:41:08", while
    // the next event, second clock and next change stay until a full render.
    auto plan = *shownPlan_;
    plan.clock = clock;
    const auto options = *shownOptions_;
    apply(plan, options, now);
    ticker_.schedule(plan.cadence, plan.nextChange, now);
}

void StatusItemController::apply(const MenuBarTitlePlan& plan, const MenuBarTitlePlan::Options& options, Instant now)
{
    ++applyCount_;
    // Pictures: drawn (and sent) again only when the badge changes.
    // Without a label on the host, the badge is the only thing to click.
    const bool showsIcon = plan.showsIcon || !tray_.drawsLabels();
    // These three values decide the badge. Anything else that alters the pictures must reset
    // shownIcon_, as setInk() does.
    const auto icon = std::make_tuple(plan.iconText, options.iconStyle, showsIcon);
    if (!shownIcon_ || *shownIcon_ != icon) {
        QList<QImage> images;
        // When the icon is hidden the badge stays null and the tray gets an empty list, which
        // removes the earlier pictures from this object's state too.
        badge_ = QImage();
        if (showsIcon) {
            const IconBuilder::Words words(plan.iconWords);
            iconBuilder_.prepareTrayImages(words, options.iconStyle, iconSizes);
            for (const int size : iconSizes)
                images.append(iconBuilder_.trayImage(words, options.iconStyle, size));
            // This copy is for picture() and the snapshot text; size 44 at ratio 2 stands for 22
            // points.
            badge_ = iconBuilder_.trayImage(words, options.iconStyle, 44);
            badge_.setDevicePixelRatio(2.0);
        }
        tray_.setIcons(images);
        shownIcon_ = icon;
    }

    const auto glyph = plan.showsVideoGlyph ? std::optional(TitleComposer::videoGlyph) : std::nullopt;
    // Where the host draws the label, the date words the badge leaves out
    // (the month, the weekday) lead it; elsewhere the tooltip gives the date.
    const QString lead = plan.showsIcon && tray_.drawsLabels()
                             ? TitleComposer::lead(iconBuilder_.leftOutOfTray(plan.iconWords, options.iconStyle), plan)
                             : QString();
    const auto title =
        TitleComposer::led(lead, composer_.title(plan, glyph, MenuBarTitlePlan::points(options.nextEventWidth)));
    label_ = title.value_or(QString());
    std::optional<QString> widest;
    // A clock's digits differ in width, so the widest possible clock title guides the label's
    // width. It gets the same lead as the label, or the guide would be too narrow by the date
    // words.
    if (WidthPolicy::wantsFixedLength(plan) && context_) {
        if (auto clocks = composer_.widestClockTitle(*context_))
            widest = TitleComposer::led(lead, clocks);
    }
    tray_.setLabel(label_, WidthPolicy::labelGuide(plan, label_, widest));

    accessibilityTitle_ = composer_.accessibilityTitle(plan, now, "Vantrel");
    tray_.setAccessibleDescription(QString::fromStdString(accessibilityTitle_));
    // The date in the clock's calendar, as the spoken title has it.
    const QString date = context_ ? QString::fromStdString(context_->dateTexts().full(now)) : QString();
    // Hosts show text only in labels; the camera itself goes beside the tooltip.
    QList<QImage> tipIcons;
    if (plan.showsVideoGlyph) {
        // One picture for normal and one for double-density screens, in the current ink.
        for (const qreal scale : {1.0, 2.0})
            tipIcons.append(IconBuilder::videoGlyph(iconBuilder_.ink().ink, scale));
    }
    // The label may be cut to its width; the tooltip and the menu's first
    // entry carry the whole title.
    const QString whole = composer_.wholeTitle(plan, glyph).value_or(QString());
    // With no title at all the tooltip falls back to the program's name, so it is not blank.
    tray_.setToolTip(whole.isEmpty() ? QStringLiteral("Vantrel") : whole, date, tipIcons);

    if (auto* entry = menu_.entry(TrayMenu::title)) {
        // The second test finds a wrong visibility: the entry should be visible exactly when the
        // title is not empty. The menu is sent again only if the text or the visibility has to
        // change.
        if (entry->label != whole || entry->visible == whole.isEmpty()) {
            entry->label = whole;
            entry->visible = !whole.isEmpty();
            tray_.setMenu(menu_);
        }
    }
    // setInk() and trayHostChanged() pass in these very members by reference, so they must not be
    // cleared or replaced earlier in this method.
    shownPlan_ = plan;
    shownOptions_ = options;
}

void StatusItemController::refreshItems()
{
    // The number is raised before the request, since a source may answer within the call. If
    // requests 4 and 5 are both open, a late answer to 4 is dropped and cannot overwrite that of
    // 5.
    const auto generation = ++refreshGeneration_;
    source_.nextEventItems(clocks_.wall(), guard_.wrap([this, generation](std::vector<DayItem> items) {
        // An equal list needs no render, which keeps repeated requests cheap.
        if (generation != refreshGeneration_ || items == items_)
            return;
        items_ = std::move(items);
        render("events", clocks_.wall());
    }));
}

// Absent parts are written as "-", and an icon without text as "glyph". "hidden" reports the plan
// alone: apply() may still show the badge on a host that draws no labels.
std::string StatusItemController::logLine(const std::string& reason, const MenuBarTitlePlan& plan) const
{
    const auto cadence = plan.cadence == MenuBarTitlePlan::Cadence::none     ? "none"
                         : plan.cadence == MenuBarTitlePlan::Cadence::minute ? "minute"
                                                                             : "second";
    return "status item (" + reason + "): icon=" + plan.iconText.value_or("glyph") + (plan.showsIcon ? "" : " hidden") +
           " clock=" + plan.clock.value_or("-") +
           " next=" + (plan.nextEvent ? plan.nextEvent->text() : std::string("-")) +
           " glyph=" + Log::text(plan.showsVideoGlyph) + " second=" + plan.secondClock.value_or("-") +
           " cadence=" + cadence +
           " nextChange=" + (plan.nextChange ? Log::instantText(*plan.nextChange) : std::string("-"));
}

} // namespace vantrel
