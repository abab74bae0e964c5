#pragma once
#include "wave/wave_freshness.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class MyFigure;

// Watches the waveform tab's capture for the window: tells over the plot when no valid
// reply came for a while (WaveFreshness), and makes the first request after the port
// opens again an information request, so that a sensor of another family is never
// scaled with the last one's. The rules live in wave/; this only feeds them.
class WaveWatch : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> capturing;  // tab 5 shown with the port open
        std::function<bool()> port_open;
        std::function<void()> ask_information;  // next request: the information request
        std::function<int()> language;
    };
    WaveWatch(MyFigure &figure, Hooks hooks, QObject *parent = nullptr);

    void valid_reply();
    void waveform_shown();
    // Looks at the capture and the port now (also every 250 ms by itself).
    void update();

    static constexpr int kTickMs = 250;

private:
    double now() const { return clock_.elapsed() / 1000.0; }

    MyFigure &figure_;
    Hooks hooks_;
    WaveFreshness freshness_;
    QElapsedTimer clock_;
    QTimer tick_;
    bool port_was_open_ = false;
};
