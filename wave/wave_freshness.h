#pragma once
#include <QString>
#include <optional>

// Whether the waveform on screen is live. While the capture runs (tab 5 shown, port
// open), a stretch without a valid reply (silence, or replies cut short, with a wrong
// CRC or too short) is told with its length and the age of the waveform on screen; the
// plot itself stays. Times are seconds of one clock.
class WaveFreshness {
public:
    // A valid reply is due every command cycle (0.5 s); this long without one is told.
    static constexpr double kQuietNoticeS = 2.0;

    void capture_started(double now);
    void capture_stopped();
    bool capturing() const { return running_since_.has_value(); }
    void valid_reply(double now);
    void waveform_shown(double now);

    // The notice in the language given, or nothing while valid replies come.
    std::optional<QString> notice(double now, int language) const;

private:
    std::optional<double> running_since_;
    std::optional<double> last_valid_;
    std::optional<double> shown_at_;
};
