#include "Vantrel/MenuBar/StatusItemController.h"

#include "Platform/Log.h"

#include <unicode/locid.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vantrel {

const std::vector<int> StatusItemController::iconSizes{16, 22, 24, 32, 44, 48, 64, 96};

namespace {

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
    return Environment{[] { return std::string(icu::Locale::getDefault().getName()); },
                       [] { return PlatformCalendar::current(); }, [] { return PlatformTimeZone::current(); },
                       [](std::string_view name) -> std::optional<std::string> {
                           if (const char* value = std::getenv(std::string(name).c_str()))
                               return std::string(value);
                           return std::nullopt;
                       },
                       debugRun};
}

StatusItemController::StatusItemController(Dependencies d)
    : settings_(d.settings), ownSource_([&]() -> std::unique_ptr<NextEventSource> {
          if (d.source)
              return nullptr;
          if (d.environment.debugRun && d.environment.variable) {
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
      composer_(d.titleFont, d.settings.values().baselineOffset),
      widthPolicy_([this](QSize image, const QString& title) {
          return image.width() + (title.isEmpty() || image.isEmpty() ? 0.0 : 4.0) + composer_.width(title);
      }),
      ticker_(d.alarm, d.systemEvents, d.main, d.clocks), alive_(std::make_shared<StatusItemController*>(this))
{
    std::weak_ptr<StatusItemController*> weak = alive_;
    ticker_.onTick = [weak](const BoundaryTicker::Tick& tick) {
        if (auto alive = weak.lock())
            (*alive)->tick(tick);
    };
    settingsObserver_ = settings_.addObserver([weak](const MenuBarSettings::Values&) {
        if (auto alive = weak.lock())
            (*alive)->render("settings", (*alive)->clocks_.wall());
    });
    tray_.onClick = [weak](TrayPresenter::Click) {
        if (auto alive = weak.lock(); alive && (*alive)->onLeftClick)
            (*alive)->onLeftClick();
    };
    tray_.onMenuEntry = [weak](int id) {
        if (auto alive = weak.lock())
            (*alive)->menuEntry(id);
    };
    tray_.setMenu(menu_);

    if (environment_.debugRun && environment_.variable) {
        if (const auto directory = environment_.variable("VANTREL_ICON_SAMPLES"); directory && !directory->empty())
            exportIconSamples(*directory);
    }
    render("start", clocks_.wall());
    refreshItems();
}

StatusItemController::~StatusItemController()
{
    settings_.removeObserver(settingsObserver_);
    tray_.onClick = nullptr;
    tray_.onMenuEntry = nullptr;
    ticker_.onTick = nullptr;
    alive_.reset();
}

void StatusItemController::exportIconSamples(const std::string& directory)
{
    auto options = MenuBarSettings::options(MenuBarSettings::Values{});
    options.videoGlyph = true;
    std::vector<std::string> texts;
    for (const bool withMonthAndWeekday : {false, true}) {
        options.showMonth = withMonthAndWeekday;
        options.showWeekday = withMonthAndWeekday;
        const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, environment_.locale(),
                                                environment_.calendar(), environment_.timeZone());
        if (auto text = context.iconText(clocks_.wall()))
            texts.push_back(std::move(*text));
    }
    const std::string error = IconBuilder::exportSamples(directory, texts);
    if (error.empty())
        Log::debug([&] { return "icon samples written to " + directory; });
    else
        Log::debug([&] { return "icon samples failed: " + error; });
}

void StatusItemController::setInk(const QColor& ink)
{
    if (ink == iconBuilder_.ink())
        return;
    iconBuilder_.setInk(ink);
    shownIcon_.reset();
    if (shownPlan_ && shownOptions_)
        apply(*shownPlan_, *shownOptions_, clocks_.wall());
}

void StatusItemController::setUpdateTitle(const QString& title)
{
    if (auto* entry = menu_.entry(TrayMenu::checkForUpdates)) {
        entry->label = title;
        tray_.setMenu(menu_);
    }
}

void StatusItemController::menuEntry(int id)
{
    const auto call = [](const std::function<void()>& callback) {
        if (callback)
            callback();
    };
    switch (id) {
    case TrayMenu::title:
    case TrayMenu::showCalendar:
        call(onLeftClick);
        break;
    case TrayMenu::settings:
        call(onSettings);
        break;
    case TrayMenu::checkForUpdates:
        call(onCheckForUpdates);
        break;
    case TrayMenu::quit:
        call(onQuit);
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
        iconBuilder_.clearCache();
        widthPolicy_.clear();
        context_.reset();
        refreshItems();
        render(std::string(BoundaryTicker::text(tick.reason)), tick.now);
        break;
    case Reason::clockChanged:
    case Reason::wake:
        refreshItems();
        render(std::string(BoundaryTicker::text(tick.reason)), tick.now);
        break;
    case Reason::timer:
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
    ++fullRenderCount_;
    renderReasons_.push_back(reason);
    const auto options = settings_.options();
    if (!context_ || !(context_->options() == options)) {
        context_ = std::make_shared<const MenuBarTitlePlan::Context>(options, MenuBarTitlePlan::Strings::english,
                                                                     environment_.locale(), environment_.calendar(),
                                                                     environment_.timeZone());
        composer_.prepare(*context_);
        composer_.baselineOffset = settings_.values().baselineOffset;
        formatting_.emplace(context_->locale(), context_->timeZone(), context_->calendar());
    }
    const auto plan = context_->plan(now, items_);
    if (!(shownPlan_ && *shownPlan_ == plan && shownOptions_ && *shownOptions_ == options)) {
        apply(plan, options, now);
        Log::debug([&] { return logLine(reason, plan); });
    }
    ticker_.schedule(plan.cadence, plan.nextChange, now);
}

void StatusItemController::renderClockOnly(Instant now)
{
    if (!context_ || !shownPlan_ || !shownOptions_) {
        render("tick", now);
        return;
    }
    const auto clock = context_->clockText(now);
    if (!clock || (shownPlan_->clock && *shownPlan_->clock == *clock)) {
        render("tick", now);
        return;
    }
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
    const auto icon = std::make_tuple(plan.iconText, options.iconStyle, plan.showsIcon);
    if (!shownIcon_ || *shownIcon_ != icon) {
        QList<QImage> images;
        if (plan.showsIcon) {
            for (const int size : iconSizes)
                images.append(iconBuilder_.trayImage(plan.iconText, options.iconStyle, size));
        }
        tray_.setIcons(images);
        shownIcon_ = icon;
    }

    const auto title =
        composer_.title(plan, plan.showsVideoGlyph ? std::optional(TitleComposer::videoGlyph) : std::nullopt,
                        MenuBarTitlePlan::points(options.nextEventWidth));
    label_ = title.value_or(QString());
    std::optional<QString> widest;
    if (WidthPolicy::wantsFixedLength(plan) && context_)
        widest = composer_.widestClockTitle(*context_);
    tray_.setLabel(label_, WidthPolicy::labelGuide(plan, label_, widest));

    accessibilityTitle_ = composer_.accessibilityTitle(plan, now, "Vantrel");
    const QString date =
        formatting_ ? QString::fromStdString(formatting_->styledString(now, DateRangeFormatting::Style::fullStyle,
                                                                       DateRangeFormatting::Style::none))
                    : QString();
    // Hosts show text only in labels; the camera itself goes beside the tooltip.
    QList<QImage> tipIcons;
    if (plan.showsVideoGlyph) {
        for (const qreal scale : {1.0, 2.0})
            tipIcons.append(IconBuilder::videoGlyph(iconBuilder_.ink(), scale));
    }
    tray_.setToolTip(label_.isEmpty() ? QStringLiteral("Vantrel") : label_, date, tipIcons);

    if (auto* entry = menu_.entry(TrayMenu::title)) {
        if (entry->label != label_ || entry->visible == label_.isEmpty()) {
            entry->label = label_;
            entry->visible = !label_.isEmpty();
            tray_.setMenu(menu_);
        }
    }
    shownPlan_ = plan;
    shownOptions_ = options;
}

void StatusItemController::refreshItems()
{
    const auto generation = ++refreshGeneration_;
    std::weak_ptr<StatusItemController*> weak = alive_;
    source_.nextEventItems(clocks_.wall(), [weak, generation](std::vector<DayItem> items) {
        auto alive = weak.lock();
        if (!alive)
            return;
        auto& self = **alive;
        if (generation != self.refreshGeneration_ || items == self.items_)
            return;
        self.items_ = std::move(items);
        self.render("events", self.clocks_.wall());
    });
}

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
