// Whole files read and written so that the result is what happened: a FIFO or device is
// refused without being opened, a failed write keeps the old file, a link is followed or
// replaced as asked.
#include <QtTest>

#include "settings/whole_file.h"

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

}  // namespace

class TstWholeFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString at(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void read_refuses_what_is_no_regular_file_data();
    void read_refuses_what_is_no_regular_file();
    void read_gives_the_whole_file();
    void write_replaces_the_file_and_leaves_no_draft();
    void write_refuses_folders_and_devices();
    void write_follows_or_replaces_a_link();
    void append_adds_and_refuses_devices();
};

void TstWholeFile::read_refuses_what_is_no_regular_file_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("kind");
    put(at("big"), QByteArray(100, 'x'));
    QTest::newRow("missing") << at("none") << qint64(1000) << int(FileFailure::Kind::missing);
    QTest::newRow("folder") << dir_.path() << qint64(1000) << int(FileFailure::Kind::folder);
    QTest::newRow("over the limit") << at("big") << qint64(99) << int(FileFailure::Kind::too_large);
#ifdef Q_OS_UNIX
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << qint64(1000)
                                    << int(FileFailure::Kind::not_a_file);
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {at("fifo")}), 0);
    QTest::newRow("fifo without a writer") << at("fifo") << qint64(1000) << int(FileFailure::Kind::not_a_file);
#endif
}

void TstWholeFile::read_refuses_what_is_no_regular_file()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(int, kind);
    const WholeFileRead read = read_whole_file(path, limit);
    QVERIFY(read.failure);
    QCOMPARE(int(read.failure->kind), kind);
    QVERIFY(read.bytes.isEmpty());
    QVERIFY(file_failure_text(*read.failure).startsWith(path + QStringLiteral(": ")));
}

void TstWholeFile::read_gives_the_whole_file()
{
    put(at("image"), QByteArray("\x00\x01image", 7));
    const WholeFileRead read = read_whole_file(at("image"), 7);
    QVERIFY(!read.failure);
    QCOMPARE(read.bytes, QByteArray("\x00\x01image", 7));
}

void TstWholeFile::write_replaces_the_file_and_leaves_no_draft()
{
    const QString path = at("settings.ini");
    put(path, "old");
    QVERIFY(!write_whole_file(path, "new contents"));
    QCOMPARE(contents(path), QByteArray("new contents"));
    QVERIFY(!write_whole_file(at("fresh"), ""));
    QCOMPARE(contents(at("fresh")), QByteArray());
    const QStringList left = QDir(dir_.path()).entryList({QStringLiteral("*.??????")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TstWholeFile::write_refuses_folders_and_devices()
{
    const auto folder = write_whole_file(dir_.path(), "x");
    QVERIFY(folder);
    QCOMPARE(folder->kind, FileFailure::Kind::folder);
    const auto no_folder = write_whole_file(at("none/inside"), "x");
    QVERIFY(no_folder);
    QCOMPARE(no_folder->kind, FileFailure::Kind::missing);
#ifdef Q_OS_UNIX
    const QString link = at("to-device");
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
    const auto device = write_whole_file(link, "x");
    QVERIFY(device);
    QCOMPARE(device->kind, FileFailure::Kind::not_a_file);
    QVERIFY(QFileInfo(link).isSymLink());
#endif
}

void TstWholeFile::write_follows_or_replaces_a_link()
{
#ifdef Q_OS_UNIX
    const QString target = at("real.ini");
    const QString link = at("link.ini");
    put(target, "old");
    QVERIFY(QFile::link(target, link));
    QVERIFY(!write_whole_file(link, "through", LinkPolicy::write_target));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contents(target), QByteArray("through"));
    QVERIFY(!write_whole_file(link, "own", LinkPolicy::replace_link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(contents(link), QByteArray("own"));
    QCOMPARE(contents(target), QByteArray("through"));
#else
    QSKIP("symbolic links need the POSIX file system");
#endif
}

void TstWholeFile::append_adds_and_refuses_devices()
{
    const QString path = at("capture.txt");
    QVERIFY(!append_to_file(path, "one\n"));
    QVERIFY(!append_to_file(path, "two\n"));
    QCOMPARE(contents(path), QByteArray("one\ntwo\n"));
#ifdef Q_OS_UNIX
    const auto device = append_to_file(QStringLiteral("/dev/zero"), "x");
    QVERIFY(device);
    QCOMPARE(device->kind, FileFailure::Kind::not_a_file);
#endif
}

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_whole_file.moc"
