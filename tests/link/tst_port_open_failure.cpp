// Why a port did not open, from Qt's error and what the path is, and where a port name
// is found: the table behind the window's port warning and sensor-cli's port errors.
#include "link/port_location.h"
#include "link/port_open_failure.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Checks three mappings: an open error plus facts about the path to a cause, a port name to those
// facts, and a port name to its place in the file system. The first test fills the facts in by
// hand, so it needs no device and can pair any error with any state. The other two work with a
// ScratchDir made for the row, since bare and relative names depend on the current folder. Both
// enums are declared as metatypes because Qt Test keeps column values in QVariant.
Q_DECLARE_METATYPE(QSerialPort::SerialPortError)
Q_DECLARE_METATYPE(PortOpenFailure)

class TestPortOpenFailure : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one named the same plus _data, and runs the test once per row;
    // renaming just one of the pair leaves QFETCH without its columns.
    void cause_of_a_failed_open_data();
    void cause_of_a_failed_open();
    void what_a_port_name_names_data();
    void what_a_port_name_names();
    void where_a_port_name_is_found_data();
    void where_a_port_name_is_found();
};

void TestPortOpenFailure::cause_of_a_failed_open_data()
{
    // The values of a row are streamed in the order of these addColumn calls, so a new column must
    // be added at the same place in every row.
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("regular_file");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<PortOpenFailure>("cause");
    using E = QSerialPort::SerialPortError;
    using F = PortOpenFailure;
    QTest::newRow("no such device") << E::DeviceNotFoundError << false << false << false << false << F::missing;
    // The same error as in the rows below, but exists is false: a missing target outranks the
    // permission error.
    QTest::newRow("a link to nothing") << E::PermissionError << false << false << false << false << F::missing;
    // Qt reports another program's lock, and the terminal's exclusive mode, as a
    // permission error on a device the user may open: in use.
    QTest::newRow("held by another program") << E::PermissionError << true << false << false << true << F::busy;
    // Differs from the row above in accessible alone, which is what separates busy from
    // no_permission.
    QTest::newRow("the user may not open it")
        << E::PermissionError << true << false << false << false << F::no_permission;
    // Being a regular file does not decide here: with a permission error on an inaccessible file
    // the cause stays no_permission, not not_serial.
    QTest::newRow("a read-only file") << E::PermissionError << true << false << true << false << F::no_permission;
    QTest::newRow("a regular file") << E::UnsupportedOperationError << true << false << true << true << F::not_serial;
    QTest::newRow("a folder") << E::UnknownError << true << true << false << true << F::not_serial;
    // A bare name not in /dev that names a file or a folder in the current folder.
    QTest::newRow("a bare name of a file here")
        << E::DeviceNotFoundError << false << false << true << false << F::not_serial;
    // folder is true while exists is false: exists speaks of the place where the port name is
    // looked up, folder of what the name means here.
    QTest::newRow("a bare name of a folder here")
        << E::DeviceNotFoundError << false << true << false << false << F::not_serial;
    // Neither folder nor regular_file is set, so the error itself has to lead to not_serial.
    QTest::newRow("a device that is no terminal")
        << E::UnsupportedOperationError << true << false << false << true << F::not_serial;
    QTest::newRow("anything else") << E::OpenError << true << false << false << true << F::other;
    QTest::newRow("no error") << E::NoError << true << false << false << true << F::none;
}

void TestPortOpenFailure::cause_of_a_failed_open()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, exists);
    QFETCH(bool, folder);
    QFETCH(bool, regular_file);
    QFETCH(bool, accessible);
    QFETCH(PortOpenFailure, cause);
    PortPathFacts facts;
    facts.exists = exists;
    facts.folder = folder;
    facts.regular_file = regular_file;
    facts.accessible = accessible;
    QCOMPARE(classify_port_open_failure(error, facts), cause);
}

void TestPortOpenFailure::what_a_port_name_names_data()
{
    QTest::addColumn<QString>("name");
    // The accessible fact is not part of this text, so these rows do not check it.
    QTest::addColumn<QString>("facts");  // exists, folder, regular file as 0/1
    QTest::newRow("a path to a regular file") << "./plain.txt"
                                              << "1 0 1";
    QTest::newRow("a path to a folder") << "./run"
                                        << "1 1 0";
    // A device node exists but is neither a folder nor a regular file, whether named by path or,
    // as below, by its bare name.
    QTest::newRow("a device") << "/dev/null"
                              << "1 0 0";
    QTest::newRow("a bare name in /dev") << "null"
                                         << "1 0 0";
    // Not in /dev: what the current folder holds under that name says what the user meant.
    QTest::newRow("a bare name of a file here") << "plain.txt"
                                                << "0 0 1";
    QTest::newRow("a bare name of a folder here") << "run"
                                                  << "0 1 0";
    QTest::newRow("a bare name found nowhere") << "ttyNOWHERE"
                                               << "0 0 0";
}

void TestPortOpenFailure::what_a_port_name_names()
{
    QFETCH(QString, name);
    QFETCH(QString, facts);
    testsupport::ScratchDir dir;
    // Opening for writing creates the file, and the folder follows; both must exist before
    // port_path_facts looks, and an empty file is enough.
    QFile file(QStringLiteral("plain.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkdir(QStringLiteral("run")));
    const PortPathFacts found = port_path_facts(name);
    // Joining the three flags into one text makes a failed comparison print them together.
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(int(found.exists)).arg(int(found.folder)).arg(int(found.regular_file)),
             facts);
}

void TestPortOpenFailure::where_a_port_name_is_found_data()
{
    QTest::addColumn<QString>("name");
    // The folder's path is known only at run time, so the rows carry a placeholder.
    QTest::addColumn<QString>("location");  // CWD: the current folder
    QTest::newRow("a bare name lives in /dev") << "ttyUSB0"
                                               << "/dev/ttyUSB0";
    QTest::newRow("an absolute path") << "/tmp/sensor0"
                                      << "/tmp/sensor0";
    QTest::newRow("a relative path") << "run/t1"
                                     << "CWD/run/t1";
    QTest::newRow("a relative path with ./") << "./run/t1"
                                             << "CWD/run/t1";
    QTest::newRow("a relative path with ..") << "../x/t1"
                                             << "CWD/../x/t1";
}

void TestPortOpenFailure::where_a_port_name_is_found()
{
    QFETCH(QString, name);
    QFETCH(QString, location);
    testsupport::ScratchDir dir;
    location.replace(QStringLiteral("CWD"), QDir::currentPath());
    // With /tmp/s as the current folder, "../x/t1" is expected as /tmp/s/../x/t1, which cleanPath
    // turns into /tmp/x/t1.
    QCOMPARE(port_system_location(name), QDir::cleanPath(location));
}

QTEST_GUILESS_MAIN(TestPortOpenFailure)
#include "tst_port_open_failure.moc"
