// sensor-cli flash and version against virtual bootloaders: the image arrives exactly,
// one call flashes several sensors side by side, Ctrl-C stops a transfer that --continue
// then finishes, and every way a run ends has its exit code.
#include "cli/exit_codes.h"
#include "cli/flash_record.h"
#include "cli_fixture.h"
#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"

#include "upgrade/firmware_image.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kImageSize = 64 * 1024;
constexpr int kDataNumberOffset = 9;  // packet number in a data request

QByteArray random_image(int size)
{
    QByteArray image(size, '\0');
    QRandomGenerator generator{quint32(size)};
    for (char &c : image)
        c = char(generator.bounded(256));
    return image;
}

QString write_image(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The bootloader requests the sensor received with command `command`.
QList<QByteArray> requests_of(const sim::VirtualSensor &sensor, uint8_t command)
{
    QList<QByteArray> found;
    for (const auto &request : sensor.requests())
        if (request.kind == sim::RequestKind::Packet && request.bytes.size() > kPacketCommandOffset
            && uint8_t(request.bytes[kPacketCommandOffset]) == command)
            found << request.bytes;
    return found;
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts `args`, sends Ctrl-C once the sensor holds more than `packets` packets, and
// returns how the run ended.
CliRun interrupted(CliFixture &f, sim::VirtualSensor &sensor, const QStringList &args, int packets)
{
    auto process = f.launch(args);
    if (!QTest::qWaitFor([&] { return sensor.bootloader_next_packet() > packets; }, CliFixture::kRunMs))
        qWarning("the flash did not get past packet %d", packets);
    ::kill(pid_t(process->processId()), SIGINT);
    return CliFixture::wait(*process, 10000);
}

// The arguments of a flash of `image` (written into the fixture's folder) on `port` at
// 115200 bit/s.
QStringList flash_at_115200(const CliFixture &f, const QByteArray &image, const QString &port)
{
    return {QStringLiteral("flash"),  write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image),
            QStringLiteral("--port"), port,
            QStringLiteral("--baud"), QStringLiteral("115200")};
}

// The records of interrupted flashes in the fixture's data folder.
QStringList flash_records(const CliFixture &f)
{
    const QDir folder(f.dir.path() + QStringLiteral("/data/sensor-cli/flashes"));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files | QDir::System))
        paths << folder.filePath(name);
    return paths;
}

// A tmpfs of `bytes` over `folder`, seen by this process and the programs it starts, for as
// long as the object lives; nothing when the system does not allow it (not root).
class PrivateTmpfs {
public:
    PrivateTmpfs(const QString &folder, int bytes) : folder_(folder)
    {
        QDir().mkpath(folder);
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                       QStringLiteral("size=%1").arg(bytes).toLatin1().constData())
                == 0;
    }
    ~PrivateTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Writes until the disk is full.
    void fill() const
    {
        QFile filler(folder_ + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {}
    }

private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace

class TestCliFlash : public QObject {
    Q_OBJECT
private slots:
    void flashes_the_image_exactly_data();
    void flashes_the_image_exactly();
    void sensor_refusal_ends_with_its_status_data();
    void sensor_refusal_ends_with_its_status();
    void unanswered_speed_change_names_the_speed();
    void silent_sensor_is_no_reply_data();
    void silent_sensor_is_no_reply();
    void version_answered_by_other_packets_ends();
    void version_is_printed();
    void nothing_is_sent_data();
    void nothing_is_sent();
    void four_sensors_in_one_call_data();
    void four_sensors_in_one_call();
    void interrupt_then_continue_data();
    void interrupt_then_continue();
    void one_sensor_named_twice_is_refused_data();
    void one_sensor_named_twice_is_refused();
    void continue_resumes_only_what_was_interrupted();
    void version_ends_when_other_packets_come();
    void flash_prints_the_image_and_verifies_the_version_data();
    void flash_prints_the_image_and_verifies_the_version();
    void tries_bound_a_silent_bootloader_data();
    void tries_bound_a_silent_bootloader();
    void slow_bootloader_flashes_exactly_data();
    void slow_bootloader_flashes_exactly();
    void interrupt_then_the_same_command_data();
    void interrupt_then_the_same_command();
    void continue_after_a_replug();
    void record_that_is_a_fifo();
    void record_kept_on_a_full_disk();
    void record_names_are_valid_everywhere();
};

void TestCliFlash::flashes_the_image_exactly_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("error_packet");
    QTest::addColumn<bool>("raised");
    QTest::newRow("1024-byte packets") << QStringList() << 0 << false;
    QTest::newRow("256-byte packets raised to 115200") << QStringList{QStringLiteral("--packet"), QStringLiteral("256"),
                                                                      QStringLiteral("--speed"), QStringLiteral("high")}
                                                       << 0 << true;
    // The window sends a packet answered with a write error again; so does the command line.
    QTest::newRow("write error on packet 3") << QStringList() << 3 << false;
}

void TestCliFlash::flashes_the_image_exactly()
{
    QFETCH(QStringList, options);
    QFETCH(int, error_packet);
    QFETCH(bool, raised);
    sim::Options sim_options;
    sim_options.boot.error_packet = error_packet;
    CliFixture f(sim_options);
    const QByteArray image = random_image(kImageSize);
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image);

    const CliRun run = f.run(QStringList{QStringLiteral("flash"), path, QStringLiteral("--port"), f.port()} + options);
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(f.sensor().bootloader_image(), image);
    QCOMPARE(requests_of(f.sensor(), packet_cmd::baud_by_index).isEmpty(), !raised);
    // A raised line is back at the connection's speed: the sensor answers there again.
    if (raised)
        QCOMPARE(f.run({QStringLiteral("version"), QStringLiteral("--port"), f.port()}).exit_code, 0);
    if (error_packet > 0) {
        int sent = 0;
        for (const QByteArray &request : requests_of(f.sensor(), packet_cmd::firmware_data))
            sent += be16_at(request, kDataNumberOffset) == error_packet ? 1 : 0;
        QCOMPARE(sent, 2);
    }
}

void TestCliFlash::sensor_refusal_ends_with_its_status_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("to_the_limit");  // all 100 handshakes of the engine go out
    // A refusal no retry changes ends at once; "not in upgrade mode" is retried as the window does.
    QTest::newRow("status 7") << 7 << QStringLiteral("status 7 (file format or content error)") << false;
    QTest::newRow("status 1 to every try") << 1 << QStringLiteral("status 1 (Failed to enter upgrade mode)") << true;
}

void TestCliFlash::sensor_refusal_ends_with_its_status()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, to_the_limit);
    sim::Options options;
    options.boot.handshake_status = uint8_t(status);
    CliFixture f(options);
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(kImageSize));

    const CliRun run = f.run({QStringLiteral("flash"), path, QStringLiteral("--port"), f.port()});
    QCOMPARE(run.exit_code, exit_value(ExitCode::sensor_error));
    QVERIFY2(QString::fromUtf8(run.err).contains(text), run.err.constData());
    const int handshakes = requests_of(f.sensor(), packet_cmd::download_handshake).size();
    QVERIFY2((handshakes == 100) == to_the_limit, qPrintable(QString::number(handshakes)));
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), handshakes);  // no data packet
}

// The sensor took the new speed but answered at it: no reply reaches the program, and
// the message says where the sensor may listen now and how to reach it.
void TestCliFlash::unanswered_speed_change_names_the_speed()
{
    sim::Options options;
    options.boot.speed_reply_at_new_rate = true;
    CliFixture f(options);
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(4096));
    const CliRun run =
        f.run({QStringLiteral("flash"), path, QStringLiteral("--speed"), QStringLiteral("high"),
               QStringLiteral("--port"), f.port(), QStringLiteral("--reply-wait-ms"), QStringLiteral("200")});
    QCOMPARE(run.exit_code, exit_value(ExitCode::no_reply));
    QVERIFY2(run.err.contains("no reply to the speed change to 115200 bit/s (10 tries); the sensor may now listen "
                              "at 115200 bit/s (reach it with --baud 115200)"),
             run.err.constData());
    QCOMPARE(f.sensor().listening_rate(), 115200);
}

void TestCliFlash::silent_sensor_is_no_reply_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("flash") << QStringList{QStringLiteral("flash"), QStringLiteral("firmware.bin")};
    QTest::newRow("version") << QStringList{QStringLiteral("version")};
}

void TestCliFlash::silent_sensor_is_no_reply()
{
    QFETCH(QStringList, args);
    sim::Options options;
    options.silent = true;
    CliFixture f(options);
    write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(kImageSize));

    // The engine gives up after the window's 20 s: 7 unanswered tries, each waiting 3 s
    // and its line time.
    const CliRun run = f.run(args + QStringList{QStringLiteral("--port"), f.port()});
    QCOMPARE(run.exit_code, exit_value(ExitCode::no_reply));
    QVERIFY2(run.err.contains("no reply") && run.err.contains("(7 tries)"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 7);
}

// The rule the window follows too: packets other than the version are no answer, and a
// sensor that sends only those ends the query at its limit, saying so.
void TestCliFlash::version_answered_by_other_packets_ends()
{
    sim::Options options;
    options.boot.version_as_handshake = true;
    CliFixture f(options);
    const CliRun run =
        f.run({QStringLiteral("version"), QStringLiteral("--tries"), QStringLiteral("5"), QStringLiteral("--port"),
               f.port(), QStringLiteral("--reply-wait-ms"), QStringLiteral("200")});
    QCOMPARE(run.exit_code, exit_value(ExitCode::no_reply));
    QVERIFY2(run.err.contains("no version reply in 5 query cycles (the sensor sent other packets instead)"),
             run.err.constData());
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 5);
}

void TestCliFlash::version_is_printed()
{
    CliFixture f;
    const CliRun run = f.run({QStringLiteral("version"), QStringLiteral("--port"), f.port()});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QByteArray("BOOT V1.04\n"));
    QVERIFY2(run.err.isEmpty(), run.err.constData());
}

void TestCliFlash::nothing_is_sent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing file") << QStringLiteral("missing.bin") << QString() << exit_value(ExitCode::usage)
                                  << QStringLiteral("missing.bin: no such file");
    QTest::newRow("empty file") << QStringLiteral("empty.bin") << QString() << exit_value(ExitCode::usage)
                                << QStringLiteral("empty.bin: the file is empty");
    // Refused without being opened: a FIFO would wait for a writer, /dev/zero never ends.
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QString() << exit_value(ExitCode::usage)
                          << QStringLiteral("fifo: not a regular file (a FIFO or a device)");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QString() << exit_value(ExitCode::usage)
                            << QStringLiteral("/dev/zero: not a regular file (a FIFO or a device)");
    QTest::newRow("folder") << QStringLiteral(".") << QString() << exit_value(ExitCode::usage)
                            << QStringLiteral(".: cannot be read (a folder)");
    QTest::newRow("over the largest image") << QStringLiteral("large.bin") << QString() << exit_value(ExitCode::usage)
                                            << QStringLiteral("large.bin: too large: an image has at most 8388480 "
                                                              "bytes (65535 packets of 128 bytes)");
    QTest::newRow("no such port") << QStringLiteral("firmware.bin") << QStringLiteral("nowhere")
                                  << exit_value(ExitCode::port_failed) << QStringLiteral("cannot open the port");
}

void TestCliFlash::nothing_is_sent()
{
    QFETCH(QString, file);
    QFETCH(QString, port);
    QFETCH(int, code);
    QFETCH(QString, why);
    CliFixture f;
    write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(kImageSize));
    write_image(f.dir.path() + QStringLiteral("/empty.bin"), QByteArray());
    QFile large(f.dir.path() + QStringLiteral("/large.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(kMaxImageBytes + 1));  // sparse
    large.close();
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {f.dir.path() + QStringLiteral("/fifo")}), 0);
    const QString device = port.isEmpty() ? f.port() : f.dir.path() + QLatin1Char('/') + port;

    const QString path = file.startsWith(QLatin1Char('/')) ? file : f.dir.path() + QLatin1Char('/') + file;
    const CliRun run = f.run({QStringLiteral("flash"), path, QStringLiteral("--port"), device}, 15000);
    QCOMPARE(run.exit_code, code);
    QVERIFY2(QString::fromUtf8(run.err).contains(why), run.err.constData());
    QCOMPARE(f.sensor().received_count(), 0);
}

void TestCliFlash::four_sensors_in_one_call_data()
{
    QTest::addColumn<int>("silent");  // index of the silent sensor, -1: none
    QTest::addColumn<bool>("json");
    QTest::newRow("four, JSON events") << -1 << true;
    QTest::newRow("the third silent, summary") << 2 << false;
}

void TestCliFlash::four_sensors_in_one_call()
{
    QFETCH(int, silent);
    QFETCH(bool, json);
    CliFixture f({}, 4);
    if (silent >= 0)
        f.sensor(silent).set_silent(true);
    const QByteArray image = random_image(kImageSize);
    QStringList args{QStringLiteral("flash"), write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image)};
    for (int i = 0; i < 4; ++i)
        args << QStringLiteral("--port") << f.port(i);
    if (json)
        args << QStringLiteral("--json");

    const CliRun run = f.run(args);
    QCOMPARE(run.exit_code, silent >= 0 ? exit_value(ExitCode::no_reply) : 0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.sensor(i).bootloader_image(), i == silent ? QByteArray() : image);
    if (json) {
        QStringList done;
        for (const QString &line : run.lines()) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            const QJsonObject event = document.object();
            if (event.value(QStringLiteral("event")).toString() == QLatin1String("result")) {
                QCOMPARE(event.value(QStringLiteral("exit_code")).toInt(-1), 0);
                done << event.value(QStringLiteral("port")).toString();
            }
        }
        done.sort();
        QCOMPARE(done, QStringList({f.port(0), f.port(1), f.port(2), f.port(3)}));
    } else {
        // The summary table: one row per port, the silent one named with its outcome.
        const QStringList rows = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
        for (int i = 0; i < 4; ++i) {
            const QString outcome = i == silent ? QStringLiteral("no reply") : QStringLiteral("ok");
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const QString &r) { return r.startsWith(f.port(i) + QLatin1Char(' ')); });
            QVERIFY2(row != rows.end() && row->contains(QStringLiteral("  ") + outcome + QLatin1Char(' ')),
                     run.err.constData());
        }
    }
}

void TestCliFlash::interrupt_then_continue_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("raised");
    QTest::newRow("at 115200") << QStringList{QStringLiteral("--baud"), QStringLiteral("115200")} << false;
    QTest::newRow("raised from 9600 to 115200")
        << QStringList{QStringLiteral("--speed"), QStringLiteral("high")} << true;
}

void TestCliFlash::interrupt_then_continue()
{
    QFETCH(QStringList, options);
    QFETCH(bool, raised);
    constexpr int kPackets = 128;
    sim::Options sim_options;
    sim_options.line_time = true;  // the transfer takes seconds, so Ctrl-C meets it midway
    CliFixture f(sim_options);
    const QByteArray image = random_image(kPackets * 1024);
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image);
    sim::VirtualSensor &sensor = f.sensor();

    auto process = f.launch(QStringList{QStringLiteral("flash"), path, QStringLiteral("--port"), f.port()} + options);
    QTRY_VERIFY_WITH_TIMEOUT(sensor.bootloader_next_packet() > kPackets * 3 / 10, CliFixture::kRunMs);
    const int at_signal = sensor.bootloader_next_packet();
    QCOMPARE(::kill(pid_t(process->processId()), SIGINT), 0);
    const CliRun stopped = CliFixture::wait(*process, 10000);
    QCOMPARE(stopped.exit_code, exit_value(ExitCode::interrupted));
    QVERIFY2(stopped.err.contains("interrupted"), stopped.err.constData());
    // Left at the raised speed, the sensor is reached at that speed.
    QCOMPARE(stopped.err.contains("--baud 115200"), raised);
    QVERIFY(sensor.wait_for_peer(false, 5000));
    // At most the packet on the line and one answered as the signal came.
    const int held = sensor.bootloader_next_packet();
    QVERIFY2(held - at_signal <= 2, qPrintable(QStringLiteral("%1 -> %2").arg(at_signal).arg(held)));
    QVERIFY(held <= kPackets);

    sensor.clear_logs();
    const CliRun resumed = f.run({QStringLiteral("flash"), path, QStringLiteral("--port"), f.port(),
                                  QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--continue")});
    QCOMPARE(resumed.exit_code, 0);
    QCOMPARE(sensor.bootloader_image(), image);
    // The handshake asked to continue, and what the sensor held was not sent again.
    const QList<QByteArray> handshakes = requests_of(sensor, packet_cmd::download_handshake);
    QVERIFY(!handshakes.isEmpty());
    QCOMPARE(int(handshakes.last().at(handshakes.last().size() - 3)), 1);
    const int sent = requests_of(sensor, packet_cmd::firmware_data).size();
    QVERIFY2(sent <= kPackets - held + 2, qPrintable(QString::number(sent)));
}

void TestCliFlash::one_sensor_named_twice_is_refused_data()
{
    QTest::addColumn<QString>("second");  // how the same sensor is named again
    QTest::addColumn<QString>("says");
    QTest::newRow("its link and its device") << "device"
                                             << "are the same device";
    QTest::newRow("the same name twice") << "same"
                                         << "is named twice";
    QTest::newRow("relative and absolute") << "relative"
                                           << "are the same device";
}

void TestCliFlash::one_sensor_named_twice_is_refused()
{
    QFETCH(QString, second);
    QFETCH(QString, says);
    CliFixture f;
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(kImageSize));
    const QString other = second == QLatin1String("device") ? f.sensor().device_path()
        : second == QLatin1String("same")                   ? f.port()
                                          : QFileInfo(f.port()).fileName().prepend(QStringLiteral("./"));

    const CliRun run = f.run({QStringLiteral("flash"), path, QStringLiteral("--port"), f.port(),
                              QStringLiteral("--port"), other, QStringLiteral("--baud"), QStringLiteral("115200")});
    QCOMPARE(run.exit_code, exit_value(ExitCode::usage));
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
    // Refused before any port opened.
    QCOMPARE(f.sensor().received_count(), 0);
    QVERIFY(f.sensor().bootloader_image().isEmpty());
}

void TestCliFlash::continue_resumes_only_what_was_interrupted()
{
    constexpr int kPackets = 128;
    sim::Options sim_options;
    sim_options.line_time = true;  // the transfer takes seconds, so Ctrl-C meets it midway
    CliFixture f(sim_options);
    sim::VirtualSensor &sensor = f.sensor();
    const QByteArray image_a = random_image(kPackets * 1024);
    QByteArray image_b = image_a;
    image_b[kPackets * 1024 - 1] = char(~image_b[kPackets * 1024 - 1]);  // same name, same size
    const QString path = f.dir.path() + QStringLiteral("/firmware.bin");
    write_image(path, image_a);
    const QStringList flash{QStringLiteral("flash"), path, QStringLiteral("--port"), f.port(), QStringLiteral("--baud"),
                            QStringLiteral("115200")};

    auto process = f.launch(flash);
    QTRY_VERIFY_WITH_TIMEOUT(sensor.bootloader_next_packet() > kPackets / 4, CliFixture::kRunMs);
    QCOMPARE(::kill(pid_t(process->processId()), SIGINT), 0);
    QCOMPARE(CliFixture::wait(*process, 10000).exit_code, exit_value(ExitCode::interrupted));
    QVERIFY(sensor.wait_for_peer(false, 5000));

    // Another image under the same name, or the same one cut otherwise or sent elsewhere:
    // refused before anything is sent, saying what differs.
    write_image(path, image_b);
    sensor.clear_logs();
    const CliRun other_image = f.run(flash + QStringList{QStringLiteral("--continue")});
    QCOMPARE(other_image.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(other_image.err.contains("of another image"), other_image.err.constData());
    write_image(path, image_a);
    const CliRun other_packet =
        f.run(flash + QStringList{QStringLiteral("--continue"), QStringLiteral("--packet"), QStringLiteral("512")});
    QCOMPARE(other_packet.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(other_packet.err.contains("in 1024-byte packets, not 512"), other_packet.err.constData());
    const CliRun other_address =
        f.run(flash + QStringList{QStringLiteral("--continue"), QStringLiteral("--address"), QStringLiteral("1")});
    QCOMPARE(other_address.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(other_address.err.contains("to address 255, not 1"), other_address.err.constData());
    QCOMPARE(sensor.received_count(), 0);
    QVERIFY(sensor.bootloader_next_packet() < kPackets);

    // The very image resumes, and the record goes with its success.
    const CliRun resumed = f.run(flash + QStringList{QStringLiteral("--continue")});
    QCOMPARE(resumed.exit_code, 0);
    QCOMPARE(sensor.bootloader_image(), image_a);
    const CliRun again = f.run(flash + QStringList{QStringLiteral("--continue")});
    QCOMPARE(again.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(again.err.contains("no interrupted flash is recorded"), again.err.constData());
}

void TestCliFlash::version_ends_when_other_packets_come()
{
    // The sensor answers no version query but keeps sending valid packets of another kind
    // (handshake replies that accept), each apart from the next by more than the silence
    // that closes a frame.
    sim::Options options;
    options.silent = true;
    options.script = {
        {0, build_packet(1, packet_reply_code(packet_cmd::download_handshake), QByteArray::fromHex("00000400000001"))}};
    options.script_repeat_ms = 250;
    CliFixture f(options);

    const CliRun run = f.run({QStringLiteral("version"), QStringLiteral("--port"), f.port(), QStringLiteral("--tries"),
                              QStringLiteral("5"), QStringLiteral("--reply-wait-ms"), QStringLiteral("200")});
    QCOMPARE(run.exit_code, exit_value(ExitCode::no_reply));
    QVERIFY2(run.err.contains("no version reply in 5 query cycles"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    // A stray packet may cost a cycle its query, never add one; nothing else goes out.
    const int queries = requests_of(f.sensor(), packet_cmd::firmware_version).size();
    QVERIFY2(queries >= 1 && queries <= 5, qPrintable(QString::number(queries)));
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), queries);
}

void TestCliFlash::flash_prints_the_image_and_verifies_the_version_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QString>("last_line");
    QTest::newRow("plain") << QStringList() << 0 << true << "bytes,65536";
    QTest::newRow("the version it should have")
        << QStringList{QStringLiteral("--verify-version"), QStringLiteral("BOOT V1.04")} << 0 << true
        << "version,BOOT V1.04";
    QTest::newRow("another version") << QStringList{QStringLiteral("--verify-version"), QStringLiteral("BOOT V2.00")}
                                     << exit_value(ExitCode::sensor_error) << true << "version,BOOT V1.04";
    QTest::newRow("dry run") << QStringList{QStringLiteral("--dry-run")} << 0 << false << "bytes,65536";
}

void TestCliFlash::flash_prints_the_image_and_verifies_the_version()
{
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(bool, sends);
    QFETCH(QString, last_line);
    CliFixture f;
    const QByteArray image = random_image(kImageSize);
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image);

    const CliRun run = f.run(QStringList{QStringLiteral("flash"), path, QStringLiteral("--port"), f.port(),
                                         QStringLiteral("--baud"), QStringLiteral("115200")}
                             + options);
    QCOMPARE(run.exit_code, code);
    const QStringList lines = run.lines();
    QVERIFY2(lines.size() >= 2, run.out.constData());
    QCOMPARE(lines[0],
             QStringLiteral("sha256,")
                 + QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(lines[1], QStringLiteral("bytes,65536"));
    QCOMPARE(lines.last(), last_line);
    QCOMPARE(f.sensor().bootloader_image(), sends ? image : QByteArray());
    QCOMPARE(f.sensor().received_count() > 0, sends);
    if (code != 0)
        QVERIFY2(run.err.contains("reports version \"BOOT V1.04\", not \"BOOT V2.00\""), run.err.constData());
}

void TestCliFlash::tries_bound_a_silent_bootloader_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<uint8_t>("command");
    QTest::newRow("flash, handshakes") << QStringList{QStringLiteral("flash"), QStringLiteral("firmware.bin")}
                                       << packet_cmd::download_handshake;
    QTest::newRow("version queries") << QStringList{QStringLiteral("version")} << packet_cmd::firmware_version;
}

void TestCliFlash::tries_bound_a_silent_bootloader()
{
    QFETCH(QStringList, args);
    QFETCH(uint8_t, command);
    sim::Options options;
    options.silent = true;
    CliFixture f(options);
    write_image(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(kImageSize));
    const CliRun run =
        f.run(args
              + QStringList{QStringLiteral("--port"), f.port(), QStringLiteral("--tries"), QStringLiteral("7"),
                            QStringLiteral("--reply-wait-ms"), QStringLiteral("200")});
    QCOMPARE(run.exit_code, exit_value(ExitCode::no_reply));
    QVERIFY2(run.err.contains("(7 tries)"), run.err.constData());
    QCOMPARE(requests_of(f.sensor(), command).size(), 7);
}

void TestCliFlash::slow_bootloader_flashes_exactly_data()
{
    QTest::addColumn<int>("delay_ms");
    QTest::addColumn<QStringList>("cli_options");
    QTest::addColumn<bool>("reack");  // a packet sent again is acknowledged again at once
    for (const int delay : {1000, 1200, 1500, 2000, 2500})
        QTest::addRow("%d ms", delay) << delay << QStringList() << false;
    // A wait shorter than the bootloader: packets go twice, and their second
    // acknowledgements (at once, the sensor holds the packet) must not move the transfer.
    QTest::newRow("1500 ms, 1000 ms wait, repeats acknowledged")
        << 1500 << QStringList{QStringLiteral("--reply-wait-ms"), QStringLiteral("1000")} << true;
}

// A bootloader that takes seconds to answer each request (it erases its flash first), on
// a plain line and behind a USB adapter's 16 ms batching, both in one call: with the
// default wait every request goes once and the image arrives whole.
void TestCliFlash::slow_bootloader_flashes_exactly()
{
    QFETCH(int, delay_ms);
    QFETCH(QStringList, cli_options);
    QFETCH(bool, reack);
    sim::Options options;
    options.boot.reply_delay_min_ms = options.boot.reply_delay_max_ms = delay_ms;
    options.boot.reack_repeated = reack;
    CliFixture f({}, 0);
    options.boot.image_path = f.dir.path() + QStringLiteral("/plain-out.bin");
    f.add_sensor(options);
    options.usb_batch = {16, 0};
    options.boot.image_path = f.dir.path() + QStringLiteral("/batched-out.bin");
    f.add_sensor(options);
    const QByteArray image = random_image(200);  // two packets of 128 bytes
    const QString path = write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image);

    const CliRun run =
        f.run(QStringList{QStringLiteral("flash"), path, QStringLiteral("--packet"), QStringLiteral("128"),
                          QStringLiteral("--port"), f.port(0), QStringLiteral("--port"), f.port(1)}
              + cli_options);
    QVERIFY2(run.exit_code == 0, run.err.constData());
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(file_bytes(f.sensor(i).options().boot.image_path), image);
        // With the default wait every request goes once.
        if (cli_options.isEmpty()) {
            QCOMPARE(requests_of(f.sensor(i), packet_cmd::download_handshake).size(), 1);
            QCOMPARE(requests_of(f.sensor(i), packet_cmd::firmware_data).size(), 2);
        }
    }
}

void TestCliFlash::interrupt_then_the_same_command_data()
{
    QTest::addColumn<bool>("carry_on");
    QTest::newRow("plain") << false;
    QTest::newRow("--continue") << true;
}

// Ctrl-C while a slow bootloader still works on a packet, and the same command at once:
// the interrupted run's last acknowledgement comes while the new one starts, and must not
// be taken for an answer of the new run. The sensor streams readings whenever it has not
// been addressed for a while, as sensor-sim does by hand: they are no reply, and the line
// counts as quiet for the handshake all the same.
void TestCliFlash::interrupt_then_the_same_command()
{
    QFETCH(bool, carry_on);
    sim::Options options;
    options.boot.reply_delay_min_ms = options.boot.reply_delay_max_ms = 700;
    options.stream_period_ms = 100;
    options.stream_pause_ms = 2000;
    CliFixture f({}, 0);
    options.boot.image_path = f.dir.path() + QStringLiteral("/image-out.bin");
    sim::VirtualSensor &sensor = f.add_sensor(options);
    const QByteArray image = random_image(4 * 128);
    const QStringList flash{
        QStringLiteral("flash"),    write_image(f.dir.path() + QStringLiteral("/firmware.bin"), image),
        QStringLiteral("--port"),   f.port(),
        QStringLiteral("--packet"), QStringLiteral("128")};

    // Ctrl-C once packet 2 reached the sensor, before its acknowledgement is out.
    auto process = f.launch(flash);
    QVERIFY(QTest::qWaitFor([&] { return requests_of(sensor, packet_cmd::firmware_data).size() >= 2; },
                            CliFixture::kRunMs));
    QCOMPARE(::kill(pid_t(process->processId()), SIGINT), 0);
    QCOMPARE(CliFixture::wait(*process, 10000).exit_code, exit_value(ExitCode::interrupted));
    const CliRun again = f.run(carry_on ? flash + QStringList{QStringLiteral("--continue")} : flash);
    QVERIFY2(again.exit_code == 0, again.err.constData());
    QCOMPARE(file_bytes(options.boot.image_path), image);
    QCOMPARE(sensor.bootloader_image(), image);
}

// The port named through a link (as /dev/serial/by-id/... names a sensor): after a re-plug
// the link points at another device node, and --continue still finds the flash.
void TestCliFlash::continue_after_a_replug()
{
    constexpr int kPackets = 32;
    sim::Options options;
    options.line_time = true;  // the transfer takes seconds, so Ctrl-C meets it midway
    CliFixture f({}, 0);
    options.boot.image_path = f.dir.path() + QStringLiteral("/image-out.bin");  // the resume point lives beside it
    sim::VirtualSensor &before = f.add_sensor(options);
    const QString link = f.dir.path() + QStringLiteral("/by-id-sensor");
    QVERIFY(QFile::link(before.device_path(), link));
    const QByteArray image = random_image(kPackets * 1024);
    const QStringList flash = flash_at_115200(f, image, link);
    QCOMPARE(interrupted(f, before, flash, kPackets / 4).exit_code, exit_value(ExitCode::interrupted));
    QVERIFY(before.wait_for_peer(false, 5000));
    const int held = before.bootloader_next_packet();
    QVERIFY(held < kPackets);

    // Plugged in again: the same sensor (it picks up what it held) on another device node,
    // and the old node gone.
    sim::VirtualSensor &after = f.add_sensor(options);
    QVERIFY(after.device_path() != before.device_path());
    before.stop();
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(after.device_path(), link));
    QCOMPARE(after.bootloader_next_packet(), held);

    const CliRun resumed = f.run(flash + QStringList{QStringLiteral("--continue")});
    QVERIFY2(resumed.exit_code == 0, resumed.err.constData());
    QCOMPARE(after.bootloader_image(), image);
    const int sent = requests_of(after, packet_cmd::firmware_data).size();
    QVERIFY2(sent <= kPackets - held + 2, qPrintable(QString::number(sent)));
    QVERIFY(flash_records(f).isEmpty());
}

// A FIFO where the record lies is never opened: --continue says so at once, and a flash
// without it goes on, saying that it could not keep a record.
void TestCliFlash::record_that_is_a_fifo()
{
    constexpr int kPackets = 32;
    sim::Options options;
    options.line_time = true;
    CliFixture f(options);
    sim::VirtualSensor &sensor = f.sensor();
    const QByteArray image = random_image(kPackets * 1024);
    const QStringList flash = flash_at_115200(f, image, f.port());
    QCOMPARE(interrupted(f, sensor, flash, kPackets / 4).exit_code, exit_value(ExitCode::interrupted));
    const QStringList records = flash_records(f);
    QCOMPARE(records.size(), 1);
    QVERIFY(QFile::remove(records.first()));
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {records.first()}), 0);
    QVERIFY(sensor.wait_for_peer(false, 5000));
    sensor.clear_logs();

    const CliRun refused = f.run(flash + QStringList{QStringLiteral("--continue")}, 15000);
    QCOMPARE(refused.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(refused.err.contains("not a regular file"), refused.err.constData());
    QCOMPARE(sensor.received_count(), 0);

    const CliRun plain = f.run(flash, 30000);
    QVERIFY2(plain.exit_code == 0, plain.err.constData());
    QVERIFY2(plain.err.contains("warning: cannot write the flash record"), plain.err.constData());
    QCOMPARE(sensor.bootloader_image(), image);
}

// The disk holding the records fills up between an interrupted flash and the next: the
// record is not replaced by an empty one, and --continue still finds it.
void TestCliFlash::record_kept_on_a_full_disk()
{
    constexpr int kPackets = 32;
    sim::Options options;
    options.line_time = true;
    CliFixture f(options);
    PrivateTmpfs disk(f.dir.path() + QStringLiteral("/data/sensor-cli/flashes"), 16 * 1024);
    if (!disk.mounted())
        QSKIP("a small tmpfs in a private mount namespace needs root");
    sim::VirtualSensor &sensor = f.sensor();
    const QByteArray image = random_image(kPackets * 1024);
    const QStringList flash = flash_at_115200(f, image, f.port());
    QCOMPARE(interrupted(f, sensor, flash, kPackets / 4).exit_code, exit_value(ExitCode::interrupted));
    const QStringList records = flash_records(f);
    QCOMPARE(records.size(), 1);
    const QByteArray record = file_bytes(records.first());
    QVERIFY(!record.isEmpty());
    disk.fill();

    const QStringList resume = flash + QStringList{QStringLiteral("--continue")};
    const int held = sensor.bootloader_next_packet();
    const CliRun stopped = interrupted(f, sensor, resume, held + 4);
    QCOMPARE(stopped.exit_code, exit_value(ExitCode::interrupted));
    QVERIFY2(stopped.err.contains("warning: cannot write the flash record")
                 && stopped.err.contains("the record of this flash made before is kept"),
             stopped.err.constData());
    QCOMPARE(file_bytes(records.first()), record);

    const CliRun resumed = f.run(resume);
    QVERIFY2(resumed.exit_code == 0, resumed.err.constData());
    QCOMPARE(sensor.bootloader_image(), image);
}

// A record's file name is one every system takes: no device name of Windows (COM1.json
// would be the port itself there), no path separator, and two ports never share one.
void TestCliFlash::record_names_are_valid_everywhere()
{
    const QStringList ports{QStringLiteral("COM1"),
                            QStringLiteral("NUL"),
                            QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
                            QStringLiteral("/dev/tty.usb:1"),
                            QStringLiteral("/dev/tty.usb_1"),
                            QStringLiteral("ttyUSB0")};
    const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]+-[0-9a-f]{8}\\.json$"));
    const QStringList reserved{"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"};
    QStringList names;
    for (const QString &port : ports) {
        const QString name = QFileInfo(flash_record_path(port)).fileName();
        QVERIFY2(valid.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(!reserved.contains(name.section(QLatin1Char('.'), 0, 0).toUpper()), qPrintable(name));
        names << name;
    }
    // A bare name is the device in /dev, so it shares the record of its full path.
    QCOMPARE(names.last(), names.at(2));
    names.removeLast();
    names.removeDuplicates();
    QCOMPARE(names.size(), ports.size() - 1);
}

QTEST_GUILESS_MAIN(TestCliFlash)
#include "tst_cli_flash.moc"
