#pragma once

// Counts the Return presses one widget receives (after the application's
// event filters, before the widget's own handling).

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace vantrel::test {

class ReturnKeySpy final : public QObject {
public:
    explicit ReturnKeySpy(QWidget& widget) { widget.installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            ++presses;
        return false;
    }
};

} // namespace vantrel::test
