// A babbling line end to end: the virtual sensor sends without pause, so every frame
// closes at the frame cap. The log box stays within its bounds, the capture file holds
// every byte in order and the RX counter counts every frame. And a long stream of
// frames posted as the link thread posts them: the box stays within both of its bounds
// after every flush.
#include "link_fixture.h"
#include "terminal/gui/log_batch.h"
#include "terminal/log_format.h"

#include "ui/own_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>

class TestLogStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void babbling_line_data();
    void babbling_line();
    void long_stream_stays_within_the_box_bounds_data();
    void long_stream_stays_within_the_box_bounds();
};

void TestLogStream::babbling_line_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("tab 0") << 0;
    QTest::newRow("tab 3") << 3;
}

void TestLogStream::babbling_line()
{
    QFETCH(int, tab);
    constexpr int kFrames = 40;
    LinkFixture f;
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    f.select_tab(tab);
    f.ui().show();
    f.ui().checkBox_3->setChecked(true);  // tab 3: hexadecimal display
    f.ctx->rx_data_app.CMD_Send_Falg = 0;
    QCheckBox *capture = tab == 0 ? f.ui().checkBox_2 : f.ui().checkBox_26;
    capture->setChecked(false);
    capture->setChecked(true);
    const QString file = tab == 0 ? f.ctx->app_singal.save_dfile_name.last() : f.ctx->app_singal.save_file_name.last();
    QTextEdit *box = tab == 0 ? f.ui().textEdit : f.ui().textEdit_3;
    QVERIFY(f.open());

    QByteArray stream(kFrames * LinkWorker::kFrameCap, '\0');
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = char(i % 251);
    f.sensor().play({{0, stream}});
    QVERIFY(f.sensor().wait_until_idle(60000));
    // What reached the line: a program slowed down (by the sanitizers, say) lets the
    // pseudo-terminal fill, and the sensor drops what it cannot write.
    QByteArray sent;
    for (const auto &chunk : f.sensor().sent_chunks())
        if (chunk.kind == sim::OutputKind::Script)
            sent += chunk.bytes;
    QVERIFY(sent.size() >= 2 * LinkWorker::kFrameCap);

    // Frames close at the cap, or earlier where the line paused for a silence gap (a
    // loaded machine): count what the link closed, then check that nothing is missed.
    // Every line of the file is a fixed-width stamp, the hex text and CR LF.
    const qint64 stamp = QStringLiteral("[000.00.00.000] RX: ").size();
    auto all_written = [&] {
        f.ctx->app_singal.flush_logs();
        const int n = f.ctx->uart_app.com_rx_sum.load();
        return QFileInfo(file).size() == n * (stamp + 2) + sent.size() * 3;
    };
    QTRY_VERIFY_WITH_TIMEOUT(all_written(), 60000);
    const int frames = f.ctx->uart_app.com_rx_sum.load();
    QVERIFY(frames >= sent.size() / LinkWorker::kFrameCap);
    QTRY_COMPARE(f.ui().label_15->text(), QStringLiteral("RX: %1").arg(frames));
    QFile captured(file);
    QVERIFY(captured.open(QIODevice::ReadOnly));
    QString hex;
    int lines = 0;
    while (!captured.atEnd()) {
        const QString line = QString::fromLocal8Bit(captured.readLine());
        QVERIFY(line.endsWith(QStringLiteral("\r\n")));
        hex += line.mid(int(stamp)).chopped(2);
        ++lines;
    }
    QCOMPARE(lines, frames);
    QVERIFY(hex == hex_text(sent));

    QVERIFY(box->document()->blockCount() <= LogBatch::kMaxLines + 1);
    QVERIFY(box->document()->characterCount() <= LogBatch::kMaxChars);
    const QStringList shown = LinkFixture::lines(box);
    QCOMPARE(shown.size(), frames);
    for (const QString &line : shown)
        QVERIFY2(line.size() < 1000, qPrintable(line.left(80)));
}

void TestLogStream::long_stream_stays_within_the_box_bounds_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("frame_bytes");
    // Long lines reach the character bound long before the line bound; short ones the line bound.
    QTest::newRow("300-byte frames, characters") << 12000 << 300;
    QTest::newRow("4-byte frames, lines") << 60000 << 4;
}

void TestLogStream::long_stream_stays_within_the_box_bounds()
{
    QFETCH(int, frames);
    QFETCH(int, frame_bytes);
    constexpr int kPerFlush = 500;  // below the lines and characters one flush may show
    LinkFixture f;
    f.select_tab(0);
    QTextEdit *box = f.ui().textEdit;
    QByteArray frame(frame_bytes, '\0');
    int sent = 0;
    while (sent < frames) {
        // From a thread of its own, as the link posts them; then the flush the timer makes.
        const int first = sent;
        sent = qMin(frames, sent + kPerFlush);
        std::unique_ptr<QThread> link(QThread::create([&, first, last = sent] {
            for (int i = first; i < last; ++i) {
                frame[0] = char(i >> 8);
                frame[1 % frame_bytes] = char(i);
                emit f.ctx->app_singal.singal_comrx(0.001 * i, frame.size(), frame, QStringLiteral("RX"));
            }
        }));
        link->start();
        QVERIFY(link->wait(60000));
        f.ctx->app_singal.flush_logs();
        const QTextDocument *doc = box->document();
        QVERIFY2(doc->blockCount() <= LogBatch::kMaxLines + 1, qPrintable(QString::number(doc->blockCount())));
        QVERIFY2(doc->characterCount() <= LogBatch::kMaxChars, qPrintable(QString::number(doc->characterCount())));
    }
    // The bounds were reached (the first lines are gone), and the last line is the last frame.
    const QStringList shown = LinkFixture::lines(box);
    QVERIFY(shown.size() < frames);
    QCOMPARE(f.ctx->app_singal.rx_cnt, frames);
    frame[0] = char((frames - 1) >> 8);
    frame[1 % frame_bytes] = char(frames - 1);
    QCOMPARE(shown.last().mid(shown.last().indexOf(QStringLiteral(": ")) + 2),
             hex_text(frame.left(kShownFrameBytes))
                 + (frame_bytes > kShownFrameBytes ? own_text(u8"共%1字节", 0).arg(frame_bytes) : QString()));
}

LINK_TEST_MAIN(TestLogStream)
#include "tst_log_stream.moc"
