#include "link/link_worker.h"

#include "link/com_rev_data.h"
#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "terminal/trace.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"

#include <QMutexLocker>
#include <algorithm>

namespace {
const QString kRx = QStringLiteral("RX");

bool tab_has_log(int tab) { return tab == 0 || tab == 1 || tab == 3; }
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
}

double LinkWorker::read_com_data_pass()
{
    if (rev_.CMD_Send_Falg.load() == 1)
        write_cmd_to_com();

    std::pair<int, QByteArray> got{0, {}};
    if (!(snapshot_.single_wire.load() && uart_.rx_switch.load() == 1))
        got = uart_.rev_data();

    if (got.first > 0) {
        tick_.COM_REV_S = link_now();
        append(got.second);
        return 0.0;
    }

    const int tab = snapshot_.select_tab.load();
    const double gap = rev_.silence_gap(tab);
    tick_.SYS_S = link_now();
    if (uart_.com_rx_cnt > 0 && tick_.SYS_S - tick_.COM_REV_S >= gap)
        close_frame();

    // Sleep until the nearer of frame close and next command cycle.
    double wait = 1.0;
    if (uart_.com_rx_cnt > 0)
        wait = std::min(wait, tick_.COM_REV_S + gap - tick_.SYS_S);
    if (rev_.CMD_Send_Falg.load() == 1)
        wait = std::min(wait, tick_.COM_WRITE_S.load() + tick_.CMD_CYCLE - tick_.SYS_S);
    return std::max(wait, 1e-6);
}

void LinkWorker::write_cmd_to_com()
{
    tick_.SYS_S = link_now();
    tick_.CMD_CYCLE = rev_.command_cycle(snapshot_.select_tab.load(), tick_.CMD_CYCLE);
    if (tick_.SYS_S - tick_.COM_WRITE_S.load() < tick_.CMD_CYCLE)
        return;
    ++uart_.com_tx_sum;
    post_counters();
    tick_.COM_WRITE_S = link_now();
    QMutexLocker lock(&rev_.link_state_lock);
    rev_.cmd_send_process();
}

void LinkWorker::append(const QByteArray &bytes)
{
    int from = 0;
    while (from < bytes.size()) {
        const int room = kFrameCap - uart_.com_rx_cnt;
        const int take = std::min(room, bytes.size() - from);
        uart_.com_rx_buf.append(bytes.constData() + from, take);
        uart_.com_rx_cnt += take;
        from += take;
        if (uart_.com_rx_cnt >= kFrameCap)
            close_frame();
    }
}

void LinkWorker::close_frame()
{
    ++uart_.com_rx_sum;
    const int tab = snapshot_.select_tab.load();
    if (signals_ && tab_has_log(tab))
        emit signals_->singal_comrx(tick_.COM_REV_S, uart_.com_rx_cnt, uart_.com_rx_buf, kRx);
    post_counters();
    {
        QMutexLocker lock(&rev_.link_state_lock);
        rev_.rev_data_analysis(uart_.com_rx_buf, uart_.com_rx_cnt);
    }
    trace(QStringLiteral("buf长度：%1").arg(uart_.com_rx_cnt));
    uart_.com_rx_buf.clear();
    uart_.com_rx_cnt = 0;
}

void LinkWorker::post_counters()
{
    if (signals_)
        emit signals_->singal_com_tr_cnt(uart_.com_rx_sum.load(), uart_.com_tx_sum.load());
}
