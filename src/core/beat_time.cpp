/*
 * Converts between beats and seconds along a tempo list and calculates with beat fractions. The
 * conversions walk the list entry by entry, so it must be sorted by time, and they fall back on
 * the shared Game.bpm_list when no list is given. Fraction operations turn the triple into one
 * improper fraction in 128-bit integers, calculate there, reduce, and return nothing if the result
 * no longer fits 32 bits. Reading a triple of reals clamps instead of refusing.
 */
#include "core/beat_time.h"

#include <cmath>
#include <cstdlib>

core::GameService Game;

namespace core {

namespace {

std::int32_t clamp32(long long v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

BeatTime make(long long w, long long n, long long d) {
  return {clamp32(w), clamp32(n), clamp32(d)};
}

// Improper numerator over a positive denominator.
void improper(const BeatTime& t, long long& n, long long& d) {
  // [1, 1, 2] becomes 3/2. With a denominator of 0 or less the numerator is ignored, so [3, 1, 0]
  // becomes 3/1.
  if (t.den > 0) {
    d = t.den;
    n = static_cast<long long>(t.whole) * d + t.num;
  } else {
    d = 1;
    n = t.whole;
  }
}

}  // namespace

BeatTime make_beat_time(double whole, double num, double den) {
  // Converting a double outside the integer's range is undefined behaviour, so NaN and infinity
  // become 0 and the rest is limited before the cast.
  auto cut = [](double v) -> std::int32_t {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v > std::numeric_limits<std::int32_t>::max())
      return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
      return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
  };
  return {cut(whole), cut(num), cut(den)};
}

// Adds up the full stretches between tempo changes, then the part of the last one. With 120 from
// beat 0 and 60 from beat 4, beat 6 at factor 1 is 4 * 60 / 120 + 2 * 60 / 60 = 4 seconds. Second
// 0 is the first entry's time.
double Tools::beat_to_second(double b, double f, const BpmList& list) {
  if (list.empty()) return b * 60.0 / (120.0 * f);
  double seconds = 0.0;
  const BpmPair* last = &list[0];
  for (std::size_t i = 1; i < list.size(); ++i) {
    double lb = last->time.beats();
    double cb = list[i].time.beats();
    if (b < lb) return seconds;
    if (b >= cb) {
      seconds += (cb - lb) * 60.0 / (last->bpm * f);
      last = &list[i];
    } else {
      return seconds + (b - lb) * 60.0 / (last->bpm * f);
    }
  }
  return seconds + (b - last->time.beats()) * 60.0 / (last->bpm * f);
}

double Tools::array_beat_to_second(const BeatTime& t, double f, const BpmList* list) {
  return beat_to_second(t.beats(), f, list ? *list : Game.bpm_list);
}

// Finds the last entry that starts no later than s and goes on from there at its tempo. With 120
// from beat 0 and 60 from beat 4, the entries start at 0 and 2 seconds, so second 4 gives 4 + 2 /
// 1 = beat 6.
double Tools::second_to_beat(double s, const BpmList* list_in) {
  const BpmList& list = list_in ? *list_in : Game.bpm_list;
  if (list.empty()) return s / (60.0 / 120.0);
  const BpmPair* last = &list[0];
  double last_sec = beat_to_second(last->time.beats(), 1.0, list);
  for (std::size_t i = 0; i < list.size(); ++i) {
    double sec = beat_to_second(list[i].time.beats(), 1.0, list);
    if (sec > s) break;
    last = &list[i];
    last_sec = sec;
  }
  return last->time.beats() + (s - last_sec) / (60.0 / last->bpm);
}

std::string Tools::array_beat_to_string(const BeatTime& t) {
  return std::to_string(t.whole) + " " + std::to_string(t.num) + " " + std::to_string(t.den);
}

// Reads leniently: characters other than digits are skipped and anything from a "." on is cut off.
// Two blanks in a row enclose an empty piece that counts as 0, so "1  2" gives 1, 0, 2.
std::vector<long long> Tools::string_time_to_array(std::string_view text) {
  std::vector<long long> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t blank = text.find(' ', pos);
    std::string_view piece =
        text.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    long long v = 0;
    bool digits = false, negative = false;
    for (char c : piece) {
      if (c == '.') break;
      if (c == '-' && !digits) {
        negative = true;
      } else if (c >= '0' && c <= '9') {
        digits = true;
        // Stops taking digits from 10^17 on, which keeps v below 10^18 and clear of overflow. Such
        // a value is still far outside 32 bits, so string_to_beat_time refuses it.
        if (v < 100000000000000000LL) v = v * 10 + (c - '0');
      }
    }
    out.push_back(digits && negative ? -v : v);
    if (blank == std::string_view::npos) break;
    pos = blank + 1;
  }
  return out;
}

// `out` is written only on success. The range test comes before make(), whose clamping would
// otherwise quietly turn a value that is too large into another time.
bool Tools::string_to_beat_time(std::string_view text, BeatTime& out) {
  auto parts = string_time_to_array(text);
  if (parts.size() != 3) return false;
  for (long long p : parts)
    if (p > std::numeric_limits<std::int32_t>::max() ||
        p < std::numeric_limits<std::int32_t>::min())
      return false;
  out = make(parts[0], parts[1], parts[2]);
  return true;
}

long long Tools::gcd(long long a, long long b) {
  a = std::llabs(a);
  b = std::llabs(b);
  while (b != 0) {
    long long r = a % b;
    a = b;
    b = r;
  }
  return a;
}

long long Tools::lcm(long long a, long long b) {
  if (a == 0 || b == 0) return 0;
  // Divides before multiplying to keep the intermediate value small.
  return a / gcd(a, b) * b;
}

long long Tools::floor_div(long long a, long long b) { return b == 0 ? 0 : a / b; }

// The remainder takes the sign of `a`, so -7 and 3 give -1; a divisor of 0 gives 0.
long long Tools::modulo(long long a, long long b) { return b == 0 ? 0 : a % b; }

namespace {

using Wide = __int128;

Wide wide_abs(Wide v) { return v < 0 ? -v : v; }

Wide wide_gcd(Wide a, Wide b) {
  a = wide_abs(a);
  b = wide_abs(b);
  while (b != 0) {
    Wide r = a % b;
    a = b;
    b = r;
  }
  return a;
}

bool fits32(Wide v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Whole part, numerator and denominator as they stand, or nothing when one does not fit.
std::optional<BeatTime> checked(Wide w, Wide n, Wide d) {
  if (!fits32(w) || !fits32(n) || !fits32(d)) return std::nullopt;
  return BeatTime(static_cast<std::int32_t>(w), static_cast<std::int32_t>(n),
                  static_cast<std::int32_t>(d));
}

// Improper numerator over a positive denominator, wide.
void improper_wide(const BeatTime& t, Wide& n, Wide& d) {
  long long n64, d64;
  improper(t, n64, d64);
  n = n64;
  d = d64;
}

// N / D with D > 0: whole part rounded down, remainder reduced, as multiply and divide give them.
std::optional<BeatTime> floor_form(Wide n, Wide d) {
  if (n == 0) return BeatTime(0, 0, 1);
  Wide q = n / d;
  Wide r = n - q * d;
  // Division cuts toward zero, so a negative remainder is moved up by one whole: -3/2 gives q =
  // -1, r = -1, then -2 and 1, which is [-2, 1, 2].
  if (r < 0) {
    q -= 1;
    r += d;
  }
  if (r == 0) return checked(q, 0, 1);
  Wide g = wide_gcd(r, d);
  return checked(q, r / g, d / g);
}

}  // namespace

std::optional<BeatTime> Tools::fraction_add_sub(const BeatTime& a, const BeatTime& b,
                                                bool is_addition) {
  // Every intermediate fits 128 bits: numerators below 2^63, the common denominator below 2^62.
  Wide na, da, nb, db;
  improper_wide(a, na, da);
  improper_wide(b, nb, db);
  // The least common denominator, divided first to stay small. For 1/2 + 1/3 it is 2 / 1 * 3 = 6,
  // and the numerator below becomes 1 * 3 + 1 * 2 = 5.
  Wide d = da / wide_gcd(da, db) * db;
  Wide n = na * (d / da) + (is_addition ? 1 : -1) * nb * (d / db);
  Wide g = wide_gcd(n, d);
  if (g != 0) {
    n /= g;
    d /= g;
  }
  // Whole part and remainder both carry the sign of the result.
  Wide s = n < 0 ? -1 : 1;
  // Splitting the absolute value gives -3/2 as [-1, -1, 2], where multiply_fraction_array gives
  // [-2, 1, 2]. Both are the same time, but operator== compares the fields and finds them
  // different.
  n = wide_abs(n);
  Wide whole = n / d * s;
  Wide rem = n % d * s;
  if (rem == 0) return checked(whole, 0, 1);
  return checked(whole, rem, d);
}

std::optional<BeatTime> Tools::multiply_fraction_array(const BeatTime& t, long long factor) {
  Wide n, d;
  improper_wide(t, n, d);
  // The numerator stays below 2^63 and the factor within 64 bits, so the product fits 128 bits.
  return floor_form(n * factor, d);
}

std::optional<BeatTime> Tools::divide_fraction_array(const BeatTime& t, long long divisor) {
  if (divisor == 0) return t;
  Wide n, d;
  improper_wide(t, n, d);
  d *= divisor;
  // Keep the denominator positive: a negative one would read as "no fraction".
  if (d < 0) {
    n = -n;
    d = -d;
  }
  if (n == 0) return BeatTime(0, 0, 1);
  // Cut toward zero, the remainder with the sign of N.
  Wide q = n / d;
  Wide r = n % d;
  if (r == 0) return checked(q, 0, 1);
  // wide_gcd works on absolute values, so r keeps its sign: [1, 1, 2] divided by -1 is -3/2 and
  // comes out as [-1, -1, 2].
  Wide g = wide_gcd(r, d);
  return checked(q, r / g, d / g);
}

}  // namespace core
