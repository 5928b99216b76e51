#pragma once

// Untrusted text (titles, locations, notes, calendar and people's names)
// placed among the application's own words: its directional controls must
// not reorder the text around it, nor disguise it (a location U+202E
// "gnp.exe" must not read "exe.png").
//
// isolatedText() is the one rule for that, used wherever such text is shown
// (rows, tool tips, the detail popover, the menu-bar title, tool tip and
// menus):
//  - every explicit directional control (the embeddings, overrides and
//    isolates U+202A..U+202E and U+2066..U+2069) becomes a visible U+FFFD,
//    so nothing inside can reorder or disguise the text, nor end the
//    isolate early;
//  - text that holds any right-to-left character (or an Arabic digit) is
//    wrapped in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE, so it
//    reads in its own direction and leaves the surrounding order alone,
//    after a LEFT-TO-RIGHT MARK, so a label or line that starts with it
//    still reads left to right like the application's own words.
//    Text of left-to-right and neutral characters only cannot reorder
//    anything and is left as it is.
// Applying it again changes nothing. Bytes that are not valid UTF-8 are kept
// as they are (the Qt conversion shows them as U+FFFD).

#include <string>
#include <string_view>

namespace vantrel {

std::string isolatedText(std::string_view text);

// Text from outside quoted in a message or a log line (a value read from a
// file, a calendar's title in a report): every control character (C0, DEL
// and C1, NUL included) and every byte that is not part of valid UTF-8
// becomes a visible U+FFFD, so the text can neither steer a terminal nor
// break a line, and then isolatedText() applies.
std::string neutralisedText(std::string_view text);

} // namespace vantrel
