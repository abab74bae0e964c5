#pragma once
#include "cli/port_job.h"
#include "protocols/frequency.h"

#include <QString>
#include <QStringList>
#include <optional>

struct FreqOptions {
    int fre_mode = FreAuto;  // FreAuto, FreCustom, FreDefault, FreQuery
    int divisor = 16;
};

struct SwitchOptions {
    std::optional<int> threshold_mm;
    std::optional<int> polarity_index;  // 0 high (positive output), 1 low
};

// freq and switch: the parameter tab's engines, driven as its buttons drive them, in
// English (language 1) throughout.

// freq auto | custom DIVISOR | default | query: one frequency operation as "确定" or
// "查询频率" starts it. The engine repeats its request each cycle and gives up after
// ten unanswered ones; the operation's last reply decides: status 1 is success.
class FreqJob : public PortJob {
    Q_OBJECT
public:
    explicit FreqJob(const FreqOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const FreqOptions &options() const { return options_; }

    // The result line: "3.0M", and for an automatic selection its counts.
    static QString result_line(const FreValues &values);

private:
    void on_end() override;
    void reply(const FreValues &values);
    void operation_ended(const FreValues &values);

    FreqOptions options_;
};

// switch --threshold MM --polarity high|low: each setting as its Set button starts it,
// threshold first; a setting is done when the sensor acknowledges it.
class SwitchJob : public PortJob {
    Q_OBJECT
public:
    explicit SwitchJob(const SwitchOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const SwitchOptions &options() const { return options_; }

private:
    void on_end() override;
    enum class Step { threshold, polarity };
    void begin(Step step);
    void acknowledged(Step step);
    void cycle_fired(int sent);
    QString step_text() const;

    SwitchOptions options_;
    Step step_ = Step::threshold;
    int cycles_at_start_ = 0;  // the link's command count when the step began
    QStringList done_;         // the settings acknowledged, as step_text() says them
};
