// A plain serial terminal, bench_stream's yardstick: what a terminal program does with a
// stream when it shows each read at once, one time-stamped line of hex per read in a
// plain-text box that follows the end. bench_stream runs it beside the program, fed the
// same frames by a virtual sensor of its own, and measures both in the same turns.
//
//   plain_terminal PORT [BAUD]     (ends when its standard input closes)
#include <QApplication>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTime>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: plain_terminal PORT [BAUD]\n");
        return 2;
    }
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setMaximumBlockCount(50000);
    box.resize(420, 520);
    box.show();

    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(argc > 2 ? atoi(argv[2]) : 9600);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "plain_terminal: %s: %s\n", argv[1], qPrintable(port.errorString()));
        return 1;
    }
    QObject::connect(&port, &QSerialPort::readyRead, &box, [&] {
        const QByteArray bytes = port.readAll();
        box.appendPlainText(QStringLiteral("[%1] RX: %2")
                                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                     QString::fromLatin1(bytes.toHex(' ').toUpper())));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    std::printf("open\n");
    std::fflush(stdout);
    return app.exec();
}
