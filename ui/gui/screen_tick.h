#pragma once
#include <QObject>
#include <QTimer>

// The window's one screen clock. What a stream brings (log lines, counters, readings, the
// trend) is shown at its ticks, every widget in the same tick, so that the window is
// painted once per tick rather than once per widget and timer. A tick comes kTickMs after
// the first request since the last tick; nothing ticks while nothing asks.
class ScreenTick : public QObject {
    Q_OBJECT
public:
    // Ten pictures a second: a number stays readable, a log scrolls smoothly enough, and
    // a 100 Hz stream costs a tenth of its frames in painting.
    static constexpr int kTickMs = 100;

    explicit ScreenTick(QObject *parent = nullptr) : QObject(parent)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(kTickMs);
        connect(&timer_, &QTimer::timeout, this, &ScreenTick::tick);
    }

    // On the GUI thread: a tick is wanted; one already due stays as it is.
    void request()
    {
        if (!timer_.isActive())
            timer_.start();
    }

signals:
    void tick();

private:
    QTimer timer_;
};
