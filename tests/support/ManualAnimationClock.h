#pragma once

// Drives Qt's animations by hand: while an object of this class lives, every
// QAbstractAnimation of the process advances only when the test says so,
// by exactly the milliseconds it gives, so a test can look at a motion at
// its start, its middle and its end. Nothing sleeps and nothing depends on
// the machine's speed.
//
// Qt starts an animation on the next turn of the event loop; advance()
// hands the queued starts over first. Make the clock before the motion
// starts, and only while no animation runs (Qt keeps its driver while one
// does).
//
// Qt measures each step from the time its driver started, and when its last
// animation ends it stops the driver and keeps the driver's lead on the
// wall clock for the next start; so an idle animation runs for as long as
// the clock lives, and the driver never stops and restarts in between.

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QVariantAnimation>

namespace vantrel::test {

class ManualAnimationClock final : public QAnimationDriver {
public:
    ManualAnimationClock()
    {
        install();
        idle_.setStartValue(0.0);
        idle_.setEndValue(1.0);
        idle_.setDuration(1000);
        idle_.setLoopCount(-1);
        idle_.start();
        advance(0); // the driver runs: from here on a step is what advance() gives
    }
    ~ManualAnimationClock() override
    {
        idle_.stop();
        uninstall();
    }
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    // Starts the animations asked for since the last call, then moves their
    // time on by `milliseconds` (0: only starts them, at their first frame).
    void advance(int milliseconds)
    {
        startQueued();
        elapsed_ += milliseconds;
        QAnimationDriver::advance();
        startQueued(); // what the step itself started (one motion ending, the next one)
    }

    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override
    {
        elapsed_ = 0;
        QAnimationDriver::start();
    }

private:
    static void startQueued()
    {
        // Qt registers a started animation, then its timer, each by a queued call.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    qint64 elapsed_ = 0;
    QVariantAnimation idle_;
};

} // namespace vantrel::test
