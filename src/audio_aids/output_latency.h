#pragma once
// The output latency of each audio device: how long after we mix a sample it is heard. Kept in
// the settings (sort "extra", id "output_latency", a JSON map from device name to milliseconds),
// measured on the calibration page by tapping along with ticks.
#include <string>
#include <vector>

namespace audio_aids {

constexpr double kMaxLatencyMs = 500;

// Milliseconds for the device; 0 when none was stored.
double output_latency_ms(const std::string& device);
// Stores (clamped to 0..kMaxLatencyMs) and notifies through the settings; the file is written
// when the settings page is left, as for every other setting.
void set_output_latency_ms(const std::string& device, double ms);

// From ticks sounded at `ticks` (seconds, evenly `period` apart) and taps heard against them,
// the delay of the taps behind their nearest ticks, in milliseconds: the median, so a stray tap
// does not pull it. Taps more than half a period from any tick count from that nearest tick
// anyway. Empty taps give 0.
double latency_from_taps(const std::vector<double>& ticks, const std::vector<double>& taps);

}  // namespace audio_aids
