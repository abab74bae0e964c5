// Whole files read and written so that the result is what happened: a FIFO or device is
// refused without being opened, a failed write keeps the old file, a link is followed or
// replaced as asked.
#include <QtTest>

#include "fifo_watch.h"
#include "no_file.h"
#include "settings/whole_file.h"
#include "small_disk.h"

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The fallback text keeps an unreadable file apart from an empty one. Without it, the check that
// "fresh" equals QByteArray() would also pass when that file could not be opened.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY and QCOMPARE return from this helper alone, so after a failure here the calling test
// goes on, with the failure recorded. The QFile closes as it leaves the scope, which flushes the
// bytes before the caller looks at the file.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

}  // namespace

// The tests of this class share one temporary folder and run in the order of the slots, so a file
// left by one is still there for the next. A new test should use names the others do not.
class TstWholeFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString at(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    void read_refuses_what_is_no_regular_file_data();
    void read_refuses_what_is_no_regular_file();
    void read_gives_the_whole_file();
    void write_replaces_the_file_and_leaves_no_draft();
    void write_refuses_folders_and_devices_data();
    void write_refuses_folders_and_devices();
    void write_follows_or_replaces_a_link();
    void write_follows_a_chain_of_links_to_the_file();
    void new_file_takes_the_usual_permissions();
    void write_on_a_full_disk_keeps_the_old_file();
    void append_adds_and_refuses_devices();
    void append_on_a_full_disk_leaves_the_file_as_it_was();
};

void TstWholeFile::read_refuses_what_is_no_regular_file_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("kind");
    // The file is made here because the data function runs once, before the first row is tested.
    put(at("big"), QByteArray(100, 'x'));
    QTest::newRow("missing") << at("none") << qint64(1000) << int(FileFailure::Kind::missing);
    QTest::newRow("folder") << dir_.path() << qint64(1000) << int(FileFailure::Kind::folder);
    // 100 bytes against a limit of 99 is one byte too many. The limit itself is allowed:
    // read_gives_the_whole_file() reads 7 bytes with a limit of 7.
    QTest::newRow("over the limit") << at("big") << qint64(99) << int(FileFailure::Kind::too_large);
#ifdef Q_OS_UNIX
    // Reading this device never comes to an end. The expected kind is not_a_file and not
    // too_large, so the refusal must come from what the path is and not from counting bytes up to
    // the limit.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << qint64(1000)
                                    << int(FileFailure::Kind::not_a_file);
    // Opening a FIFO to read normally blocks until a writer comes, and none does here, so a read
    // that opened it first could hang the test. If mkfifo fails, the function returns before the
    // row is added.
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
    // This has to come before the lines that dereference the failure.
    QVERIFY(read.failure);
    QCOMPARE(int(read.failure->kind), kind);
    QVERIFY(read.bytes.isEmpty());
    // The message starts with the path just as the caller gave it, so a user can tell which file
    // is meant.
    QVERIFY(file_failure_text(*read.failure).startsWith(path + QStringLiteral(": ")));
}

void TstWholeFile::read_gives_the_whole_file()
{
    // The length is given because the data begins with a zero byte: taken as a C string it would
    // be empty. Two control bytes and the five letters make 7.
    put(at("image"), QByteArray("\x00\x01image", 7));
    const WholeFileRead read = read_whole_file(at("image"), 7);
    QVERIFY(!read.failure);
    QCOMPARE(read.bytes, QByteArray("\x00\x01image", 7));
}

void TstWholeFile::write_replaces_the_file_and_leaves_no_draft()
{
    const QString path = at("settings.ini");
    put(path, "old");
    // A result that tests true holds a failure, so the negation means the write succeeded.
    QVERIFY(!write_whole_file(path, "new contents"));
    QCOMPARE(contents(path), QByteArray("new contents"));
    // Writing nothing to a path that does not exist must still create the file, with no bytes in
    // it.
    QVERIFY(!write_whole_file(at("fresh"), ""));
    QCOMPARE(contents(at("fresh")), QByteArray());
    // The pattern matches names that end in a dot and six characters, the form Qt gives to
    // temporary files, as in settings.ini.AbCdEf. The file settings.ini itself has three
    // characters after its dot and does not match.
    const QStringList left = QDir(dir_.path()).entryList({QStringLiteral("*.??????")}, QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

void TstWholeFile::write_refuses_folders_and_devices_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("no_file");  // else what the test function puts at a path of its own
    QTest::newRow("a folder") << dir_.path() << int(FileFailure::Kind::folder) << QString();
    QTest::newRow("no folder") << at("none/inside") << int(FileFailure::Kind::missing) << QString();
    // These rows leave the path empty, since the test function makes the object in a folder of its
    // own and fills the path in then.
    for (const char *what : {"fifo", "link to fifo", "link to device"})
        QTest::newRow(what) << QString() << int(FileFailure::Kind::not_a_file) << what;
}

// Refused without opening what is there, and left as it was.
void TstWholeFile::write_refuses_folders_and_devices()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, no_file);
    // A fresh folder for each row, so that the settings.ini placed by one row cannot meet that of
    // another.
    QTemporaryDir own;
    testsupport::NoFile placed;
    std::unique_ptr<testsupport::FifoWatch> watch;
    if (!no_file.isEmpty()) {
        placed = testsupport::place_no_file(own.filePath(QStringLiteral("settings.ini")), no_file);
        SA_REQUIRE_NO_FILE(placed);
        path = placed.path;
        // A device gets no watch, which is why the pointer may stay null and is tested before its
        // use below.
        if (!placed.device)
            watch = std::make_unique<testsupport::FifoWatch>(placed.thing, testsupport::FifoWatch::Side::readers);
    }
    const auto refused = write_whole_file(path, "x");
    QVERIFY(refused);
    QCOMPARE(int(refused->kind), kind);
    if (!no_file.isEmpty())
        QVERIFY(placed.unchanged());
    // A reader waiting to open a FIFO is let go once something opens it for writing. A count of 0
    // therefore shows that the refusal came without such an open.
    if (watch)
        QCOMPARE(watch->readers_freed(), 0);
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
    // Following the link is tested first, since this call turns the link into a plain file. The
    // target must then still hold "through" from the earlier write.
    QVERIFY(!write_whole_file(link, "own", LinkPolicy::replace_link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(contents(link), QByteArray("own"));
    QCOMPARE(contents(target), QByteArray("through"));
#else
    QSKIP("symbolic links need the POSIX file system");
#endif
}

// a -> b -> file: the file is replaced, and both links stay links.
void TstWholeFile::write_follows_a_chain_of_links_to_the_file()
{
#ifdef Q_OS_UNIX
    QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("real")));
    const QString file = at("real/settings.ini");
    put(file, "old");
    QVERIFY(QFile::link(file, at("b.ini")));
    // The stored target is the bare name, so it has to be resolved against the folder of a.ini.
    // Resolved against the working directory it would miss b.ini.
    QVERIFY(QFile::link(QStringLiteral("b.ini"), at("a.ini")));  // relative to its folder
    QVERIFY(!write_whole_file(at("a.ini"), "new"));
    QVERIFY(QFileInfo(at("a.ini")).isSymLink());
    QVERIFY(QFileInfo(at("b.ini")).isSymLink());
    QCOMPARE(contents(file), QByteArray("new"));
    // A chain that never ends is refused, and stays as it is.
    QVERIFY(QFile::link(at("loop2"), at("loop1")));
    // loop1 points to loop2 and loop2 back to loop1, so neither leads to a file.
    QVERIFY(QFile::link(at("loop1"), at("loop2")));
    const auto loop = write_whole_file(at("loop1"), "x");
    QVERIFY(loop);
    QCOMPARE(loop->kind, FileFailure::Kind::unwritable);
    QVERIFY(QFileInfo(at("loop1")).isSymLink() && QFileInfo(at("loop2")).isSymLink());
#else
    QSKIP("symbolic links need the POSIX file system");
#endif
}

// A new file is readable as any file the user makes (the umask decides), not private to
// the user as a temporary file is; a replaced file keeps its own permissions.
void TstWholeFile::new_file_takes_the_usual_permissions()
{
#ifdef Q_OS_UNIX
    // A mask of 022 turns the usual mode 666 into 644: readable by group and others, writable by
    // the owner. The mask belongs to the whole process, so it is put back before a check can leave
    // the function.
    const mode_t old_mask = ::umask(022);
    const auto written = write_whole_file(at("export.csv"), "a,b\n");
    ::umask(old_mask);
    QVERIFY(!written);
    const QFile::Permissions made = QFile::permissions(at("export.csv"));
    QVERIFY(made & QFile::ReadOther);
    QVERIFY(made & QFile::ReadGroup);
    QVERIFY(!(made & QFile::WriteOther));
    // The owner's bits alone differ from what the mask would give a new file, so the second write
    // shows whether the old permissions were carried over.
    QVERIFY(QFile::setPermissions(at("export.csv"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!write_whole_file(at("export.csv"), "c,d\n"));
    const QFile::Permissions kept = QFile::permissions(at("export.csv"));
    QVERIFY(kept & QFile::WriteOwner);
    QVERIFY(!(kept & (QFile::ReadGroup | QFile::ReadOther)));
#else
    QSKIP("permissions as POSIX has them");
#endif
}

void TstWholeFile::write_on_a_full_disk_keeps_the_old_file()
{
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.path(QStringLiteral("config.ini"));
    put(path, "[General]\nold=1\n");
    QVERIFY(disk.fill());
    const auto failed = write_whole_file(path, QByteArray(64 * 1024, 'n'));
    QVERIFY(failed);
    // Either kind is accepted, because a full disk may show itself when a file is created or when
    // its bytes are written.
    QVERIFY2(failed->kind == FileFailure::Kind::write_failed || failed->kind == FileFailure::Kind::unwritable,
             qPrintable(file_failure_text(*failed)));
    QVERIFY2(file_failure_text(*failed).contains(QStringLiteral("no space left on device")),
             qPrintable(file_failure_text(*failed)));
    QCOMPARE(contents(path), QByteArray("[General]\nold=1\n"));
    // The old file must be the sole entry: a draft left behind would keep holding space on a disk
    // that has none.
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files), QStringList{QStringLiteral("config.ini")});
    disk.make_room();
    QVERIFY(!write_whole_file(path, "[General]\nnew=1\n"));
    QCOMPARE(contents(path), QByteArray("[General]\nnew=1\n"));
}

void TstWholeFile::append_adds_and_refuses_devices()
{
    const QString path = at("capture.txt");
    QVERIFY(!append_to_file(path, "one\n"));
    QVERIFY(!append_to_file(path, "two\n"));
    QCOMPARE(contents(path), QByteArray("one\ntwo\n"));
#ifdef Q_OS_UNIX
    // Writing to this device would succeed, so the failure can come only from checking what the
    // path is.
    const auto device = append_to_file(QStringLiteral("/dev/zero"), "x");
    QVERIFY(device);
    QCOMPARE(device->kind, FileFailure::Kind::not_a_file);
#endif
}

// A failed append takes back what part of it reached the file: the file ends with the
// last append that was whole (a capture file ends with a whole line).
void TstWholeFile::append_on_a_full_disk_leaves_the_file_as_it_was()
{
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.path(QStringLiteral("capture.txt"));
    // This append comes before the disk is filled, so the file exists with 5 bytes that the failed
    // append must not disturb.
    QVERIFY(!append_to_file(path, "one\r\n"));
    QVERIFY(disk.fill());
    // The first block has room for most of this, the rest needs a block that is not there.
    const auto failed = append_to_file(path, QByteArray(3 * 4096, 'x'));
    QVERIFY(failed);
    QCOMPARE(failed->kind, FileFailure::Kind::write_failed);
    QVERIFY2(file_failure_text(*failed).contains(QStringLiteral("no space left on device")),
             qPrintable(file_failure_text(*failed)));
    QCOMPARE(contents(path), QByteArray("one\r\n"));
    disk.make_room();
    // The second line must follow the first directly. Leftover x bytes, or a write position past
    // the old end, would show up in the comparison below.
    QVERIFY(!append_to_file(path, "two\r\n"));
    QCOMPARE(contents(path), QByteArray("one\r\ntwo\r\n"));
}

// Written out instead of using a QTest main macro, so that prepare_small_disk() runs before the
// application object exists.
int main(int argc, char *argv[])
{
    testsupport::prepare_small_disk();
    QCoreApplication app(argc, argv);
    TstWholeFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_whole_file.moc"
