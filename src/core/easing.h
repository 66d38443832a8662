#pragma once
// The 31 eases, the legacy numbering, name splitting for the pickers and custom formulas.
// Pure computation: no state besides the parsed formula of a custom function.
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace core {

// Ease number n (1..31) is ease_list[n - 1].
extern const std::array<std::string_view, 31> ease_list;
// Legacy ease number n (1..29, used by legacy records and RPE) is old_ease_list[n - 1].
extern const std::array<std::string_view, 29> old_ease_list;
// Kinds and directions as the pickers offer them, in order.
extern const std::array<std::string_view, 11> ease_kinds;
extern const std::array<std::string_view, 3> ease_directions;

using EaseFunction = double (*)(double);
// Entry i is ease number i + 1; none of them clamps.
extern const std::array<EaseFunction, 31> ease_functions;

// Value of ease number `num` at x. Numbers -30..0 count from the end of the list (0 is
// easeInOutBounce), which is how files carrying ease 0 have always played; any other number
// outside 1..31 plays linear.
double get_ease(int num, double x);
// The entry of ease_functions get_ease uses for `num` (linear for numbers it plays linear).
int ease_index(int num);

// Legacy number to ease number; 0 outside 1..29.
int legacy_to_ease(int legacy);
// Ease number to legacy number; at least 1 (eases without a legacy number become linear).
int ease_to_legacy(int ease);

// 1-based position of a name in ease_list, 0 when absent.
int ease_number(std::string_view name);

struct EaseParts {
  std::string kind;       // "Sine"
  std::string direction;  // "In", "Out" or "InOut"
};
EaseParts split_ease_part(std::string_view name);
// "ease" + direction + kind looked up; a name that does not exist gives 1.
int compose_ease(std::string_view kind, std::string_view direction);

std::string capitalize_first_letter(std::string_view text);

// A custom easing formula in `x`. Parsed on assignment; evaluation that fails or gives a
// non-finite number yields the plain progress.
class CustomFunction {
 public:
  CustomFunction();
  explicit CustomFunction(std::string text);
  ~CustomFunction();
  CustomFunction(const CustomFunction& other);
  CustomFunction& operator=(const CustomFunction& other);
  CustomFunction(CustomFunction&&) noexcept;
  CustomFunction& operator=(CustomFunction&&) noexcept;

  void set_text(std::string text);
  const std::string& text() const { return text_; }
  bool ok() const { return error_.empty(); }
  // The evaluator's error text; empty when the formula parsed.
  const std::string& error() const { return error_; }
  // Eased value at progress p, or p itself when there is no usable result.
  double eval(double p) const { return eval(p, nullptr); }
  // The same; when there is no usable result and `error` is given, it receives why (the parse
  // error, the evaluator's error, or that the result is not a finite number).
  double eval(double p, std::string* error) const;

 private:
  struct Impl;
  std::string text_ = "x";
  std::string error_;
  std::unique_ptr<Impl> impl_;
};

// Checks a formula without keeping it: empty string when it parses, else the error text.
std::string check_formula(std::string_view text);

}  // namespace core
