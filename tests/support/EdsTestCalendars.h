#pragma once

// Test tools for the EDS store: calendars kept in files of their own, made
// read-only or writable again, and items stored or read as raw iCalendar
// text. They run on the store's own thread, through its parts.

#include "EventService/Eds/EdsStoreImpl.h"
#include "EventService/Records/EventServiceError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class EdsTestCalendars {
public:
    EdsTestCalendars() = delete;

    // Creates a calendar (event) or task list (reminder) "On This Computer"
    // kept in the iCalendar file at `path` (made when missing); returns its
    // UID.
    static std::string addFileCalendar(EdsEventStore& store, const std::string& title, const std::string& color,
                                       EventEntity entity, const std::string& path)
    {
        auto& impl = connected(store, entity);
        return impl.loop.runOrFail([&impl, title, color, entity, path] {
            return impl.writes.addCalendar(title, color, entity == EventEntity::reminder, [&path](ESource* source) {
                auto* local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
                GFile* custom = g_file_new_for_path(path.c_str());
                e_source_local_set_custom_file(local, custom);
                g_object_unref(custom);
                e_source_local_set_writable(local, TRUE);
            });
        });
    }

    // Makes a calendar or task list kept in a file of its own writable or
    // read-only; the change reaches an open calendar. Others throw
    // notSupported (the local backend follows the setting only for them).
    static void setCalendarWritable(EdsEventStore& store, const std::string& calendarIdentifier, bool writable)
    {
        auto& impl = connected(store, EventEntity::event);
        impl.loop.runOrFail([&impl, calendarIdentifier, writable] {
            ESourceRegistry* registry = impl.clients.registry();
            if (registry == nullptr)
                throw EventServiceError::store("The calendar service is not available.");
            eds::ObjectRef<ESource> source(e_source_registry_ref_source(registry, calendarIdentifier.c_str()));
            if (!source)
                throw EventServiceError::calendarNotFound(calendarIdentifier);
            if (!e_source_has_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND))
                throw EventServiceError::notSupported("Making this calendar read-only");
            auto* local = E_SOURCE_LOCAL(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND));
            GFile* custom = e_source_local_dup_custom_file(local);
            if (custom == nullptr)
                throw EventServiceError::notSupported("Making this calendar read-only");
            g_object_unref(custom);
            e_source_local_set_writable(local, writable ? TRUE : FALSE);
            eds::ErrorHolder error;
            if (!impl.watchdog.guard(impl.clients.readLimit(), [&](GCancellable* cancellable) {
                    return e_source_write_sync(source.get(), cancellable, error.out());
                }))
                throw EventServiceError::store(error.message());
        });
    }

    // Whether the store has a client open for the calendar or task list
    // (it has connected to it).
    static bool isOpen(EdsEventStore& store, const std::string& calendarIdentifier, EventEntity entity)
    {
        auto& impl = connected(store, entity);
        return impl.loop.runOrFail([&impl, calendarIdentifier, entity] {
            return impl.clients.openClient(calendarIdentifier, entity == EventEntity::reminder) != nullptr;
        });
    }

    // Stores iCalendar text as it is: one VEVENT or VTODO, then any detached
    // occurrences of it (same UID, with RECURRENCE-ID), and the time zones
    // it defines. Returns the item identifier.
    static std::string importICalendar(EdsEventStore& store, const std::string& calendarIdentifier,
                                       const std::string& text, EventEntity entity)
    {
        auto& impl = connected(store, entity);
        return impl.loop.runOrFail([&impl, calendarIdentifier, text, entity] {
            const bool taskList = entity == EventEntity::reminder;
            eds::Client& client = impl.clients.writableClient(calendarIdentifier, taskList);
            eds::NativeComponent parsed(icalparser_parse_string(text.c_str()));
            if (parsed.get() == nullptr)
                throw EventServiceError::invalidRequest("Not iCalendar text.");
            const icalcomponent_kind kind = taskList ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
            std::vector<icalcomponent*> components;
            if (icalcomponent_isa(parsed.get()) == kind) {
                components.push_back(parsed.get());
            } else {
                for (icalcomponent* inner = icalcomponent_get_first_component(parsed.get(), kind); inner != nullptr;
                     inner = icalcomponent_get_next_component(parsed.get(), kind))
                    components.push_back(inner);
            }
            if (components.empty())
                throw EventServiceError::invalidRequest("No event or task in the text.");
            for (icalcomponent* zone = icalcomponent_get_first_component(parsed.get(), ICAL_VTIMEZONE_COMPONENT);
                 zone != nullptr; zone = icalcomponent_get_next_component(parsed.get(), ICAL_VTIMEZONE_COMPONENT)) {
                eds::ObjectRef<ICalComponent> glib = eds::glibComponent(zone);
                eds::ObjectRef<ICalTimezone> timezone(i_cal_timezone_new());
                if (glib && i_cal_timezone_set_component(timezone.get(), glib.get())) {
                    eds::ErrorHolder error;
                    if (!impl.watchdog.guard(impl.clients.readLimit(), [&](GCancellable* cancellable) {
                            return e_cal_client_add_timezone_sync(client.client, timezone.get(), cancellable,
                                                                  error.out());
                        }))
                        eds::Writes::fail(error, calendarIdentifier);
                }
            }
            const std::string uid = impl.writes.create(client, components.front(), calendarIdentifier);
            for (std::size_t i = 1; i < components.size(); ++i)
                impl.writes.modify(client, components[i], E_CAL_OBJ_MOD_THIS, calendarIdentifier);
            return eds::itemIdentifier(calendarIdentifier, uid);
        });
    }

    // Every stored component of an item as iCalendar text; none when missing.
    static std::optional<std::string> storedICalendar(EdsEventStore& store, const std::string& itemIdentifier,
                                                      EventEntity entity)
    {
        auto& impl = *store.impl_;
        if (!impl.connection.ensureConnected(false))
            return std::nullopt;
        return impl.loop.runOr(
            [&impl, itemIdentifier, entity]() -> std::optional<std::string> {
                auto parts = eds::splitItemIdentifier(itemIdentifier);
                if (!parts)
                    return std::nullopt;
                eds::Client* client = impl.clients.clientFor(parts->first, entity == EventEntity::reminder);
                if (client == nullptr)
                    return std::nullopt;
                GSList* components = nullptr;
                if (!impl.watchdog.guard(impl.clients.readLimit(), [&](GCancellable* cancellable) {
                        return e_cal_client_get_objects_for_uid_sync(client->client, parts->second.c_str(), &components,
                                                                     cancellable, nullptr);
                    }))
                    return std::nullopt;
                std::string text;
                for (GSList* item = components; item != nullptr; item = item->next) {
                    gchar* one = e_cal_component_get_as_string(static_cast<ECalComponent*>(item->data));
                    if (one != nullptr)
                        text += one;
                    g_free(one);
                }
                g_slist_free_full(components, g_object_unref);
                if (text.empty())
                    return std::nullopt;
                return text;
            },
            [] { return std::optional<std::string>(); });
    }

    // Whether the store expands repeating events with its own expander (the
    // default) or leaves every series to EDS's, the reference ours is
    // compared with.
    static void setOwnExpansion(EdsEventStore& store, bool on)
    {
        auto& impl = connected(store, EventEntity::event);
        impl.loop.runOrFail([&impl, on] { impl.reads.setOwnExpansion(on); });
    }

    // How much the store's reads did so far: calendars read, series
    // expanded, and those EDS's own expander expanded.
    static eds::Reads::Counts readCounts(EdsEventStore& store)
    {
        auto& impl = connected(store, EventEntity::event);
        return impl.loop.runOrFail([&impl] { return impl.reads.counts(); });
    }

    // Whether the store keeps what it read of a calendar's events for the
    // window [from, to), so that a change is read item by item (its view
    // watches, and the window was read while or since it did).
    static bool keepsEvents(EdsEventStore& store, const std::string& calendarIdentifier, Instant from, Instant to)
    {
        auto& impl = connected(store, EventEntity::event);
        return impl.loop.runOrFail([&] {
            const eds::Client* client = impl.clients.openClient(calendarIdentifier, false);
            return client != nullptr &&
                   impl.clients.keptEvents(*client, from, to, impl.options.makeCalendar()) != nullptr;
        });
    }

    // How many reports of changed items the store's views have made. Called
    // on any thread, also from a change notification (on the store's own).
    static std::uint64_t viewReports(EdsEventStore& store)
    {
        auto& impl = *store.impl_;
        return impl.loop.runOrFail([&impl] { return impl.clients.viewReports(); });
    }

private:
    static EdsEventStore::Impl& connected(EdsEventStore& store, EventEntity entity)
    {
        if (!store.impl_->connection.ensureConnected(false))
            throw EventServiceError::accessNotGranted(entity);
        return *store.impl_;
    }
};

} // namespace vantrel
