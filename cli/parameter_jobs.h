#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"
#include "protocols/frequency.h"

#include <QString>
#include <QStringList>

// freq and switch: the parameter tab's engines, driven as its buttons drive them, in
// English (language 1) throughout.

// freq auto | custom DIVISOR | default | query: one frequency operation as "确定" or
// "查询频率" starts it. The engine repeats its request each cycle and gives up after
// ten unanswered ones; the operation's last reply decides: status 1 is success.
class FreqJob : public PortJob {
    Q_OBJECT
public:
    explicit FreqJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

    // The result line: "3.0M", and for an automatic selection its counts.
    static QString result_line(const FreValues &values);

private:
    void on_end() override;
    void reply(const FreValues &values);
    void operation_ended(const FreValues &values);

    CliOptions options_;
};

// switch --threshold MM --polarity high|low: each setting as its Set button starts it,
// threshold first; a setting is done when the sensor acknowledges it.
class SwitchJob : public PortJob {
    Q_OBJECT
public:
    explicit SwitchJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

private:
    void on_end() override;
    enum class Step { threshold, polarity };
    void begin(Step step);
    void acknowledged(Step step);
    void cycle_fired(int sent);
    QString step_text() const;

    CliOptions options_;
    Step step_ = Step::threshold;
    int cycles_at_start_ = 0;  // the link's command count when the step began
    QStringList done_;         // the settings acknowledged, as step_text() says them
};
