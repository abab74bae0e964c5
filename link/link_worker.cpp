#include "link/link_worker.h"

#include "link/com_rev_data.h"
#include "link/frame_timing.h"
#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/tab_table.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"
#include "terminal/trace.h"

namespace {
const QString kRx = QStringLiteral("RX");
// Longest wait between passes: the changes that do not wake the link thread (the current
// tab, the single-wire box) are seen at the latest after this long.
constexpr double kLongestWait = 0.05;
}  // namespace

LinkWorker::LinkWorker(UartCom &uart, ComRevData &rev, SysTick &tick, WorkerSnapshot &snapshot)
    : uart_(uart),
      rev_(rev),
      tick_(tick),
      snapshot_(snapshot)
{
}

void LinkWorker::begin()
{
    uart_.com_rx_buf.clear();
    uart_.com_rx_cnt = 0;
    queued_.clear();
    taken_early_.clear();
    rule_ = {};
    settled_ = 0;
    holding_ = false;
}

double LinkWorker::read_com_data_pass()
{
    send_queued();
    if (rev_.CMD_Send_Falg.load() == 1)
        write_cmd_to_com();

    const QByteArray got = taken_early_ + take_waiting_bytes();
    taken_early_.clear();

    // The pass goes on after a read to its next wait: more bytes wake the thread by the
    // port's notification, so a frame costs one wake-up, not a second pass to look again.
    const bool got_bytes = !got.isEmpty();
    if (got_bytes) {
        append(got);
    } else if (uart_.com_rx_cnt > 0) {
        cut(FrameEnd::Open);  // the tab or its rule may have changed since the bytes came
    }

    const int tab = snapshot_.select_tab.load();
    const double gap = frame_timing::closing_silence(rev_.silence_gap(tab), holding_);
    tick_.SYS_S = link_now();
    // Silence is judged in a pass that found no bytes, after it looked for late ones.
    if (!got_bytes && frame_timing::frame_closes(tick_.SYS_S, tick_.COM_REV_S, uart_.com_rx_cnt, gap))
        cut(FrameEnd::Silent);

    frame_timing::PassState pass;
    pass.now = tick_.SYS_S;
    pass.frame_bytes = uart_.com_rx_cnt;
    pass.last_rx = tick_.COM_REV_S;
    pass.gap = gap;
    pass.sending = rev_.CMD_Send_Falg.load() == 1;
    pass.last_write = tick_.COM_WRITE_S.load();
    pass.cycle = tick_.CMD_CYCLE;
    pass.writes_waiting = !queued_.empty();
    if (pass.sending || pass.writes_waiting)
        pass.quiet = frame_timing::request_quiet(snapshot_.values().baud);
    return frame_timing::next_wait(pass, kLongestWait);
}

QByteArray LinkWorker::take_waiting_bytes()
{
    if (snapshot_.single_wire.load() && uart_.rx_switch.load() == 1)
        return {};
    const std::pair<int, QByteArray> got = uart_.rev_data();
    if (got.first <= 0)
        return {};
    tick_.COM_REV_S = link_now();
    return got.second;
}

bool LinkWorker::line_quiet_for_request()
{
    taken_early_ += take_waiting_bytes();
    tick_.SYS_S = link_now();
    if (!frame_timing::line_quiet(tick_.SYS_S, tick_.COM_REV_S, frame_timing::request_quiet(snapshot_.values().baud)))
        return false;
    return true;
}

void LinkWorker::write_cmd_to_com()
{
    tick_.SYS_S = link_now();
    tick_.CMD_CYCLE = rev_.command_cycle(snapshot_.select_tab.load(), tick_.CMD_CYCLE);
    if (!frame_timing::cycle_due(tick_.SYS_S, tick_.COM_WRITE_S.load(), tick_.CMD_CYCLE))
        return;
    // A request waits for a quiet line; the pass after the quiet fires it.
    if (!line_quiet_for_request())
        return;
    ++uart_.com_tx_sum;
    post_counters();
    tick_.COM_WRITE_S = link_now();
    rev_.cmd_send_process();
}

void LinkWorker::send_when_quiet(const QByteArray &bytes) { queued_.push_back(bytes); }

void LinkWorker::send_queued()
{
    if (queued_.empty() || !line_quiet_for_request())
        return;
    while (!queued_.empty()) {
        const QByteArray bytes = std::move(queued_.front());
        queued_.pop_front();
        uart_.send_data(bytes);
    }
}

void LinkWorker::port_hung_up() { uart_.lose_port(); }

void LinkWorker::append(const QByteArray &bytes)
{
    int from = 0;
    while (from < bytes.size()) {
        const int take = frame_timing::bytes_before_cap(uart_.com_rx_cnt, bytes.size() - from, kFrameCap);
        uart_.com_rx_buf.append(bytes.constData() + from, take);
        uart_.com_rx_cnt += take;
        from += take;
        cut(FrameEnd::Open);
        if (uart_.com_rx_cnt >= kFrameCap)
            cut(FrameEnd::Full);
        if (uart_.com_rx_cnt >= kFrameCap)
            cut(FrameEnd::Silent);
    }
}

void LinkWorker::cut(FrameEnd end)
{
    const CompletionRule rule = rev_.completion_rule(snapshot_.select_tab.load());
    if (rule != rule_) {
        rule_ = rule;
        settled_ = 0;
    }
    const FrameCuts cuts = cut_frame(rule_, uart_.com_rx_buf, settled_, end);
    int front = 0;
    for (const int length : cuts.lengths) {
        close_frame(uart_.com_rx_buf.mid(front, length));
        front += length;
    }
    uart_.com_rx_buf.remove(0, front);
    uart_.com_rx_cnt = uart_.com_rx_buf.size();
    settled_ = cuts.settled;
    holding_ = cuts.holding;
}

void LinkWorker::close_frame(const QByteArray &frame)
{
    ++uart_.com_rx_sum;
    if (signals_ && tab_row(snapshot_.select_tab.load()).logged)
        emit signals_->singal_comrx(tick_.COM_REV_S, frame.size(), frame, kRx);
    post_counters();
    rev_.rev_data_analysis(frame, frame.size());
    if (tracing())
        trace(QStringLiteral("buf长度：%1").arg(frame.size()));
}

void LinkWorker::post_counters()
{
    if (signals_)
        emit signals_->singal_com_tr_cnt(uart_.com_rx_sum.load(), uart_.com_tx_sum.load());
}
