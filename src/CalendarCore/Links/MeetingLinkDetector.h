#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/Links/MeetingLink.h"
#include "CalendarCore/Links/MeetingProvider.h"

namespace vantrel {

// Finds the online-meeting address of an event or reminder in its location,
// URL field and notes, over a list of meeting providers.
//
// The texts are written by whoever sent the invitation, so every address is
// parsed strictly (see URLParts) and only two kinds of address ever come
// back: http/https addresses that a provider recognises, and application
// addresses (zoommtg:, msteams:, chime:) that this detector has rebuilt
// itself from checked parts.
//
// Immutable; safe to use from any thread.
class MeetingLinkDetector {
public:
    explicit MeetingLinkDetector(std::vector<MeetingProvider> providers = defaultProviders());

    // The built-in table of 22 providers, in matching order.
    static const std::vector<MeetingProvider>& defaultProviders();
    // The mail service's safe-links redirect host.
    static constexpr std::string_view safeLinksHost = "safelinks.protection.outlook.com";

    const std::vector<MeetingProvider>& providers() const { return providers_; }

    // The item's meeting link, searched in the location, then the URL field,
    // then the notes; an absent field is skipped. For a reminder, pass no location.
    std::optional<MeetingLink> detect(std::optional<std::string_view> location, std::optional<std::string_view> url,
                                      std::optional<std::string_view> notes) const;

    // The first address written in the text that a provider recognises.
    std::optional<MeetingLink> detectIn(std::string_view text, MeetingLink::Source source) const;

    // The same test for one URL.
    std::optional<MeetingLink> match(std::string_view url, MeetingLink::Source source) const;

    // The first provider, in order, that recognises the URL.
    std::optional<MeetingProvider> providerFor(std::string_view url) const;

    // The application address for a web address of one of the providers
    // (after unwrapping); nothing when no provider recognises it.
    std::optional<std::string> appLinkFor(std::string_view url) const;

    // The candidate addresses of a text, in text order, without duplicates.
    static std::vector<std::string> links(std::string_view text);

    // The address that a mail safe-link wraps (up to three levels), or the URL itself.
    static std::string unwrap(std::string_view url);

    // The application address for a recognised web address, by rewrite.
    static std::optional<std::string> appLinkFor(std::string_view url, MeetingProvider::AppLinkRewrite rewrite);

private:
    const MeetingProvider* findProvider(std::string_view url) const;
    std::optional<MeetingLink> makeLink(std::string_view url, MeetingLink::Source source) const;

    std::vector<MeetingProvider> providers_;
};

} // namespace vantrel
