/*
 * Turns URLs of the application's own scheme into commands and carries them out on a target.
 * parse() only fills in its result, returning early with the kind reached so far when a test
 * fails. run() takes the URLs one by one and calls the target or writes a debug line, so a
 * rejected URL does not hold up those after it.
 */
#include "Vantrel/App/UrlCommand.h"

#include "Platform/Log.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantrel {

namespace {

// A line feed or any other control character makes a URL unknown: one
// argument is one URL, and it is never split into more.
bool holdsControlCharacter(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for a control
        // character; the cast keeps UTF-8 text out of this test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool isValidUtf8(std::string_view text)
{
    // Decoding replaces malformed bytes with U+FFFD, so the round trip differs: a lone FF comes
    // back as EF BF BD.
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A safe rendering of text that QUrl refused: control and non-ASCII bytes
// as %XX, at most the first 200 bytes.
std::string escapedText(std::string_view url)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < url.size() && index < 200; ++index) {
        const auto byte = static_cast<unsigned char>(url[index]);
        // The space and the percent sign are escaped too, so an escape can't be confused with
        // literal text. Byte E9 splits into E and 9 and becomes %E9.
        if (byte < 0x21 || byte > 0x7E || byte == '%') {
            text += '%';
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += static_cast<char>(byte);
        }
    }
    if (url.size() > 200)
        text += "...";
    return text;
}

} // namespace

UrlCommand UrlCommand::parse(std::string_view url)
{
    UrlCommand command;
    const auto scheme = UrlCommand::schemeOf(url);
    if (!scheme || *scheme != "vantrel")
        return command;
    // From here on unknown is the answer unless a host below matches.
    command.kind = Kind::unknown;
    if (url.size() > maximumLength || holdsControlCharacter(url) || !isValidUtf8(url)) {
        command.text = escapedText(url);
        return command;
    }
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    if (!parsed.isValid()) {
        command.text = escapedText(url);
        return command;
    }
    command.text = parsed.toString(QUrl::FullyEncoded).toStdString();
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        command.argument = segments.first().toLower().toStdString();
    // The command is the host, so vantrel:show, which has only a path, stays unknown.
    const QString host = parsed.host().toLower();
    if (host == QLatin1String("show")) {
        command.kind = Kind::show;
    } else if (host == QLatin1String("hide")) {
        command.kind = Kind::hide;
    } else if (host == QLatin1String("settings")) {
        command.kind = Kind::settings;
    } else if (host == QLatin1String("date")) {
        command.day = DayDate::parse(command.argument);
        // Kind::date is set only together with a day, which lets run() dereference it unchecked; a
        // missing date becomes badDate.
        command.kind = command.day ? Kind::date : Kind::badDate;
    }
    return command;
}

void UrlCommand::run(const std::vector<std::string>& urls, UrlCommandTarget& target)
{
    for (const std::string& url : urls) {
        const UrlCommand command = parse(url);
        switch (command.kind) {
        case Kind::skip:
            break;
        case Kind::unknown:
            Log::debug([&] { return "url " + command.text + ": unknown command"; });
            break;
        case Kind::badDate:
            Log::debug([&] { return "url " + command.text + ": date must be YYYY-MM-DD"; });
            break;
        case Kind::show:
            target.showPanel();
            break;
        case Kind::hide:
            target.hidePanel();
            break;
        case Kind::settings: {
            std::optional<std::string> tab;
            if (!command.argument.empty()) {
                // An unknown tab is logged, but the window still opens, with no tab named.
                if (target.hasSettingsTab(command.argument))
                    tab = command.argument;
                else
                    Log::debug([&] { return "url " + command.text + ": unknown settings tab"; });
            }
            target.showSettings(tab);
            break;
        }
        case Kind::date:
            target.selectDay(*command.day);
            if (!target.isPanelShown())
                target.showPanel();
            Log::debug([&] { return "url date " + command.argument + " selected " + command.day->description(); });
            break;
        }
    }
}

} // namespace vantrel
