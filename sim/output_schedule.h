#pragma once
#include <QByteArray>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace sim {

// Where a write comes from; the sent log keeps it so that tests can tell an echo from
// a reply.
enum class OutputKind { Echo, Reply, Stream, Script };

const char *output_kind_name(OutputKind kind);

// Writes waiting for their time. Writes due at the same time leave in the order they
// were added, so an echo scheduled before its reply is never overtaken by it.
class OutputSchedule {
public:
    using Clock = std::chrono::steady_clock;

    struct Item {
        Clock::time_point at;
        OutputKind kind;
        QByteArray bytes;
        int rate = 0;  // the rate the sensor sends it at; 0: whatever the line runs at
    };

    void add(Clock::time_point at, OutputKind kind, const QByteArray &bytes, int rate = 0)
    {
        if (!bytes.isEmpty())
            items_.emplace(at, Item{at, kind, bytes, rate});
    }

    // Every write due at `now`, in order, removed from the schedule.
    std::vector<Item> take_due(Clock::time_point now)
    {
        std::vector<Item> due;
        auto it = items_.begin();
        for (; it != items_.end() && it->first <= now; ++it)
            due.push_back(std::move(it->second));
        items_.erase(items_.begin(), it);
        return due;
    }

    std::optional<Clock::time_point> next() const
    {
        if (items_.empty())
            return std::nullopt;
        return items_.begin()->first;
    }

    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }

private:
    std::multimap<Clock::time_point, Item> items_;
};

}  // namespace sim
