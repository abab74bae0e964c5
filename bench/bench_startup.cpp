// Start to window shown on tab 3, and the close that saves the settings, with config.ini holding
// a send text of one long line. Each size runs in a fresh process of this program.
// Usage: bench_startup            (all sizes)
//        bench_startup BYTES      (one run, prints milliseconds to show and to close)
#include "app/app_context.h"
#include "bench_verdict.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

namespace {

constexpr int kGiveUpMs = 120000;

// Prints three space-separated figures on one line; main() accepts a run only when it can split
// out exactly three, so both ends must change together.
int one_run(int argc, char *argv[], qint64 bytes)
{
    QElapsedTimer since_start;
    since_start.start();
    // Declared before the context, so the directory is removed only after the context is
    // destroyed.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    {
        // The enclosing block closes the file, flushing its buffer before the program under test
        // starts.
        QFile file(QStringLiteral("config.ini"));
        file.open(QIODevice::WriteOnly);
        file.write("[General]\ntab_num=3\ntx_edit=");
        file.write(QByteArray(bytes, 'x'));
        file.write("\n");
    }
    // Subtracted below, so writing up to 100 MiB is not counted while constructing QApplication
    // is.
    const qint64 written_ms = since_start.elapsed();
    QApplication app(argc, argv);
    AppContext context(app);
    context.start();
    context.ui_app.show();
    // The handle is null until the native window exists, hence the test before isExposed().
    while (!context.ui_app.windowHandle() || !context.ui_app.windowHandle()->isExposed())
        app.processEvents();
    app.processEvents();  // the first paint
    const qint64 shown_ms = since_start.elapsed() - written_ms;
    QElapsedTimer closing;
    closing.start();
    context.ui_app.close();
    const qint64 close_ms = closing.elapsed();
    std::printf("%lld %lld %d\n", static_cast<long long>(shown_ms), static_cast<long long>(close_ms),
                context.ui_app.textEdit_4->toPlainText().size());
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    // Stays outside the unnamed namespace: the macro declares a function that must resolve at
    // global scope.
    Q_INIT_RESOURCE(resource);
    if (argc > 1)
        return one_run(argc, argv, QByteArray(argv[1]).toLongLong());
    QCoreApplication app(argc, argv);
    for (const qint64 bytes :
         {qint64(0), qint64(64 * 1024), qint64(1024 * 1024), qint64(10 * 1024 * 1024), qint64(100 * 1024 * 1024)}) {
        QProcess run;
        // The byte count as argument sends the child into one_run().
        run.start(QCoreApplication::applicationFilePath(), {QString::number(bytes)});
        const bool ended = run.waitForFinished(kGiveUpMs);
        const QList<QByteArray> figures = run.readAllStandardOutput().trimmed().split(' ');
        char what[80];
        std::snprintf(what, sizeof what, "start to window shown, send text %lld bytes", static_cast<long long>(bytes));
        // Empty output still splits into one empty item, so a child that printed nothing fails the
        // count: 1, not 3.
        if (!ended || figures.size() != 3) {
            // Ended and reaped here, so a stuck child does not compete with the next size's
            // timing.
            run.kill();
            run.waitForFinished();
            std::printf("%-52s   > %d ms  (target <= 500 ms) %s\n", what, kGiveUpMs, bench::mark(false));
            continue;
        }
        const long long shown = figures[0].toLongLong();
        std::printf("%-52s %7lld ms  (target <= 500 ms) %s; close %lld ms; %d characters loaded\n", what, shown,
                    bench::mark(shown <= 500), figures[1].toLongLong(), figures[2].toInt());
    }
    return bench::exit_status();
}
