// Cost of one waveform reply: decode a 360-byte reply (320 samples) and redraw the plot,
// 1000 times; median and worst against the one second the protocol leaves between two
// waveform replies.
#include "bench_verdict.h"
#include "protocols/framed_packet.h"
#include "wave/gui/wave_plot.h"
#include "wave/wave_darw.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QByteArray payload(360 - 9, '\0');  // fields 7..36, samples 37..356, one unread byte
    for (int i = 0; i < 320; ++i)
        payload[30 + i] = char(20 + int(100 * std::exp(-std::pow((i - 160) / 8.0, 2))));
    const QByteArray reply = build_packet(0xFF, 0xB1, payload);

    MyFigure figure;
    figure.resize(521, 521);
    figure.show();
    app.processEvents();

    WaveDarw wave;
    std::vector<double> ms;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer timer;
        timer.start();
        const WaveVerifyResult result = wave.wave_verify(reply, reply.size());
        if (result.samples)
            figure.draw_wave(result.samples->x, result.samples->y);
        app.processEvents();  // the repaint
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2], worst = ms.back();
    std::printf("%-44s %10.3f ms  (target median <= 20 ms) %s\n", "waveform reply decoded and plotted, median", median,
                bench::mark(median <= 20));
    std::printf("%-44s %10.3f ms  worst; %.4f of the 1 s between two replies\n", "waveform reply decoded and plotted,",
                worst, worst / 1000.0);
    return bench::exit_status();
}
