#pragma once
// Chart times as exact beat fractions, the tempo list, and the clock values of `Game`.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class PlayScene;

// [whole beats, numerator, denominator]; a denominator of 0 or less means "no fraction".
// Times are assigned whole and never edited in place.
struct BeatTime {
  std::int32_t whole = 0;
  std::int32_t num = 0;
  std::int32_t den = 0;

  constexpr BeatTime() = default;
  constexpr BeatTime(std::int32_t w, std::int32_t n, std::int32_t d) : whole(w), num(n), den(d) {}

  double beats() const {
    return den > 0 ? whole + static_cast<double>(num) / den : static_cast<double>(whole);
  }
  friend bool operator==(const BeatTime&, const BeatTime&) = default;
};

struct BpmPair {
  BeatTime time;
  double bpm = 120.0;
  friend bool operator==(const BpmPair&, const BpmPair&) = default;
};
using BpmList = std::vector<BpmPair>;

// The clock values shared by the whole run. A test resets it with reset().
class GameService {
 public:
  static constexpr std::string_view gold_color = "#faeab6";
  static constexpr std::string_view nvo_version = "0.9";

  double current_time = 0.0;
  double bpm = 120.0;
  BpmList bpm_list;  // the loaded chart's list; the BPM editor changes it in place
  PlayScene* PS = nullptr;

  void reset() {
    current_time = 0.0;
    bpm = 120.0;
    bpm_list.clear();
    PS = nullptr;
  }
};

// Beat-time and fraction arithmetic. Conversions default to Game.bpm_list.
struct Tools {
  static double array_beat_to_beat(const BeatTime& t) { return t.beats(); }
  static double array_beat_to_second(const BeatTime& t, double bpmfactor = 1.0,
                                     const BpmList* list = nullptr);
  static double beat_to_second(double beats, double bpmfactor, const BpmList& list);
  static double second_to_beat(double seconds, const BpmList* list = nullptr);

  static std::string array_beat_to_string(const BeatTime& t);
  // Pieces split at every single blank; callers check that there are three.
  static std::vector<long long> string_time_to_array(std::string_view text);
  // Three pieces that fit a BeatTime, else false.
  static bool string_to_beat_time(std::string_view text, BeatTime& out);

  // Exact, in lowest terms. Operands with a denominator of 0 or less count as whole beats only.
  // Empty when the result's whole part, numerator or denominator does not fit a BeatTime: the
  // caller refuses the edit rather than storing a different time.
  static std::optional<BeatTime> fraction_add_sub(const BeatTime& a, const BeatTime& b,
                                                  bool is_addition);
  static std::optional<BeatTime> multiply_fraction_array(const BeatTime& t, long long n);
  // n == 0 returns t unchanged. A negative n gives a positive denominator.
  static std::optional<BeatTime> divide_fraction_array(const BeatTime& t, long long n);

  static long long gcd(long long a, long long b);
  static long long lcm(long long a, long long b);
  static long long floor_div(long long a, long long b);
  static long long modulo(long long a, long long b);
  static int sign(double x) { return x >= 0 ? 1 : -1; }

  // The member with the smallest start in seconds (the first such one); null for an empty group.
  template <typename Range>
  static auto get_minimum_time(const Range& group) -> decltype(&**std::begin(group)) {
    decltype(&**std::begin(group)) best = nullptr;
    for (const auto& item : group)
      if (!best || item->start_time_second < best->start_time_second) best = &*item;
    return best;
  }
};

// A triple clamped into BeatTime's range (file values may be reals or out of range).
BeatTime make_beat_time(double whole, double num, double den);

}  // namespace core

extern core::GameService Game;
