// The yardstick of memory-vs-minimal.sh: about the least a Qt Widgets tray
// program holds. A QApplication on xcb, a tray icon with a small menu, and
// one window of the panel's size that is shown once, painted and hidden
// again (as the comparison opens vantrel's panel once), then the event loop
// until the process is told to end. It links Qt Widgets only.
//
// Usage: MinimalTrayProgram

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

class Window final : public QWidget {
public:
    Window() { resize(340, 560); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignTop | Qt::AlignLeft, QStringLiteral("Today"));
    }
};

QIcon trayIcon()
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(pixmap.rect().adjusted(1, 1, -2, -2));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("1"));
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);
    QSystemTrayIcon icon(trayIcon());
    icon.setToolTip(QStringLiteral("Minimal tray program"));
    icon.setContextMenu(&menu);
    icon.show();

    Window window;
    window.show();
    // Hidden again once it has been painted.
    QTimer::singleShot(1000, &window, &QWidget::hide);
    return QApplication::exec();
}
