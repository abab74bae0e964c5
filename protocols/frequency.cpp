/*
 * Runs the sensor's frequency selection as a small state machine and turns its state into request
 * bytes and display texts. start() sets frequency_flag, each frequency_step() then yields one
 * request, and fre_cmd_rx() stores the reply's fields and clears the flag once the operation is
 * over. Too many unanswered steps or end_operation() clear it too. fre_mode holds the request
 * being repeated, while fre_run_mode keeps what was started, so an automatic selection can go over
 * to queries and still be shown as a selection.
 */
#include "protocols/frequency.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

namespace {

constexpr int kReplyMinSize = 13;
constexpr int kClockHundredths = 4800;  // divisor d gives 4800 / d hundredths

QString text(const char *key, int language) { return ui_text(QString::fromUtf8(key), language); }

QString prefixed(const char *key, int language) { return text(u8"状态显示", language) + text(key, language); }

QString frequency_line(const char *result_key, int hundredths, int language)
{
    return prefixed(result_key, language) + text(u8"当前频率", language) + QLatin1Char(' ')
        + format_frequency(hundredths) + QLatin1Char('M');
}

void make_idle(FreDisplay &display, int language)
{
    display.caption_ok = text(u8"确定", language);
    display.caption_query = text(u8"查询频率", language);
    display.buttons = ButtonsEnabled::Enabled;
}

}  // namespace

// Only the custom mode passes the caller's divisor on; the other three overwrite it with 0, so a
// step can hand over the current divisor whatever the mode.
QByteArray frequency_request(int fre_mode, uint8_t divisor)
{
    uint8_t sub = 0;
    switch (fre_mode) {
    case FreAuto:
        sub = kFreStartAuto;
        divisor = 0;
        break;
    case FreCustom: sub = kFreCustom; break;
    case FreDefault:
        sub = kFreRestoreDefault;
        divisor = 0;
        break;
    case FreQuery:
        sub = kFreQuery;
        divisor = 0;
        break;
    default: return {};
    }
    QByteArray payload;
    payload.append(char(sub));
    payload.append(char(divisor));
    return build_packet(kPacketAnyDevice, packet_cmd::frequency, payload);
}

QByteArray default_fre() { return frequency_request(FreDefault, 0); }
QByteArray auto_fre() { return frequency_request(FreAuto, 0); }
QByteArray check_fre() { return frequency_request(FreQuery, 0); }
QByteArray custom_fre(uint8_t divisor) { return frequency_request(FreCustom, divisor); }

std::optional<int> divisor_frequency(int divisor)
{
    if (divisor <= 0)
        return std::nullopt;
    // Integer division drops the remainder: divisor 7 gives 685, shown as "6.85".
    return kClockHundredths / divisor;
}

QString format_frequency(int hundredths)
{
    const int whole = hundredths / 100;
    const int cents = hundredths % 100;
    // Multiples of ten are cut to one digit, so 320 gives "3.2"; other values are padded to two,
    // so 305 gives "3.05" and not "3.5".
    const QString decimals =
        cents % 10 == 0 ? QString::number(cents / 10) : QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    return QString::number(whole) + QLatin1Char('.') + decimals;
}

QString custom_fre_set(int divisor, int language)
{
    const auto hundredths = divisor_frequency(divisor);
    if (!hundredths)
        return own_text(u8"无频率", language);  // a divisor of 0 divides nothing
    return format_frequency(*hundredths) + QLatin1Char('M');
}

FreDisplay fre_display(const FreValues &v, int language)
{
    FreDisplay d;
    const bool running = v.frequency_flag == 1;
    if (v.fre_run_mode == 0) {
        d.status_line = text(u8"状态显示", language);
        return d;
    }
    // Tested before the modes, since an operation ended from this side has no result to show,
    // whichever mode it ran in.
    if (v.fre_sta == kFreStaStopped) {
        d.status_line = prefixed(u8"已停止", language);
        make_idle(d, language);
        return d;
    }
    // Buttons stay as they are while the operation runs; the final lines give them back.
    bool final_line = true;
    // The status alone is not enough: with the flag already cleared, status 2 falls through to the
    // mode branches below.
    if (v.fre_sta == kFreStaRunning && running) {
        const bool selecting = v.fre_run_mode >= FreAuto && v.fre_run_mode <= FreDefault;
        d.status_line = prefixed(selecting ? u8"选频中" : u8"查询中", language);
        final_line = false;
    } else if (v.fre_sta == kFreStaNoResponse) {
        d.status_line = prefixed(u8"传感器没有响应", language);
        final_line = false;
    } else if (v.fre_run_mode == FreAuto && v.fre_step == 1) {
        // Each success counts as ten percent: a count of 7 shows "70%".
        d.status_line =
            prefixed(u8"选频中", language) + QLatin1Char(' ') + QString::number(v.fre_succ_cnt * 10) + QLatin1Char('%');
        final_line = false;
    } else if (v.fre_run_mode == FreAuto) {
        d.status_line = frequency_line(u8"选频成功", v.current_fre, language);
    } else if (v.fre_run_mode == FreCustom) {
        d.status_line = v.fre_sta == kFreStaSuccess ? frequency_line(u8"选频成功", v.current_fre, language)
                                                    : prefixed(u8"选频失败", language);
    } else if (v.fre_run_mode == FreDefault) {
        d.status_line = prefixed(v.fre_sta == kFreStaSuccess ? u8"恢复默认成功" : u8"恢复默认失败", language);
    } else {
        d.status_line = frequency_line(u8"查询成功", v.current_fre, language);
    }
    // The second condition covers an operation that has ended on a line not marked final, such as
    // no response; without it the buttons would stay disabled.
    if (final_line || !running)
        make_idle(d, language);
    return d;
}

FreDisplay FrequencySelection::start(int mode, int language)
{
    // Misses counted in an earlier operation must not shorten the ten requests of this one.
    fre_timeout_cnt = 0;
    fre_sta = kFreStaRunning;
    frequency_flag = 1;
    fre_mode = mode;
    fre_run_mode = mode;
    FreDisplay d;
    d.buttons = ButtonsEnabled::Disabled;
    if (mode == FreQuery) {
        d.status_line = prefixed(u8"查询中", language);
        d.caption_query = text(u8"查询中", language);
    } else {
        d.status_line = prefixed(u8"选频中", language);
        d.caption_ok = text(u8"选频中", language);
    }
    return d;
}

FreDisplay FrequencySelection::cmd_frequency(int selection, int language)
{
    // A selection other than custom or default, FreQuery included, starts the automatic one.
    const int mode = (selection == FreCustom || selection == FreDefault) ? selection : FreAuto;
    return start(mode, language);
}

FreDisplay FrequencySelection::check_cmd_frequency(int language) { return start(FreQuery, language); }

FreCycle FrequencySelection::frequency_step(uint8_t divisor, int language)
{
    FreCycle cycle;
    if (frequency_flag != 1)
        return cycle;
    // The count rises before sending: steps 1 to 10 each send a request, and the eleventh gives up
    // unless an accepted reply has set the count back to 0.
    if (++fre_timeout_cnt > kFreMaxUnanswered) {
        frequency_flag = 0;
        fre_sta = kFreStaNoResponse;
        FreDisplay d;
        d.status_line = prefixed(u8"传感器没有响应", language);
        make_idle(d, language);
        cycle.gave_up = d;
        cycle.send_flag_off = true;
        return cycle;
    }
    cycle.bytes = frequency_request(fre_mode, divisor);
    return cycle;
}

std::optional<FreReply> FrequencySelection::fre_cmd_rx(const QByteArray &frame)
{
    // A dropped frame returns before the counter is reset, so its request still counts as
    // unanswered.
    if (frame.size() < kReplyMinSize || !is_strict_packet(frame))
        return std::nullopt;
    fre_timeout_cnt = 0;
    fre_succ_cnt = byte_at(frame, 7);
    fre_fail_cnt = byte_at(frame, 8);
    fre_step = byte_at(frame, 9);
    fre_sta = byte_at(frame, 10);
    current_fre = be16_at(frame, 11);

    bool ended = false;
    // The branches exclude each other, so the reply that turns automatic into query cannot also
    // end the operation; a later reply with step 0 does that. An automatic reply with another step
    // changes no mode, and the automatic request is repeated.
    if (fre_mode == FreAuto && fre_step == 1)
        fre_mode = FreQuery;  // the sensor runs its selection; ask for progress from now on
    else if (fre_mode == FreCustom || fre_mode == FreDefault)
        ended = true;
    else if (fre_mode == FreQuery && fre_step == 0)
        ended = true;
    if (ended)
        frequency_flag = 0;
    // The values are taken after the flag is cleared, so fre_display() sees an ended operation and
    // gives the buttons back.
    return FreReply{values(), ended};
}

std::optional<FreDisplay> FrequencySelection::end_operation(int language)
{
    // Returning nothing here keeps a result already on display from being replaced by "已停止".
    if (frequency_flag != 1)
        return std::nullopt;
    frequency_flag = 0;
    fre_sta = kFreStaStopped;
    return fre_display(values(), language);
}

FreValues FrequencySelection::values() const
{
    // The order must follow the members of FreValues: they are all int, so swapped values would
    // compile unnoticed.
    return FreValues{fre_succ_cnt, fre_fail_cnt, fre_step, fre_sta, current_fre, fre_run_mode, frequency_flag};
}
