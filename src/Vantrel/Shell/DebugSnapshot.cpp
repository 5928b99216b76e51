/*
 * Writes pictures and accessibility texts of windows to private files. capture() waits on the
 * executor, takes one number for the window and writes its picture, its tree and its tree with
 * frames under that number; a PopupWatcher feeds it the popups and tooltips as they are shown.
 * Without a directory those captures do nothing, while savePicture() and saveText() write to the
 * path they are given. Every file goes through writePrivateFile(), so a target is replaced whole
 * or left as it was.
 */
#include "Vantrel/Shell/DebugSnapshot.h"

#include "Platform/Log.h"
#include "Vantrel/Shell/ShownPart.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QMetaEnum>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The root is level 0, so walk() lists at most 48 levels.
constexpr int deepestLevel = 47;

std::string errorText(int error)
{
    return std::strerror(error);
}

// Creates the directory and its missing parents with mode 0700.
std::optional<std::string> makePrivateDirectory(const std::filesystem::path& directory)
{
    // A bare file name has no parent path: it goes to the working directory, and there is nothing
    // to create.
    if (directory.empty())
        return std::nullopt;
    // Grows the path part by part: "/a/b" tries "/", "/a" and "/a/b". A directory that is already
    // there is passed over and keeps its mode.
    std::filesystem::path path;
    for (const auto& part : directory) {
        path /= part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return path.string() + ": " + errorText(errno);
    }
    // mkdir() reports EEXIST for a plain file too, so only this check tells whether the path is a
    // directory. stat() follows links, so a link to a directory will do.
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0)
        return directory.string() + ": " + errorText(errno);
    if (!S_ISDIR(info.st_mode))
        return directory.string() + ": not a directory";
    return std::nullopt;
}

// Writes the bytes to a new private file beside the target and renames it
// over the target: a symbolic link at the target is replaced, not followed.
std::optional<std::string> writePrivateFile(const std::filesystem::path& file, std::string_view bytes)
{
    const auto directory = file.parent_path();
    if (auto failed = makePrivateDirectory(directory))
        return failed;
    std::random_device random;
    std::filesystem::path temporary;
    int fd = -1;
    // O_EXCL refuses a name that exists, so a clash draws another random name, up to eight times.
    // Any other error ends the attempt at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = file;
        // The temporary file stays in the target's directory because rename() cannot move a file
        // across file systems.
        temporary += ".tmp-" + std::to_string(random());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return file.string() + ": " + errorText(errno);
    }
    if (fd < 0)
        return file.string() + ": " + errorText(EEXIST);
    std::size_t written = 0;
    // write() may take fewer bytes than it was offered, so each round goes on from where the last
    // one stopped; a call interrupted by a signal is repeated.
    while (written < bytes.size()) {
        const auto count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Kept before close() and unlink(), which may overwrite errno.
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return file.string() + ": " + errorText(error);
        }
        written += static_cast<std::size_t>(count);
    }
    // Some write errors surface only at close(). When it fails, the rename is not tried and the
    // old target stays.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return file.string() + ": " + errorText(error);
    }
    return std::nullopt;
}

std::string roleName(QAccessible::Role role)
{
    // valueToKey() gives null for a value the enum has no name for; the number stands in then.
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key != nullptr ? key : std::to_string(static_cast<int>(role));
}

// Containers that only group other elements: listed when they carry a text.
bool isPlainContainer(QAccessible::Role role)
{
    return role == QAccessible::Client || role == QAccessible::Pane || role == QAccessible::Grouping ||
           role == QAccessible::Whitespace || role == QAccessible::NoRole;
}

void appendAttribute(std::string& line, std::string_view word, const QString& text)
{
    // An empty text adds nothing, so walk() can tell an element without any text by its empty
    // attributes.
    if (text.isEmpty())
        return;
    line += ' ';
    line += word;
    line += " \"";
    line += text.toStdString();
    line += '"';
}

// A rectangle at 10,20 that is 300 wide and 40 high reads " at 10,20 300x40".
std::string frameText(const QRect& rect)
{
    return " at " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) +
           "x" + std::to_string(rect.height());
}

// Writes an element before its children, two spaces of indent per level. A container left out
// still counts as a level: the child of an unnamed pane at depth 1 is indented by four spaces. The
// visited set is shared by the whole walk, so an element reachable twice is listed once and a loop
// ends.
void walk(QAccessibleInterface* element, int depth, std::set<QAccessibleInterface*>& visited,
          std::vector<std::string>& lines, bool frames)
{
    // The order matters: null is ruled out before the element is used, and only a valid element is
    // marked as visited.
    if (depth > deepestLevel || element == nullptr || !element->isValid() || !visited.insert(element).second)
        return;
    // Leaves out the whole branch, children included.
    if (element->state().invisible)
        return;
    const auto role = element->role();
    std::string attributes;
    appendAttribute(attributes, "label", element->text(QAccessible::Name));
    appendAttribute(attributes, "value", element->text(QAccessible::Value));
    QString help = element->text(QAccessible::Description);
    if (help.isEmpty())
        help = element->text(QAccessible::Help);
    appendAttribute(attributes, "help", help);
    if (!attributes.empty() || !isPlainContainer(role))
        lines.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + roleName(role) + attributes +
                        (frames ? frameText(element->rect()) : std::string()));
    const int count = element->childCount();
    for (int index = 0; index < count; ++index)
        walk(element->child(index), depth + 1, visited, lines, frames);
}

std::string treeText(QWidget& widget, bool frames)
{
    // Qt keeps the accessible items of a list in step with its model only
    // while an assistive technology listens; otherwise they go stale when
    // the model is reset. Each snapshot reads them afresh.
    for (QAbstractItemView* view : widget.findChildren<QAbstractItemView*>()) {
        // The query makes an interface when the view has none yet; deleting it either way makes
        // the walk build a new one. This has to come before the walk, since deleting ends the life
        // of interfaces already handed out.
        if (QAccessibleInterface* stale = QAccessible::queryAccessibleInterface(view))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(stale));
    }
    std::vector<std::string> lines;
    std::set<QAccessibleInterface*> visited;
    walk(QAccessible::queryAccessibleInterface(&widget), 0, visited, lines, frames);
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += lines[index];
    }
    // The text ends with a line break even when no element was listed.
    text += '\n';
    return text;
}

// The base name of a popup or tooltip window's snapshots: its class without
// the namespace, or its window type for a plain widget.
std::string popupName(const QWidget& window)
{
    // "vantrel::Example" has its last "::" at 7, so 9 characters go and "Example" is left.
    std::string name = window.metaObject()->className();
    if (const auto colons = name.rfind("::"); colons != std::string::npos)
        name.erase(0, colons + 2);
    if (name == "QWidget")
        return window.windowType() == Qt::ToolTip ? "ToolTip" : "Popup";
    return name;
}

// Hands every popup and tooltip window that is shown to the callback.
class PopupWatcher : public QObject {
public:
    explicit PopupWatcher(std::function<void(QWidget&)> shown) : shown_(std::move(shown))
    {
        // A filter on the application object sees the events of the widgets too, so popups need
        // not register themselves.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::WindowType type = widget->windowType();
            if (widget->isWindow() && (type == Qt::Popup || type == Qt::ToolTip))
                shown_(*widget);
        }
        // The event is only observed; true would keep the window from getting its own show event.
        return false;
    }

private:
    std::function<void(QWidget&)> shown_;
};

std::optional<QByteArray> encodePng(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> encodePng(QWidget& widget)
{
    // Grabs only the part ShownPart gives, the same part whose size writeImage() logs.
    const QPixmap picture = widget.grab(ShownPart::of(widget));
    if (picture.isNull())
        return std::nullopt;
    return encodePng(picture.toImage());
}

// The view borrows the bytes, so the array must outlive it. The size is passed along because PNG
// data contains zero bytes.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

DebugSnapshot::DebugSnapshot(std::optional<std::filesystem::path> directory, Executor& main)
    : directory_(std::move(directory)), main_(main)
{}

DebugSnapshot::~DebugSnapshot() = default;

std::optional<std::filesystem::path> DebugSnapshot::directoryFromEnvironment()
{
    // Both variables are needed: VANTREL_DEBUG exactly "1", and a directory that is not empty.
    // Otherwise there is none, which turns captures off.
    const char* debug = std::getenv("VANTREL_DEBUG");
    if (debug == nullptr || std::string_view(debug) != "1")
        return std::nullopt;
    const char* directory = std::getenv("VANTREL_SNAPSHOT_DIR");
    if (directory == nullptr || *directory == '\0')
        return std::nullopt;
    return std::filesystem::path(directory);
}

void DebugSnapshot::capture(QWidget& window, std::string_view name, double delaySeconds)
{
    if (!directory_)
        return;
    // The window may be destroyed during the delay, which makes the QPointer null, and the name is
    // copied because the caller's view may end sooner. The task uses this object through a plain
    // pointer, so the object has to live as long as the task can still run.
    QPointer<QWidget> weakWindow(&window);
    main_.postAfter(delaySeconds, [this, weakWindow, base = std::string(name)] {
        QWidget* shown = weakWindow.data();
        if (shown == nullptr || !shown->isVisible())
            return;
        // Taken after the check above, so a window that is gone or hidden uses up no number. One
        // number ties the files together: "Popup-1.png", "Popup-1-ax.txt" and
        // "Popup-1-frames.txt".
        const std::string numbered = nextName(base);
        writeImage(*shown, numbered);
        writeText(accessibilityTree(*shown), numbered + "-ax");
        writeText(accessibilityFrames(*shown), numbered + "-frames");
    });
}

void DebugSnapshot::captureShownPopups(double delaySeconds)
{
    // A second call changes nothing: the first watcher and its delay stay, and no popup is
    // captured twice.
    if (!directory_ || popupWatcher_)
        return;
    popupWatcher_ = std::make_unique<PopupWatcher>(
        [this, delaySeconds](QWidget& window) { capture(window, popupName(window), delaySeconds); });
}

std::string DebugSnapshot::nextName(std::string_view name)
{
    // Each base name counts by itself. The counter starts at 0 and is raised before use, so the
    // first name ends in "-1".
    auto found = counters_.find(name);
    if (found == counters_.end())
        found = counters_.emplace(std::string(name), 0).first;
    return std::string(name) + "-" + std::to_string(++found->second);
}

void DebugSnapshot::writeImage(QWidget& widget, std::string_view name)
{
    if (!directory_)
        return;
    // No picture or no PNG: skipped without a word, like a window that is gone.
    const auto png = encodePng(widget);
    if (!png)
        return;
    if (auto failed = writePrivateFile(*directory_ / (std::string(name) + ".png"), view(*png))) {
        Log::debug([&] { return "snapshot failed: " + *failed; });
        return;
    }
    // The size in widget coordinates, not in the picture's pixels: on a screen with a pixel ratio
    // of 2 the PNG is twice as wide and high.
    const QSize size = ShownPart::of(widget).size();
    Log::debug([&] {
        return "snapshot: " + std::string(name) + ".png " + std::to_string(size.width()) + "x" +
               std::to_string(size.height());
    });
}

void DebugSnapshot::writeImage(const QImage& image, std::string_view name)
{
    if (!directory_)
        return;
    const auto png = encodePng(image);
    if (!png)
        return;
    if (auto failed = writePrivateFile(*directory_ / (std::string(name) + ".png"), view(*png))) {
        Log::debug([&] { return "snapshot failed: " + *failed; });
        return;
    }
    // Divides by the image's pixel ratio: 800x600 pixels at ratio 2 are logged as 400x300.
    const QSize size = image.deviceIndependentSize().toSize();
    Log::debug([&] {
        return "snapshot: " + std::string(name) + ".png " + std::to_string(size.width()) + "x" +
               std::to_string(size.height());
    });
}

void DebugSnapshot::writeText(std::string_view text, std::string_view name)
{
    if (!directory_)
        return;
    // A failure ends in the debug log; a caller that has to know about it uses saveText().
    if (auto failed = saveText(text, *directory_ / (std::string(name) + ".txt")))
        Log::debug([&] { return "snapshot failed: " + *failed; });
}

std::string DebugSnapshot::accessibilityTree(QWidget& widget)
{
    return treeText(widget, false);
}

std::string DebugSnapshot::accessibilityFrames(QWidget& widget)
{
    return treeText(widget, true);
}

std::optional<std::string> DebugSnapshot::savePicture(QWidget& widget, const std::filesystem::path& file)
{
    // Needs no snapshot directory, and unlike writeImage() it reports a missing picture to the
    // caller.
    const auto png = encodePng(widget);
    if (!png)
        return file.string() + ": no picture";
    return writePrivateFile(file, view(*png));
}

std::optional<std::string> DebugSnapshot::saveText(std::string_view text, const std::filesystem::path& file)
{
    return writePrivateFile(file, text);
}

} // namespace vantrel
