/*
 * Turns a progress value into an eased one, either through a table of 31 plain functions or
 * through a formula that muParser evaluates. ease_list and ease_functions are tied by position: a
 * name found at position n is played by entry n - 1, so the two must stay in the same order.
 * Legacy numbers are translated by way of the name, which is why every legacy name must be spelled
 * as in ease_list. CustomFunction keeps its parser and the variable the formula reads behind one
 * pointer; set_text builds both, and eval writes the variable before it runs the parser.
 */
#include "core/easing.h"

#include <muParser.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace core {

const std::array<std::string_view, 31> ease_list = {
    "easeLinear",     "easeInSine",     "easeOutSine",      "easeInOutSine", "easeInQuad",
    "easeOutQuad",    "easeInOutQuad",  "easeInCubic",      "easeOutCubic",  "easeInOutCubic",
    "easeInQuart",    "easeOutQuart",   "easeInOutQuart",   "easeInQuint",   "easeOutQuint",
    "easeInOutQuint", "easeInExpo",     "easeOutExpo",      "easeInOutExpo", "easeInCirc",
    "easeOutCirc",    "easeInOutCirc",  "easeInBack",       "easeOutBack",   "easeInOutBack",
    "easeInElastic",  "easeOutElastic", "easeInOutElastic", "easeInBounce",  "easeOutBounce",
    "easeInOutBounce"};

// Out comes before In here, so the two numberings differ almost from the start: legacy 2 is
// easeOutSine, which is ease number 3. easeInOutQuint and easeInOutExpo have no entry.
const std::array<std::string_view, 29> old_ease_list = {
    "easeLinear",    "easeOutSine",    "easeInSine",      "easeOutQuad",     "easeInQuad",
    "easeInOutSine", "easeInOutQuad",  "easeOutCubic",    "easeInCubic",     "easeOutQuart",
    "easeInQuart",   "easeInOutCubic", "easeInOutQuart",  "easeOutQuint",    "easeInQuint",
    "easeOutExpo",   "easeInExpo",     "easeOutCirc",     "easeInCirc",      "easeOutBack",
    "easeInBack",    "easeInOutCirc",  "easeInOutBack",   "easeOutElastic",  "easeInElastic",
    "easeOutBounce", "easeInBounce",   "easeInOutBounce", "easeInOutElastic"};

// These words and the directions below are joined into names by compose_ease, so their capitals
// must match those in ease_list.
const std::array<std::string_view, 11> ease_kinds = {"Linear", "Sine",    "Quad",  "Cubic",
                                                     "Quart",  "Quint",   "Expo",  "Circ",
                                                     "Back",   "Elastic", "Bounce"};
const std::array<std::string_view, 3> ease_directions = {"In", "Out", "InOut"};

namespace {

constexpr double pi = std::numbers::pi;
constexpr double c1 = 1.70158;
constexpr double c2 = c1 * 1.525;
constexpr double c3 = c1 + 1;
constexpr double c4 = 2 * pi / 3;
constexpr double c5 = 2 * pi / 4.5;
// bn is bd squared (2.75 * 2.75 = 7.5625), which makes the first arc of bounce reach exactly 1 at
// x = 1 / bd.
constexpr double bn = 7.5625;
constexpr double bd = 2.75;

constexpr double sq(double v) { return v * v; }
constexpr double cube(double v) { return v * v * v; }
constexpr double p4(double v) { return sq(v) * sq(v); }
constexpr double p5(double v) { return p4(v) * v; }

// Four parabolas in a row. Each later arc moves x to its own centre and adds the height of its
// lowest point. For x = 0.5 the second arc applies: x becomes about -0.04545, and 7.5625 * x * x +
// 0.75 gives 0.765625.
double bounce(double x) {
  if (x < 1 / bd) return bn * x * x;
  if (x < 2 / bd) {
    x -= 1.5 / bd;
    return bn * x * x + 0.75;
  }
  if (x < 2.5 / bd) {
    x -= 2.25 / bd;
    return bn * x * x + 0.9375;
  }
  x -= 2.625 / bd;
  return bn * x * x + 0.984375;
}

double linear(double x) { return x; }
double sineIn(double x) { return 1 - std::cos(x * pi / 2); }
double sineOut(double x) { return std::sin(x * pi / 2); }
double easeInOutSine(double x) { return -(std::cos(pi * x) - 1) / 2; }
double easeInQuad(double x) { return x * x; }
double easeOutQuad(double x) { return 1 - (1 - x) * (1 - x); }
// In the InOut functions both halves must meet at x = 0.5. Here the second half gives 1 - 1 / 2 =
// 0.5 there, the same as 2 * 0.25 from the first.
double easeInOutQuad(double x) { return x < 0.5 ? 2 * x * x : 1 - sq(-2 * x + 2) / 2; }
double easeInCubic(double x) { return x * x * x; }
double easeOutCubic(double x) { return 1 - cube(1 - x); }
double easeInOutCubic(double x) { return x < 0.5 ? 4 * x * x * x : 1 - cube(-2 * x + 2) / 2; }
double easeInQuart(double x) { return x * x * x * x; }
double easeOutQuart(double x) { return 1 - p4(1 - x); }
double easeInOutQuart(double x) { return x < 0.5 ? 8 * x * x * x * x : 1 - p4(-2 * x + 2) / 2; }
double easeInQuint(double x) { return x * x * x * x * x; }
double easeOutQuint(double x) { return 1 - p5(1 - x); }
double easeInOutQuint(double x) {
  return x < 0.5 ? 16 * x * x * x * x * x : 1 - p5(-2 * x + 2) / 2;
}
// The exact test is needed because the power never reaches zero: at x = 0 it would give 2^-10,
// about 0.001, and the ease would start with a small jump. easeOutExpo has the same gap at x = 1.
double easeInExpo(double x) { return x == 0 ? 0 : std::exp2(10 * x - 10); }
double easeOutExpo(double x) { return x == 1 ? 1 : 1 - std::exp2(-10 * x); }
double easeInOutExpo(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return x < 0.5 ? std::exp2(20 * x - 10) / 2 : (2 - std::exp2(-20 * x + 10)) / 2;
}
// The root is real only for x from -1 to 1; beyond that the result is NaN, as nothing here clamps
// x.
double easeInCirc(double x) { return 1 - std::sqrt(1 - x * x); }
double easeOutCirc(double x) { return std::sqrt(1 - (x - 1) * (x - 1)); }
double easeInOutCirc(double x) {
  return x < 0.5 ? (1 - std::sqrt(1 - sq(2 * x))) / 2 : (std::sqrt(1 - sq(-2 * x + 2)) + 1) / 2;
}
// Leaves the 0..1 range on purpose of its shape: at x = 0.5 the value is about -0.088, so users of
// the result must accept values outside the range.
double easeInBack(double x) { return c3 * x * x * x - c1 * x * x; }
double easeOutBack(double x) { return 1 + c3 * cube(x - 1) + c1 * sq(x - 1); }
double easeInOutBack(double x) {
  return x < 0.5 ? (sq(2 * x) * ((c2 + 1) * 2 * x - c2)) / 2
                 : (sq(2 * x - 2) * ((c2 + 1) * (x * 2 - 2) + c2) + 2) / 2;
}
// The sine is not zero at the start: without the first test x = 0 would give about -0.0005.
double easeInElastic(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return -std::exp2(10 * x - 10) * std::sin((x * 10 - 10.75) * c4);
}
double easeOutElastic(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return std::exp2(-10 * x) * std::sin((x * 10 - 0.75) * c4) + 1;
}
double easeInOutElastic(double x) {
  if (x == 0) return 0;
  if (x == 1) return 1;
  return x < 0.5 ? -(std::exp2(20 * x - 10) * std::sin((20 * x - 11.125) * c5)) / 2
                 : (std::exp2(-20 * x + 10) * std::sin((20 * x - 11.125) * c5)) / 2 + 1;
}
// The In form is the Out form turned round in both axes, and InOut squeezes one of each into half
// the range.
double easeInBounce(double x) { return 1 - bounce(1 - x); }
double easeOutBounce(double x) { return bounce(x); }
double easeInOutBounce(double x) {
  return x < 0.5 ? (1 - bounce(1 - 2 * x)) / 2 : (1 + bounce(2 * x - 1)) / 2;
}

// Positions count from 1 so that 0 is free to mean that the name is absent.
template <std::size_t N>
int position_in(const std::array<std::string_view, N>& list, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (list[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

const std::array<EaseFunction, 31> ease_functions = {
    linear,         sineIn,        sineOut,        easeInOutSine,    easeInQuad,   easeOutQuad,
    easeInOutQuad,  easeInCubic,   easeOutCubic,   easeInOutCubic,   easeInQuart,  easeOutQuart,
    easeInOutQuart, easeInQuint,   easeOutQuint,   easeInOutQuint,   easeInExpo,   easeOutExpo,
    easeInOutExpo,  easeInCirc,    easeOutCirc,    easeInOutCirc,    easeInBack,   easeOutBack,
    easeInOutBack,  easeInElastic, easeOutElastic, easeInOutElastic, easeInBounce, easeOutBounce,
    easeInOutBounce};

// The result is a valid index for any input, so get_ease needs no check of its own. Examples: 1
// gives 0, 0 gives 30, -1 gives 29, -30 gives 0, and both 32 and -31 fall back to 0.
int ease_index(int num) {
  if (num >= 1 && num <= 31) return num - 1;
  if (num <= 0 && num >= -30) return 30 + num;
  return 0;
}

double get_ease(int num, double x) { return ease_functions[ease_index(num)](x); }

int ease_number(std::string_view name) { return position_in(ease_list, name); }

int legacy_to_ease(int legacy) {
  if (legacy < 1 || legacy > 29) return 0;
  return ease_number(old_ease_list[legacy - 1]);
}

// The reverse of legacy_to_ease only for names in both lists: ease 2 (easeInSine) gives legacy 3
// and comes back as 2, but ease 16 (easeInOutQuint) gives 1 and comes back as linear.
int ease_to_legacy(int ease) {
  if (ease < 1 || ease > 31) return 1;
  int legacy = position_in(old_ease_list, ease_list[ease - 1]);
  return legacy < 1 ? 1 : legacy;
}

std::string capitalize_first_letter(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

// "easeInOutSine" loses its first four characters, matches "InOut", and its last capital starts
// "Sine". InOut has to be tested first, since such a name also contains "In". "easeLinear" holds
// only a lower-case "in", so it reaches the last branch and gets "In".
EaseParts split_ease_part(std::string_view name) {
  std::string_view rest = name.size() > 4 ? name.substr(4) : std::string_view{};
  EaseParts parts;
  if (rest.find("InOut") != std::string_view::npos)
    parts.direction = "InOut";
  else if (rest.find("In") != std::string_view::npos)
    parts.direction = "In";
  else if (rest.find("Out") != std::string_view::npos)
    parts.direction = "Out";
  else
    parts.direction = "In";
  // The last word starts at the last upper-case letter.
  std::size_t start = 0;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (rest[i] >= 'A' && rest[i] <= 'Z') start = i;
  std::string word(rest.substr(start));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  parts.kind = capitalize_first_letter(word);
  return parts;
}

// "Linear" with "In" makes "easeInLinear", which is in no list; the fallback to 1 is what turns it
// back into easeLinear.
int compose_ease(std::string_view kind, std::string_view direction) {
  std::string name = "ease";
  name += direction;
  name += kind;
  int n = ease_number(name);
  return n == 0 ? 1 : n;
}

// The parser is given the address of x, so the two must stay together at a fixed place. Evaluation
// writes x, so one object must not be evaluated on two threads at once.
struct CustomFunction::Impl {
  mu::Parser parser;
  mutable double x = 0.0;
};

CustomFunction::CustomFunction() { set_text("x"); }
CustomFunction::CustomFunction(std::string text) { set_text(std::move(text)); }
CustomFunction::~CustomFunction() = default;
// Copies parse the text again: a copied parser would still read the x of the object it came from.
CustomFunction::CustomFunction(const CustomFunction& other) { set_text(other.text_); }
CustomFunction& CustomFunction::operator=(const CustomFunction& other) {
  if (this != &other) set_text(other.text_);
  return *this;
}
// A move hands over the pointer, so the parser and its x keep their addresses. The source is left
// without an Impl, which eval checks for.
CustomFunction::CustomFunction(CustomFunction&&) noexcept = default;
CustomFunction& CustomFunction::operator=(CustomFunction&&) noexcept = default;

void CustomFunction::set_text(std::string text) {
  // Charts are read on several threads, and muParser promises nothing about making parsers
  // at once; formulas are few, so one at a time.
  static std::mutex making;
  std::lock_guard lock(making);
  text_ = std::move(text);
  error_.clear();
  impl_ = std::make_unique<Impl>();
  try {
    impl_->parser.DefineVar("x", &impl_->x);
    impl_->parser.SetExpr(text_);
    // Parsing is lazy in muParser; one evaluation surfaces syntax errors now.
    impl_->x = 0.5;
    impl_->parser.Eval();
  } catch (const mu::Parser::exception_type& e) {
    error_ = e.GetMsg();
    // ok() only tests whether error_ is empty, so a failure without a message still needs some
    // text.
    if (error_.empty()) error_ = "parse error";
  } catch (...) {
    error_ = "parse error";
  }
}

// Every failure falls through to the last return, so an event with a bad formula moves linearly. A
// formula such as 1/x has no finite value at p = 0 and gives 0 there.
double CustomFunction::eval(double p, std::string* error) const {
  if (!error_.empty() || !impl_) {
    if (error) *error = error_.empty() ? "parse error" : error_;
    return p;
  }
  try {
    impl_->x = p;
    double v = impl_->parser.Eval();
    if (std::isfinite(v)) return v;
    if (error) *error = "计算结果不是有限数值";
  } catch (const mu::Parser::exception_type& e) {
    if (error) *error = e.GetMsg().empty() ? "evaluation error" : e.GetMsg();
  } catch (...) {
    if (error) *error = "evaluation error";
  }
  return p;
}

// The trial run in set_text does not look at the value it gets, so a formula can pass here and
// still fall back to plain progress at some points.
std::string check_formula(std::string_view text) {
  CustomFunction f{std::string(text)};
  return f.error();
}

}  // namespace core
