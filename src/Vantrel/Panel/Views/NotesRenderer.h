#pragma once
// Turns an item's notes into the text document the event detail popover
// shows. HTML notes keep their structure, bold, italic and underline (the
// sanitiser's allow-list), take the popover's font and colours, and keep
// only links with an allowed scheme; plain notes get links where the text
// holds web or mail addresses. Notes longer than 256 KB are cut at a
// character boundary and end in a visible "…". Nothing is ever loaded.
//
// NotesBrowser shows such a document: it opens no link itself (each
// activated link is checked again and reported), loads no resource, and
// copies the selection.
//
// Main thread only.

#include <QTextBrowser>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Executor.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

class QTextDocument;

namespace vantrel {

struct NotesRenderer {
    static constexpr std::size_t maximumBytes = 256 * 1024;
    static constexpr std::string_view ellipsis = "\u2026";

    // The notes as HTML for the document: sanitised HTML, or escaped plain
    // text with links, cut to the cap.
    static std::string html(std::string_view notes);
    // The notes cut to at most maximumBytes at a UTF-8 character boundary;
    // `wasCut` tells whether anything was left out.
    static std::string_view capped(std::string_view notes, bool& wasCut);
    static std::string plainHTML(std::string_view text);
    // A document of the notes in the body font and the palette's colours,
    // without trailing empty lines.
    static std::unique_ptr<QTextDocument> document(std::string_view notes, double fontSize,
                                                   const PanelPalette& palette);

    // Seconds after warmUp() at which the one warm-up conversion runs.
    static constexpr double warmUpDelaySeconds = 4.0;
    // Schedules one throw-away HTML conversion on `main`, so that the first
    // detail popover with notes does not pay for loading the text machinery.
    // Returns at once; `main` must outlive the scheduled task.
    static void warmUp(Executor& main);
};

class NotesBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit NotesBrowser(QWidget* parent = nullptr);

    void setNotes(std::string_view notes, double fontSize, const PanelPalette& palette);
    // Every resource (images, style sheets, remote anything) loads as nothing.
    QVariant loadResource(int type, const QUrl& name) override;
    QSize sizeHint() const override;
    bool hasSelection() const;
    // Counts of resource requests refused, for tests.
    int refusedResourceCount() const { return refused_; }

signals:
    // An allowed link was activated (http, https, mailto).
    void linkActivated(const QUrl& url);

private:
    int refused_ = 0;
};

} // namespace vantrel
