// sensor-cli wave against the virtual sensor: the CSV holds the sensor's identity, its
// echo evaluation and the samples of the view asked for, the PNG shows them, and the
// exit codes of a silent sensor, an unwritable file and a page past the record.
#include "cli_fixture.h"
#include "sim/echo_unit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the wave subcommand and judges it by the files it leaves, its exit code, the text on both
// output streams and the requests the sensor received. Each row of the four data-driven tests
// builds its own CliFixture, so files and request counts start afresh. Output bytes go through
// parse_csv(), and recorded requests through waveform_modes(); the expected echo position is then
// worked out from sim::EchoUnit and compared with the parsed samples. Refused runs are also
// checked for what must not have happened: no new file, no changed file and, where the arguments
// alone are at fault, no request sent.
class TestCliWave : public QObject {
    Q_OBJECT
private slots:
    void captures_the_view_asked_for_data();
    void captures_the_view_asked_for();
    void failures_exit_with_their_code_data();
    void failures_exit_with_their_code();
    void one_file_for_both_outputs_is_refused_data();
    void one_file_for_both_outputs_is_refused();
    void csv_goes_where_it_is_pointed_data();
    void csv_goes_where_it_is_pointed();
};

namespace {

// An empty amplitudes vector is how parse_csv() reports text of the wrong form, so callers check
// its size before they trust positions in it.
struct WaveCsv {
    QMap<QString, QString> record;
    QVector<int> amplitudes;  // by index
};

// The key,value lines, a blank line, the header and the index,value,time_us rows.
WaveCsv parse_csv(const QByteArray &text)
{
    WaveCsv csv;
    // Exactly one blank line may separate the two blocks. With none, or with a second one, the
    // result stays empty.
    const QStringList parts = QString::fromUtf8(text).split(QStringLiteral("\n\n"));
    if (parts.size() != 2)
        return csv;
    // The value is everything after the first comma, so a line "a,b,c" is stored as "b,c" under
    // "a".
    for (const QString &line : parts[0].split(QLatin1Char('\n')))
        csv.record.insert(line.section(QLatin1Char(','), 0, 0), line.section(QLatin1Char(','), 1));
    // Skipping empty parts drops the piece behind the final newline, which would otherwise count
    // as a row.
    QStringList rows = parts[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // value(0) yields an empty string when there are no rows, so this test needs no size check
    // before it. On a wrong header the record is still returned, without samples.
    if (rows.value(0) != QLatin1String("index,value,time_us"))
        return csv;
    rows.removeFirst();
    for (const QString &row : rows) {
        // The index must equal the number of rows read so far: after rows 0, 1 and 2 the next has
        // to say 3. A gap or a duplicate discards everything, the record included.
        if (row.section(QLatin1Char(','), 0, 0).toInt() != csv.amplitudes.size())
            return {};
        csv.amplitudes << row.section(QLatin1Char(','), 1, 1).toInt();
    }
    return csv;
}

// The view modes of the waveform requests (0x31) the sensor received, and whether an
// information request (0x30) came before the first of them.
QList<int> waveform_modes(const sim::VirtualSensor &sensor, bool *information_first)
{
    // The flag is reset and written without a null check, so the caller has to pass a valid
    // pointer.
    QList<int> modes;
    *information_first = false;
    for (const auto &request : sensor.requests()) {
        // The command code is byte 6, so a packet needs seven bytes before it can be looked at.
        if (request.kind != sim::RequestKind::Packet || request.bytes.size() < 7)
            continue;
        const auto code = uint8_t(request.bytes[6]);
        // Once a mode has been collected, an information request comes too late to set the flag.
        if (code == 0x30 && modes.isEmpty())
            *information_first = true;
        // The mode is bytes 11 and 12, high byte first, hence the 13 bytes: 0x05 0x28 gives 5 *
        // 256 + 40 = 1320.
        if (code == 0x31 && request.bytes.size() >= 13)
            modes << ((uint8_t(request.bytes[11]) << 8) | uint8_t(request.bytes[12]));
    }
    return modes;
}

}  // namespace

void TestCliWave::captures_the_view_asked_for_data()
{
    // Appended directly behind --view, so the first entry is the view's name and further options
    // follow it.
    QTest::addColumn<QStringList>("view");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("mode");       // sent in the waveform request
    QTest::addColumn<int>("first_raw");  // raw sample at index 0
    QTest::addColumn<int>("raw_per_index");
    QTest::addColumn<QString>("start");  // start_time_us as the window shows it
    // Family 2 counts quarter microseconds (times with a fraction), family 1 four microseconds.
    QTest::newRow("auto") << QStringList{QStringLiteral("auto")} << 2 << 0 << 0 << 5 << "0.0";
    QTest::newRow("compressed, family 1") << QStringList{QStringLiteral("compressed")} << 1 << 1 << 0 << 5 << "0";
    // Page 1 begins 320 raw samples into the record and holds one raw sample per index. Its start
    // of 3200 us over those 320 samples makes 10 us per raw sample.
    QTest::newRow("max page 1") << QStringList{QStringLiteral("max"), QStringLiteral("--page"), QStringLiteral("1")}
                                << 2 << 1320 << 320 << 1 << "3200.0";
}

void TestCliWave::captures_the_view_asked_for()
{
    QFETCH(QStringList, view);
    QFETCH(int, family);
    QFETCH(int, mode);
    QFETCH(int, first_raw);
    QFETCH(int, raw_per_index);
    QFETCH(QString, start);
    sim::Options options;
    options.distance = 1000;
    options.echo_device.family = uint8_t(family);
    CliFixture f(options);
    const QString csv_path = f.dir.path() + QStringLiteral("/echo.csv");
    const QString png_path = f.dir.path() + QStringLiteral("/echo.png");

    const CliRun run =
        f.run(QStringList{QStringLiteral("wave"), QStringLiteral("--port"), f.port(), QStringLiteral("--csv"), csv_path,
                          QStringLiteral("--png"), png_path, QStringLiteral("--view")}
              + view);
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.lines().size(), 1);
    // Only the beginning is compared, because the rest of the line depends on the scratch folder.
    QVERIFY2(run.lines().first().startsWith(QStringLiteral("KS-US40: distance 1000mm, 320 samples")),
             run.out.constData());

    // What the window sends: the information first, then the waveform in the view's mode.
    bool information_first = false;
    const QList<int> modes = waveform_modes(f.sensor(), &information_first);
    QVERIFY(information_first);
    // all_of() is true for an empty list, so without this check a run that sent no waveform
    // request would pass the next line.
    QVERIFY(!modes.isEmpty());
    QVERIFY(std::all_of(modes.begin(), modes.end(), [mode](int m) { return m == mode; }));

    QFile file(csv_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const WaveCsv csv = parse_csv(file.readAll());
    // Default options serve as the expected values. This holds because the fixture's device
    // differs from them only in its family, which is compared with the row's value instead.
    const sim::EchoDeviceOptions device;
    QCOMPARE(csv.record.value(QStringLiteral("model")), QString::fromLatin1(device.model));
    QCOMPARE(csv.record.value(QStringLiteral("firmware")), QString::fromLatin1(device.firmware));
    QCOMPARE(csv.record.value(QStringLiteral("hardware")), QString::fromLatin1(device.hardware));
    QCOMPARE(csv.record.value(QStringLiteral("family")), QString::number(family));
    QCOMPARE(csv.record.value(QStringLiteral("temperature_c")), QStringLiteral("23.5"));
    QCOMPARE(csv.record.value(QStringLiteral("distance_mm")), QStringLiteral("1000"));
    QCOMPARE(csv.record.value(QStringLiteral("gain")), QString::number(device.gain));
    QCOMPARE(csv.record.value(QStringLiteral("start_time_us")), start);
    QCOMPARE(csv.record.value(QStringLiteral("samples")), QStringLiteral("320"));
    // The flight time, rounded to the family's time unit on the wire.
    const int flight_us = sim::EchoUnit::flight_time_us(1000);
    // Family 1 counts in steps of 4 us, so rounding to the nearest step is off by at most 2 us.
    QVERIFY(std::abs(csv.record.value(QStringLiteral("flight_time_us")).toDouble() - flight_us) <= 2.0);

    // The samples are those of the view: the echo's peak where its flight time puts it.
    QCOMPARE(csv.amplitudes.size(), 320);
    // Turns a raw sample number into an index of the view: raw sample 600 is index 120 at five per
    // index, but 280 on page 1, (600 - 320) / 1. The search begins one index past the ring-down,
    // whose own amplitudes could exceed the echo. On a page that starts after the ring-down the
    // result can be negative, hence the qMax() below.
    const int ring_down = (sim::EchoUnit::kRingDownSamples - first_raw) / raw_per_index + 1;
    const auto peak = std::max_element(csv.amplitudes.begin() + qMax(0, ring_down), csv.amplitudes.end());
    const int expected = (flight_us / sim::EchoUnit::kSampleUs - first_raw) / raw_per_index;
    // Three indexes of slack mean 15 raw samples in the views with five per index, and 3 on the
    // max page.
    QVERIFY2(std::abs(int(peak - csv.amplitudes.begin()) - expected) <= 3,
             qPrintable(QStringLiteral("peak at %1, echo at %2").arg(peak - csv.amplitudes.begin()).arg(expected)));

    const QImage image(png_path, "PNG");
    QCOMPARE(image.size(), QSize(800, 500));
    // The curve's colour is in the picture, not only the frame and the grid.
    int curve_pixels = 0;
    // A pixel counts when it is strongly blue and not strongly red, so white and light grey, which
    // are high in both, add nothing. The && binds tighter than the ?:, so a pixel adds 1 or 0.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            curve_pixels += image.pixelColor(x, y).blue() > 150 && image.pixelColor(x, y).red() < 120 ? 1 : 0;
    QVERIFY2(curve_pixels > 300, qPrintable(QString::number(curve_pixels)));
}

void TestCliWave::failures_exit_with_their_code_data()
{
    QTest::addColumn<bool>("silent");
    // Joined to the scratch path as it is, so a non-empty value starts with a slash.
    QTest::addColumn<QString>("folder");  // of the output files, below the scratch folder
    QTest::addColumn<QStringList>("view");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    // Tells a refusal made before anything is sent from a failure that only shows once the sensor
    // has been asked.
    QTest::addColumn<bool>("sends");
    QTest::addColumn<bool>("last_page");  // the sensor answers a page past its record with its last
    const QStringList auto_view{QStringLiteral("auto")};
    // The record ends with page 4: pages 0 to 4 of 320 samples are 1600 raw samples, the same span
    // that the compressed view covers with 320 * 5. Page 7 is therefore past it.
    const QStringList page_7{QStringLiteral("max"), QStringLiteral("--page"), QStringLiteral("7")};
    QTest::newRow("silent sensor") << true << "" << auto_view << 4 << "no reply to 5 information or waveform requests"
                                   << true << false;
    QTest::newRow("missing folder") << false << "/missing" << auto_view << 2 << "does not exist" << false << false;
    // Only the sensor's reply tells where its record ends: the requests have gone out, and
    // the ending is what the sensor answered.
    QTest::newRow("page past the record, no samples")
        << false << "" << page_7 << 5 << "the sensor has no page 7: its record ends before it" << true << false;
    QTest::newRow("page past the record, answered with the last page")
        << false << "" << page_7 << 5 << "the sensor has no page 7: it answered with its last page, 4" << true << true;
}

void TestCliWave::failures_exit_with_their_code()
{
    QFETCH(bool, silent);
    QFETCH(QString, folder);
    QFETCH(QStringList, view);
    QFETCH(int, code);
    QFETCH(QString, says);
    QFETCH(bool, sends);
    QFETCH(bool, last_page);
    sim::Options options;
    options.silent = silent;
    options.echo_device.last_page_past_end = last_page;
    CliFixture f(options);
    // The folder "/missing" is not created here, so for that row both outputs point into a folder
    // that does not exist.
    const QString csv_path = f.dir.path() + folder + QStringLiteral("/echo.csv");
    const QString png_path = f.dir.path() + folder + QStringLiteral("/echo.png");

    const CliRun run =
        f.run(QStringList{QStringLiteral("wave"), QStringLiteral("--port"), f.port(), QStringLiteral("--csv"), csv_path,
                          QStringLiteral("--png"), png_path, QStringLiteral("--view")}
              + view);
    QCOMPARE(run.exit_code, code);
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line of explanation and no more; a second message would fail even if the first were
    // right.
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
    QVERIFY(run.out.isEmpty());
    // A failed capture must leave neither file behind, not even an empty one.
    QVERIFY(!QFile::exists(csv_path));
    QVERIFY(!QFile::exists(png_path));
    QCOMPARE(f.sensor().received_count() > 0, sends);
}

void TestCliWave::one_file_for_both_outputs_is_refused_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("png");
    // Below the scratch folder: w.csv holds old contents; link -> w.csv, dangling -> new.csv,
    // folder-link -> the scratch folder itself, sub/ a folder.
    QTest::newRow("the same name") << "w.csv"
                                   << "w.csv";
    QTest::newRow("a link to the file") << "w.csv"
                                        << "link";
    // The link's target does not exist yet, so the match can only be found by following the link,
    // not by comparing two existing files.
    QTest::newRow("a link to a file not there yet") << "dangling"
                                                    << "new.csv";
    QTest::newRow("through ..") << "sub/../w.csv"
                                << "w.csv";
    QTest::newRow("through a link to the folder") << "folder-link/w.csv"
                                                  << "w.csv";
    // ABS is a marker that the test replaces, since the scratch folder's path is not known when
    // the rows are built.
    QTest::newRow("relative and absolute") << "ABS/w.csv"
                                           << "w.csv";
}

void TestCliWave::one_file_for_both_outputs_is_refused()
{
    QFETCH(QString, csv);
    QFETCH(QString, png);
    CliFixture f;
    const QString dir = f.dir.path();
    QFile old(dir + QStringLiteral("/w.csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // "old contents" is 12 bytes long; the count is qint64 because QCOMPARE wants both sides of
    // one type.
    QCOMPARE(old.write("old contents"), qint64(12));
    old.close();
    // QFile::link() takes the target first and the link's name second.
    QVERIFY(QFile::link(dir + QStringLiteral("/w.csv"), dir + QStringLiteral("/link")));
    QVERIFY(QFile::link(dir + QStringLiteral("/new.csv"), dir + QStringLiteral("/dangling")));
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/folder-link")));
    QVERIFY(QDir(dir).mkdir(QStringLiteral("sub")));
    csv.replace(QStringLiteral("ABS"), dir);

    // Relative names are taken from the current folder, the scratch folder.
    const CliRun run = f.run({QStringLiteral("wave"), QStringLiteral("--port"), f.port(), QStringLiteral("--csv"), csv,
                              QStringLiteral("--png"), png});
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains("--csv and --png name the same file"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    // The clash is found from the names alone, before a single byte goes to the sensor.
    QCOMPARE(f.sensor().received_count(), qint64(0));
    // Reopens the file closed above. Opening it for writing would already have emptied it, so
    // intact contents show that the refusal came first.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old contents"));
    // Writing through the dangling link would have created this file.
    QVERIFY(!QFile::exists(dir + QStringLiteral("/new.csv")));
}

void TestCliWave::csv_goes_where_it_is_pointed_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a FIFO stays a FIFO and gets the CSV") << "fifo";
    QTest::newRow("- is standard output") << "-";
    QTest::newRow("a link keeps pointing at the file it names") << "link";
}

void TestCliWave::csv_goes_where_it_is_pointed()
{
    QFETCH(QString, target);
    CliFixture f;
    QString path = target;
    int reader = -1;
    if (target == QLatin1String("fifo")) {
        path = f.dir.path() + QStringLiteral("/echo.fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A reader waits on it, as a pipeline would.
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    } else if (target == QLatin1String("link")) {
        path = f.dir.path() + QStringLiteral("/echo-link.csv");
        // The target is not there yet, so the program has to create it through the link.
        QVERIFY(QFile::link(f.dir.path() + QStringLiteral("/echo.csv"), path));
    }

    const CliRun run =
        f.run({QStringLiteral("wave"), QStringLiteral("--port"), f.port(), QStringLiteral("--csv"), path});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QByteArray csv;
    if (target == QLatin1String("fifo")) {
        char buffer[4096];
        // Read only after the program has ended, so the whole CSV has to fit in the FIFO's kernel
        // buffer. With the writer gone, read() returns 0 once the buffer is drained, which ends
        // the loop.
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            csv.append(buffer, int(n));
        ::close(reader);
        struct stat status {};
        // lstat() looks at the name itself and would not follow a link put in its place.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY2(S_ISFIFO(status.st_mode), "the FIFO was replaced");
        QVERIFY(run.out.startsWith("KS-US40: distance"));
    } else if (target == QLatin1String("-")) {
        // A summary line behind the rows would fail the index check in parse_csv() and leave no
        // samples.
        csv = run.out;  // nothing else on standard output
    } else {
        // Writing a temporary file and renaming it over the path would turn the link into a plain
        // file.
        QVERIFY(QFileInfo(path).isSymLink());
        // Opened by the target's name, to prove that the data landed there.
        QFile file(f.dir.path() + QStringLiteral("/echo.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        csv = file.readAll();
    }
    const WaveCsv parsed = parse_csv(csv);
    QCOMPARE(parsed.record.value(QStringLiteral("model")), QStringLiteral("KS-US40"));
    QCOMPARE(parsed.amplitudes.size(), 320);
}

QTEST_GUILESS_MAIN(TestCliWave)
#include "tst_cli_wave.moc"
