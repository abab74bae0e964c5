/*
 * Asks a sensor's bootloader for its software version and ends the port's job with the answer.
 * read_version() checks the options and makes a VersionJob, which runs a VersionQuery on the link.
 * The query arms the engine under the link state lock, turns sending on and then follows two
 * signals: the status, which can end it, and the count of sent requests, which limits it. done_
 * lets just one ending through, and stop() ends the query without a signal.
 */
#include "cli/version_job.h"

#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"

namespace {

// Time after the last request's cycle that a reply still has to reach this thread.
constexpr int kReplyGraceMs = 100;

CommandPlan read_version(const OptionReader &reader, const CommonOptions &)
{
    VersionOptions o;
    if (auto e = read_upgrade_address(reader, o.address))
        return CommandPlan::refuse(*e);
    // The range starts at 1 because 0 in VersionOptions stands for the default; the same holds for
    // the reply wait.
    if (auto e = reader.whole("tries", 1, 100000, o.tries))
        return CommandPlan::refuse(*e);
    if (auto e = reader.whole("reply-wait-ms", 1, 600000, o.reply_wait_ms))
        return CommandPlan::refuse(*e);
    if (!reader.positional().isEmpty())
        return CommandPlan::refuse(QStringLiteral("version takes no arguments"));
    CommandPlan plan;
    plan.make_job = [o] { return std::make_unique<VersionJob>(o); };
    return plan;
}

}  // namespace

// `address` is written only after a successful parse, so the caller's default (255 in
// VersionOptions) stays when the option is not given.
std::optional<QString> read_upgrade_address(const OptionReader &reader, int &address)
{
    if (!reader.is_set("address"))
        return std::nullopt;
    const auto parsed = parse_download_address(reader.value("address"));
    if (!parsed)
        return QStringLiteral("--address must be a whole number from 0 to 255, not \"%1\"")
            .arg(reader.value("address"));
    address = *parsed;
    return std::nullopt;
}

const Subcommand &version_command()
{
    static const Subcommand row{
        "version",
        "",
        "Print the software version of the sensor's bootloader.",
        true,
        false,
        {
            {"address", "ADDR", "Sensor address 0..255 (default 255, as the upgrade tab)."},
            {"tries", "N", "Version queries before giving up (default: as the upgrade tab, as many as fit in 20 s)."},
            {"reply-wait-ms", "MS",
             "How long the bootloader may take to answer before the query is sent again (default 3000)."},
        },
        {},
        &read_version,
    };
    return row;
}

VersionQuery::VersionQuery(SensorLink &link, int address, int tries, int baud, int reply_wait_ms, QObject *parent)
    : QObject(parent),
      link_(link),
      address_(address),
      tries_(tries),
      baud_(baud),
      reply_wait_ms_(reply_wait_ms)
{
    last_wait_.setSingleShot(true);
    // Two ways lead here: the time after the last request ran out, or the engine reported a
    // failure. The stray count picks the words, since a sensor that sent other packets is not
    // silent.
    connect(&last_wait_, &QTimer::timeout, this, [this] {
        const bool strays = link_.with_state([](const LinkState &s) { return s.Download_Thread.query_strays > 0; });
        fail(Outcome::no_reply,
             strays ? QStringLiteral("no version reply in %1 query cycles (the sensor sent other "
                                     "packets instead)")
                          .arg(tries_)
                    : QStringLiteral("no reply to the version query (%1 tries)").arg(tries_));
    });
}

void VersionQuery::start()
{
    link_.select_tab(TabId::Upgrade);
    connect(&link_.bridge, &SingalBoxSignals::singal_text, this, [this](int, int sta2) { status(sta2); });
    connect(&link_.bridge, &SingalBoxSignals::singal_com_tr_cnt, this, [this](int, int sent) { cycle(sent); });
    QueryRequest request;
    request.address_text = QString::number(address_);
    request.connection_baud = baud_;
    request.port_open = link_.is_open();
    request.tries = tries_;
    request.reply_wait = reply_wait_ms_ / 1000.0;
    const ArmResult result = link_.with_state([&](LinkState &s) {
        // The limit is read back under the same lock, because a requested 0 leaves the choice to
        // the engine. Left at 0, tries_ would make cycle() stop at the first count.
        const ArmResult armed = arm_version_query(s.Download_Thread, request);
        tries_ = s.Download_Thread.query_limit;
        return armed;
    });
    switch (result) {
    case ArmResult::armed:
        // The count runs from the opening of the port, so the base is taken before sending starts.
        sent_at_start_ = link_.sent_count();
        link_.set_sending(true);
        return;
    case ArmResult::port_closed: return fail(Outcome::port_failed, QStringLiteral("the port is not open"));
    default: return fail(Outcome::usage, QStringLiteral("--address must be a whole number from 0 to 255"));
    }
}

void VersionQuery::status(int query_status)
{
    if (done_)
        return;
    if (query_status == query_status::received) {
        done_ = true;
        last_wait_.stop();
        emit answered(link_.with_state([](const LinkState &s) { return s.Download_Thread.sw_ver; }));
    } else if (query_status == query_status::failed) {
        // A zero timeout also cuts short a wait that cycle() has begun, and while it is pending
        // cycle() does nothing.
        last_wait_.start(0);  // the same words as a query that ran out here
    } else if (query_status == query_status::port_closed) {
        fail(Outcome::port_failed, QStringLiteral("the port is not open"));
    }
    // Packets other than the version are the engine's to count (after_reply): the query
    // goes on where it was until its limit.
}

void VersionQuery::cycle(int sent)
{
    // With 12 requests sent before the start and 3 tries, counts 13 and 14 return here and 15 goes
    // on to the last wait. An active timer means that this wait has already begun.
    if (done_ || last_wait_.isActive() || sent - sent_at_start_ < tries_)
        return;
    // The last request is out: wait for its reply, send no more.
    link_.set_sending(false);
    const double cycle_s = link_.with_state([](const LinkState &s) { return s.Download_Thread.check_ver_timeout; });
    // Seconds become milliseconds plus the grace: a timeout of 3.0 s waits 3000 + 100 = 3100 ms.
    last_wait_.start(int(cycle_s * 1000) + kReplyGraceMs);
}

void VersionQuery::stop()
{
    if (done_)
        return;
    // Set first, so that a status signal arriving after the stop is ignored. Nothing is emitted
    // here: whoever calls stop() reports the end.
    done_ = true;
    last_wait_.stop();
    link_.with_state([](LinkState &s) { stop_version_query(s.Download_Thread); });
    link_.set_sending(false);
}

void VersionQuery::fail(Outcome outcome, const QString &message)
{
    if (done_)
        return;
    // The query is stopped before the signal goes out, so the receiver finds sending off. stop()
    // also sets done_, which is why the test above must come first.
    stop();
    emit failed(outcome, message);
}

VersionJob::VersionJob(const VersionOptions &options) : options_(options) {}

void VersionJob::start(SensorLink &link)
{
    link_ = &link;
    // The job is the query's parent, so the query is deleted with it.
    query_ = new VersionQuery(link, options_.address, options_.tries, link.baud(), options_.reply_wait_ms, this);
    connect(query_, &VersionQuery::answered, this, [this](const QString &version) {
        emit output(version);
        emit event({{QStringLiteral("event"), QStringLiteral("version")}, {QStringLiteral("version"), version}});
        end(Outcome::ok, version);
    });
    connect(query_, &VersionQuery::failed, this,
            [this](Outcome outcome, const QString &message) { end(outcome, message); });
    query_->start();
}

void VersionJob::interrupt()
{
    if (ended() || !query_)
        return;
    // stop() is silent, so "interrupted" is the only ending the job reports, with no failure from
    // the query beside it.
    query_->stop();
    end(Outcome::interrupted, QStringLiteral("interrupted"));
}
