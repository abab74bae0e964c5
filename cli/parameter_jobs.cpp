/*
 * Sets or queries the transducer frequency and sets the switch output, each as a job on one sensor
 * link. The option readers check the arguments and return a plan that builds the job. Both jobs
 * fill the link's snapshot, connect to its signals, start an operation in the link's engine and
 * then switch sending on; the engine does the talking, and its signals and callbacks bring the job
 * to its end. The switch job runs up to two steps, the threshold before the polarity. When a job
 * ends, it takes back the callback it gave the link.
 */
#include "cli/parameter_jobs.h"

#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "protocols/switch_output.h"
#include "ui/language_page.h"

#include <QPointer>

namespace {

constexpr int kLanguage = English;

// The window repeats a switch-output command every cycle (0.1 s) until it is
// acknowledged, for ever. Ten unanswered commands, as the frequency engine allows its
// requests, mean no sensor is listening.
constexpr int kSwitchMaxUnanswered = 10;

QString operation_name(int fre_mode)
{
    switch (fre_mode) {
    case FreAuto: return QStringLiteral("automatic selection");
    case FreCustom: return QStringLiteral("custom frequency");
    case FreDefault: return QStringLiteral("restore default");
    default: return QStringLiteral("query");
    }
}

CommandPlan read_freq(const OptionReader &reader, const CommonOptions &)
{
    FreqOptions o;
    const QStringList pos = reader.positional();
    // value(0) gives an empty text when there is no argument, which ends in the refusal below.
    const QString what = pos.value(0);
    // The size is part of each test, so a surplus argument such as "auto 5" is refused and not
    // ignored.
    if (what == QLatin1String("auto") && pos.size() == 1) {
        o.fre_mode = FreAuto;
    } else if (what == QLatin1String("default") && pos.size() == 1) {
        o.fre_mode = FreDefault;
    } else if (what == QLatin1String("query") && pos.size() == 1) {
        o.fre_mode = FreQuery;
    } else if (what == QLatin1String("custom") && pos.size() == 2) {
        const auto divisor = parse_whole(pos[1]);
        // Zero is excluded because the frequency is 48 divided by this number.
        if (!divisor || *divisor < 1 || *divisor > 255)
            return CommandPlan::refuse(
                QStringLiteral("the divisor must be a whole number from 1 to 255, not \"%1\"").arg(pos[1]));
        o.fre_mode = FreCustom;
        o.divisor = int(*divisor);
    } else {
        return CommandPlan::refuse(QStringLiteral("freq needs auto, custom DIVISOR, default or query"));
    }
    CommandPlan plan;
    plan.make_job = [o] { return std::make_unique<FreqJob>(o); };
    return plan;
}

CommandPlan read_switch(const OptionReader &reader, const CommonOptions &)
{
    SwitchOptions o;
    int threshold = 0;
    if (auto e = reader.whole("threshold", 0, 65535, threshold))
        return CommandPlan::refuse(*e);
    // The int alone cannot tell a threshold of 0, which is valid, from an option not given; the
    // optional in the job's options can.
    if (reader.is_set("threshold"))
        o.threshold_mm = threshold;
    if (reader.is_set("polarity")) {
        const QString level = reader.value("polarity");
        if (level == QLatin1String("high"))
            o.polarity_index = 0;
        else if (level == QLatin1String("low"))
            o.polarity_index = 1;
        else
            return CommandPlan::refuse(QStringLiteral("--polarity must be high or low, not \"%1\"").arg(level));
    }
    // This tests whether the options are present, not their values: a threshold of 0 passes.
    if (!o.threshold_mm && !o.polarity_index)
        return CommandPlan::refuse(QStringLiteral("switch needs --threshold MM or --polarity high|low"));
    if (!reader.positional().isEmpty())
        return CommandPlan::refuse(QStringLiteral("switch takes no arguments"));
    CommandPlan plan;
    plan.make_job = [o] { return std::make_unique<SwitchJob>(o); };
    return plan;
}

}  // namespace

const Subcommand &freq_command()
{
    // One positional entry each: a single long name would be wrapped inside its column.
    static const Subcommand row{
        "freq",
        "auto | custom DIVISOR | default | query",
        "Select or query the transducer frequency.",
        true,
        false,
        {},
        {
            {"auto", "Let the sensor select its frequency; prints it with the success and fail counts."},
            {"custom DIVISOR", "Set the clock divisor 1..255: 48/DIVISOR M (16 gives 3.0M)."},
            {"default", "Restore the factory default frequency."},
            {"query", "Print the frequency in use."},
        },
        &read_freq,
    };
    return row;
}

const Subcommand &switch_command()
{
    static const Subcommand row{
        "switch",
        "",
        "Set the switch output's threshold (--threshold), polarity (--polarity) or both.",
        true,
        false,
        {
            {"threshold", "MM", "Switching distance 0..65535 mm (set first)."},
            {"polarity", "LEVEL", "Output polarity: high (positive output) or low (negative)."},
        },
        {},
        &read_switch,
    };
    return row;
}

FreqJob::FreqJob(const FreqOptions &options) : options_(options) {}

QString FreqJob::result_line(const FreValues &values)
{
    QString line = format_frequency(values.current_fre) + QLatin1Char('M');
    // The counts are shown for automatic selection only, going by the mode in the engine's values
    // and not by the one asked for.
    if (values.fre_run_mode == FreAuto)
        line += QStringLiteral("  success %1  fail %2").arg(values.fre_succ_cnt).arg(values.fre_fail_cnt);
    return line;
}

void FreqJob::start(SensorLink &link)
{
    link_ = &link;
    // The engine call below is not given the divisor; it is handed over here, before the operation
    // starts.
    link.snapshot.update([this](SnapshotValues &v) {
        v.divisor = options_.divisor;
        v.language_mode = kLanguage;
    });
    link.select_tab(TabId::Parameters);
    // Each reply only says that the operation moved on; the engine's own values tell
    // whether it ended, even when the next reply was taken before this signal arrives.
    connect(&link.bridge, &SingalBoxSignals::singal_fre, this, [this](int succ, int, int step, int, int, int run_mode) {
        if (ended())
            return;
        // Progress is counted in successes out of ten: 4 of them show as 40 percent.
        if (run_mode == FreAuto && step == 1)
            emit progress({succ, 10, succ * 10, 0, 0, QStringLiteral("selecting")});
        const FreValues now = link_->with_state([](const LinkState &s) { return s.frequency.values(); });
        if (now.frequency_flag == 0)
            operation_ended(now);
    });
    // The link holds this callback, not the job; the pointer turns null if the job is destroyed
    // first.
    QPointer<FreqJob> self(this);
    // Ten unanswered requests end the operation without a reply.
    link.set_frequency_end([self](const FreValues &values) {
        if (self)
            self->operation_ended(values);
    });
    link.with_state([&](LinkState &s) {
        // A query has its own engine call; the three settings share one and differ in the mode.
        if (options_.fre_mode == FreQuery)
            s.frequency.check_cmd_frequency(kLanguage);
        else
            s.frequency.cmd_frequency(options_.fre_mode, kLanguage);
    });
    // Switched on last, when the snapshot, the signal, the callback and the operation are all in
    // place.
    link.set_sending(true);
}

void FreqJob::operation_ended(const FreValues &values)
{
    // The signal's handler and the link's callback can both report the same end; the first one
    // counts.
    if (ended())
        return;
    const QString what = operation_name(options_.fre_mode);
    // No response and stopped are sorted out before the general test below, which would otherwise
    // report them as a failure stated by the sensor.
    if (values.fre_sta == kFreStaNoResponse)
        return end(Outcome::no_reply,
                   QStringLiteral("no reply to %1 frequency requests (%2)").arg(kFreMaxUnanswered).arg(what));
    if (values.fre_sta == kFreStaStopped)
        return end(Outcome::interrupted, QStringLiteral("interrupted"));
    // Status 1 is success; the window reads any other as a failure of the setting.
    if (values.fre_sta != kFreStaSuccess)
        return end(Outcome::sensor_error,
                   QStringLiteral("%1 failed: the sensor reported status %2").arg(what).arg(values.fre_sta));
    emit output(result_line(values));
    QJsonObject fields{{QStringLiteral("event"), QStringLiteral("frequency")},
                       {QStringLiteral("frequency"), format_frequency(values.current_fre) + QLatin1Char('M')},
                       {QStringLiteral("hundredths"), values.current_fre}};
    // For the other modes the two fields are left out, not set to zero.
    if (values.fre_run_mode == FreAuto) {
        fields.insert(QStringLiteral("success"), values.fre_succ_cnt);
        fields.insert(QStringLiteral("fail"), values.fre_fail_cnt);
    }
    emit event(fields);
    end(Outcome::ok, format_frequency(values.current_fre) + QLatin1Char('M'));
}

void FreqJob::interrupt()
{
    // The engine's operation is ended here because on_end() only removes the callback.
    if (link_ && !ended())
        link_->with_state([](LinkState &s) { s.frequency.end_operation(kLanguage); });
    end(Outcome::interrupted, QStringLiteral("interrupted"));
}

void FreqJob::on_end() { link_->set_frequency_end(nullptr); }

SwitchJob::SwitchJob(const SwitchOptions &options) : options_(options) {}

QString SwitchJob::step_text() const
{
    // Reads the optional of the current step without a test. That holds because start() and
    // acknowledged() begin the polarity step only when a polarity was given or no threshold was,
    // and read_switch() insists on at least one.
    if (step_ == Step::threshold)
        return QStringLiteral("threshold %1 mm").arg(*options_.threshold_mm);
    return QStringLiteral("polarity %1")
        .arg(*options_.polarity_index == 0 ? QStringLiteral("high") : QStringLiteral("low"));
}

void SwitchJob::start(SensorLink &link)
{
    link_ = &link;
    // The values for both steps are set up front, as begin() passes the engine none. An option not
    // given leaves its snapshot value alone.
    link.snapshot.update([this](SnapshotValues &v) {
        if (options_.threshold_mm)
            v.threshold_text = QString::number(*options_.threshold_mm);
        if (options_.polarity_index)
            v.polarity_index = *options_.polarity_index;
        v.language_mode = kLanguage;
    });
    link.select_tab(TabId::Parameters);
    connect(&link.bridge, &SingalBoxSignals::singal_kgthreshold, this, [this](int state) {
        if (state == SwitchAcknowledged)
            acknowledged(Step::threshold);
    });
    connect(&link.bridge, &SingalBoxSignals::singal_polarity, this, [this](int state) {
        if (state == SwitchAcknowledged)
            acknowledged(Step::polarity);
    });
    connect(&link.bridge, &SingalBoxSignals::singal_com_tr_cnt, this, [this](int, int sent) { cycle_fired(sent); });
    QPointer<SwitchJob> self(this);
    link.set_switch_refusal([self](const SwitchRefusal &refusal) {
        // A refusal counts only for the step now running, so one for the threshold cannot end the
        // polarity step.
        const Step refused = refusal.setting == SwitchSetting::Threshold ? Step::threshold : Step::polarity;
        if (self && !self->ended() && refused == self->step_)
            self->end(
                Outcome::sensor_error,
                QStringLiteral("the sensor refused the %1 with status %2").arg(self->step_text()).arg(refusal.status));
    });
    // With both options given, only the threshold starts here; its acknowledgement starts the
    // polarity.
    begin(options_.threshold_mm ? Step::threshold : Step::polarity);
}

void SwitchJob::begin(Step step)
{
    step_ = step;
    // The engine's functions take a button's caption and serve to start and to stop: this text
    // starts a setting, the one in on_end() stops it.
    const QString set = ui_text(QStringLiteral("设置"), kLanguage);
    const auto change = link_->with_state([&](LinkState &s) {
        return step == Step::threshold ? s.switch_output.kg_threshold_start(set, kLanguage)
                                       : s.switch_output.kg_polarity_start(set, kLanguage);
    });
    // The link's count is not reset between steps, so each step notes where it began and gets its
    // own ten commands.
    cycles_at_start_ = link_->sent_count();
    const bool both = options_.threshold_mm && options_.polarity_index;
    // With both settings, the threshold starts at 0 of 2 and the polarity at 1 of 2; a single
    // setting starts at 0 of 1.
    emit progress({step == Step::polarity && both ? 1 : 0, both ? 2 : 1, -1, 0, 0,
                   step == Step::threshold ? QStringLiteral("threshold") : QStringLiteral("polarity")});
    // If the engine returns no change, sending is switched off.
    link_->set_sending(change && change->send_flag);
}

void SwitchJob::acknowledged(Step step)
{
    // An acknowledgement for the step that is not running is ignored, so a repeated one for the
    // threshold cannot complete the polarity.
    if (ended() || step != step_)
        return;
    const bool threshold = step == Step::threshold;
    const QString value = threshold ? QString::number(*options_.threshold_mm)
                                    : (*options_.polarity_index == 0 ? QStringLiteral("high") : QStringLiteral("low"));
    const QString name = threshold ? QStringLiteral("threshold") : QStringLiteral("polarity");
    emit output(name + QLatin1Char(',') + value);
    // In the event the threshold is a number and the polarity a text.
    emit event({{QStringLiteral("event"), QStringLiteral("switch")},
                {QStringLiteral("setting"), name},
                {QStringLiteral("value"), threshold ? QJsonValue(*options_.threshold_mm) : QJsonValue(value)}});
    // Must come before begin(), which changes step_, the field step_text() goes by.
    done_ << step_text();
    if (threshold && options_.polarity_index)
        return begin(Step::polarity);
    // With both done the closing text reads, for example, "threshold 500 mm and polarity high
    // set".
    end(Outcome::ok, done_.join(QStringLiteral(" and ")) + QStringLiteral(" set"));
}

// If the count stood at 40 when the step began, 50 is still let pass and 51 ends the job, which
// leaves the tenth command a cycle to be acknowledged.
void SwitchJob::cycle_fired(int sent)
{
    // Each command cycle counts one sent command; the one after the tenth gives up.
    if (!ended() && sent - cycles_at_start_ > kSwitchMaxUnanswered)
        end(Outcome::no_reply,
            QStringLiteral("no acknowledgement of the %1 after %2 commands")
                .arg(step_text())
                .arg(kSwitchMaxUnanswered));
}

void SwitchJob::interrupt() { end(Outcome::interrupted, QStringLiteral("interrupted")); }

void SwitchJob::on_end()
{
    // A setting still running stops as its Stop button stops it.
    const QString stop = ui_text(QStringLiteral("停止"), kLanguage);
    // Each flag is tested by itself, as the job can end during either step, and only a setting
    // still marked as running is stopped.
    link_->with_state([&](LinkState &s) {
        if (s.switch_output.threshold_flag == 1)
            s.switch_output.kg_threshold_start(stop, kLanguage);
        if (s.switch_output.kg_polarity_flag == 1)
            s.switch_output.kg_polarity_start(stop, kLanguage);
    });
    link_->set_switch_refusal(nullptr);
}
