#include "Vantrel/Panel/Views/NotesRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "CalendarCore/Links/LinkDetector.h"
#include "CalendarCore/Links/NotesHTML.h"

namespace vantrel {

namespace {

// A document that loads nothing: no image, style sheet or file of any kind.
class SealedTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

std::string_view NotesRenderer::capped(std::string_view notes, bool& wasCut)
{
    wasCut = notes.size() > maximumBytes;
    if (!wasCut)
        return notes;
    std::size_t end = maximumBytes;
    // Back up to the start of a UTF-8 character.
    while (end > 0 && (static_cast<unsigned char>(notes[end]) & 0xC0) == 0x80)
        --end;
    return notes.substr(0, end);
}

std::string NotesRenderer::plainHTML(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Escaped as the sanitiser escapes text; every line break (CR LF, CR,
    // LF, NEL, U+2028, U+2029) kept as one <br>.
    auto appendEscaped = [&out](std::string_view piece) {
        const std::string escaped = NotesHTML::escape(piece);
        const std::string_view lines(escaped);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view rest = lines.substr(i);
            if (rest.starts_with("\r\n")) {
                out += "<br>";
                ++i;
            } else if (rest.front() == '\r' || rest.front() == '\n') {
                out += "<br>";
            } else if (rest.starts_with("\xC2\x85")) {
                out += "<br>";
                i += 1;
            } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
                out += "<br>";
                i += 2;
            } else {
                out += rest.front();
            }
        }
    };
    std::size_t at = 0;
    for (const DetectedLink& link : LinkDetector::find(text)) {
        if (link.start < at || !NotesHTML::isAllowedLink(link.url))
            continue;
        appendEscaped(text.substr(at, link.start - at));
        out += "<a href=\"" + NotesHTML::escape(link.url) + "\">";
        appendEscaped(text.substr(link.start, link.length));
        out += "</a>";
        at = link.start + link.length;
    }
    appendEscaped(text.substr(at));
    return out;
}

std::string NotesRenderer::html(std::string_view notes)
{
    bool wasCut = false;
    const std::string_view text = capped(notes, wasCut);
    std::string body = NotesHTML::isHTML(text) ? NotesHTML::sanitize(NotesHTML::anchorsFromAngleBracketLinks(text))
                                               : "<p style=\"white-space: pre-wrap\">" + plainHTML(text) + "</p>";
    if (wasCut)
        body += "<p>" + std::string(ellipsis) + "</p>";
    return body;
}

std::unique_ptr<QTextDocument> NotesRenderer::document(std::string_view notes, double fontSize,
                                                       const PanelPalette& palette)
{
    std::unique_ptr<QTextDocument> doc = std::make_unique<SealedTextDocument>();
    doc->setDefaultFont(PanelPalette::font(fontSize));
    doc->setDocumentMargin(0);
    doc->setDefaultStyleSheet(QStringLiteral("a { color: %1; } p { margin: 0 0 4px 0; }").arg(palette.link.name()));
    doc->setHtml(QString::fromStdString(html(notes)));
    // No empty lines at the end, whatever holds them: trailing line breaks
    // (U+2028 inside a block), empty paragraphs or list items (block
    // boundaries, U+2029) and white space go. A table's or other frame's end
    // marker is not white space, so the walk stops before it.
    int end = doc->characterCount() - 1; // the final block separator is not removable
    while (end > 0 && doc->characterAt(end - 1).isSpace())
        --end;
    if (end < doc->characterCount() - 1) {
        QTextCursor cursor(doc.get());
        cursor.setPosition(end);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    return doc;
}

NotesBrowser::NotesBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Checked again at the click: only http, https and mailto open.
        const QString text = url.toString(QUrl::FullyEncoded);
        if (NotesHTML::isAllowedLink(text.toStdString()))
            emit linkActivated(url);
    });
}

void NotesBrowser::setNotes(std::string_view notes, double fontSize, const PanelPalette& palette)
{
    std::unique_ptr<QTextDocument> doc = NotesRenderer::document(notes, fontSize, palette);
    // The browser's child from now on; a document the browser made itself is
    // deleted by setDocument, one set here earlier goes with the browser.
    doc->setParent(this);
    setDocument(doc.release());
    QPalette pal = this->palette();
    pal.setColor(QPalette::Text, palette.label);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Link, palette.link);
    setPalette(pal);
    updateGeometry();
}

QVariant NotesBrowser::loadResource(int, const QUrl&)
{
    ++refused_;
    return {};
}

QSize NotesBrowser::sizeHint() const
{
    const QSizeF size = document()->size();
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

bool NotesBrowser::hasSelection() const
{
    return textCursor().hasSelection();
}

void NotesRenderer::warmUp(Executor& main)
{
    main.postAfter(warmUpDelaySeconds, [] { document("<p>warm</p>", 12, PanelPalette::light()); });
}

} // namespace vantrel
