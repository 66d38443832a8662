/*
 * Keeps one JSON map as text in the settings and works out a latency from calibration taps. Each
 * read parses the text again; a store changes one device's entry and writes the whole map back, so
 * other devices keep theirs. The limits apply both on reading and on storing.
 */
#include "audio_aids/output_latency.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/settings.h"

namespace audio_aids {

namespace {

constexpr const char* kId = "output_latency";

nlohmann::json stored() {
  const std::string text = Option.get_text("extra", kId, "");
  if (text.empty()) return nlohmann::json::object();
  // With exceptions off, broken text parses to a discarded value, which is no object and so
  // becomes an empty map.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

}  // namespace

double output_latency_ms(const std::string& device) {
  const nlohmann::json j = stored();
  auto it = j.find(device);
  if (it == j.end() || !it->is_number()) return 0;
  const double ms = it->get<double>();
  return std::isfinite(ms) ? std::clamp(ms, 0.0, kMaxLatencyMs) : 0;
}

void set_output_latency_ms(const std::string& device, double ms) {
  nlohmann::json j = stored();
  j[device] = std::isfinite(ms) ? std::round(std::clamp(ms, 0.0, kMaxLatencyMs)) : 0.0;
  // The replace handler keeps dump from throwing on a device name that is not valid UTF-8.
  Option.set_value("extra", kId, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

double latency_from_taps(const std::vector<double>& ticks, const std::vector<double>& taps) {
  if (ticks.empty() || taps.empty()) return 0;
  std::vector<double> d;
  for (double t : taps) {
    auto it = std::lower_bound(ticks.begin(), ticks.end(), t);
    double nearest = it == ticks.end() ? ticks.back() : *it;
    // Needs ticks in ascending order; a tap exactly between two ticks counts from the later one.
    if (it != ticks.begin() && (it == ticks.end() || t - *(it - 1) < *it - t)) nearest = *(it - 1);
    d.push_back(t - nearest);  // the tap's delay behind its tick
  }
  std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
  return d[d.size() / 2] * 1000;
}

}  // namespace audio_aids
