#pragma once
// What assistive technology reads of the shared controls, the same in every
// window (on Linux through AT-SPI, as a screen reader such as Orca reads it):
//
// - A pop-up (a QComboBox that is not editable: PopUpButton and every menu
//   picker) is named by its label and valued by its chosen entry. Its name is
//   its accessible name, else the text of the label made its buddy
//   (labelFor), else, for a pop-up nobody labelled, its chosen entry. Qt's
//   own pop-up on Linux names itself by its chosen entry, so a screen reader
//   heard "UTC (UTC)" where the form says "Time zone". Its chosen entry
//   is also its (read-only) text, where a screen reader finds the value of
//   a closed pop-up. Its Press and
//   ShowMenu actions open its list (or close it when open), as a click does.
//   It reports the labels whose buddy it is as its labels (the Label
//   relation), wherever they are in its window.
// - A label marked with markHeading has the Heading role (a group title).
// - A tool button marked with markMenuButton, whose menu opens on a press,
//   is a menu button whose Press and ShowMenu actions open its menu. (Qt's
//   own offers only ShowMenu on such a button, and it opens nothing.)
//
// install() puts these interfaces in place for the process; it may be
// called any number of times and must run before a control is first asked
// for (the forms call it when they are made). Main thread only.

class QLabel;
class QToolButton;
class QWidget;

namespace vantrel::AccessibleControls {

void install();

// Makes the label the control's visible label for assistive technology:
// their Label / Labelled relations, and the control's name when it has none
// of its own (for a pop-up wherever the label is in its window, for other
// controls when the label is beside them, of the same parent). A text with "&" would become a keyboard mnemonic and lose the
// "&" on screen: such a label is left as it is (the control keeps the name
// it was given).
void labelFor(QLabel& label, QWidget& control);

// The label is a heading (the title of a group of controls).
void markHeading(QLabel& label);

// The button opens its menu on a press (QToolButton::InstantPopup); its
// actions open it a moment later, so that the caller (the AT-SPI bridge
// answering a screen reader) is answered first.
void markMenuButton(QToolButton& button);

} // namespace vantrel::AccessibleControls
