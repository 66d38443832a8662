/*
 * Turns a command line into calls on registered callbacks. Registration appends options to a list;
 * read then looks each argument up by name and hands any value to that option's callback, which
 * may write straight into the caller's variable. So options must be registered before read, and
 * the variables they refer to must still exist while it runs. Options read before a bad argument
 * have already taken effect.
 */
#include "app/render_args.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/run_app.h"

namespace app {

bool parse_number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // An empty string also leaves end on the terminator, so it needs its own test. strtod accepts
  // "inf" and "nan" too, which isfinite refuses.
  return !s.empty() && *end == '\0' && std::isfinite(out);
}

bool parse_whole(const std::string& s, int lo, int hi, int& out) {
  double v = 0;
  // The range test comes before the cast, so the cast cannot overflow; out keeps its old value on
  // failure.
  if (!parse_number(s, v) || v != std::floor(v) || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

void RenderArgs::value(const char* name, std::function<bool(const std::string&)> take,
                       std::string why) {
  options_.push_back({name, true, std::move(take), std::move(why)});
}

void RenderArgs::flag(const char* name, std::function<void()> on) {
  options_.push_back({name, false,
                      [on = std::move(on)](const std::string&) {
                        on();
                        return true;
                      },
                      ""});
}

void RenderArgs::seconds(const char* name, double& out) {
  const std::string n = name;
  value(
      name,
      [&out](const std::string& v) {
        double t = 0;
        if (!parse_number(v, t) || t < 0) return false;
        out = t;
        return true;
      },
      n + " wants seconds of chart time, e.g. " + n + " 12.5");
}

void RenderArgs::out_file(std::string& out, const char* what) {
  value(
      "--out",
      [&out](const std::string& v) {
        out = v;
        return !v.empty();
      },
      std::string("--out wants ") + what);
}

void RenderArgs::size(int& width, int& height) {
  value(
      "--size",
      [&width, &height](const std::string& v) { return platform::parse_size(v, width, height); },
      "--size wants WIDTHxHEIGHT, e.g. 1280x720");
}

bool RenderArgs::read(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Option* o = nullptr;
    // The loop runs to the end, so of two options with the same name the later one wins.
    for (const Option& c : options_)
      if (c.name == a) o = &c;
    if (o) {
      if (!o->takes_value) {
        o->take("");
        continue;
      }
      // The next argument is consumed as the value even if it begins with dashes.
      if (i + 1 >= args.size() || !o->take(args[++i])) {
        fail(o->why);
        return false;
      }
    } else if (chart_dir_.empty() && a.rfind("--", 0) != 0) {
      chart_dir_ = a;
    } else {
      fail("unexpected argument '" + a + "'");
      return false;
    }
  }
  // A missing chart folder still gets here; chart_dir_ is then empty and chart_dir_is_folder
  // reports it.
  return true;
}

bool RenderArgs::chart_dir_is_folder() const {
  std::error_code ec;
  if (std::filesystem::is_directory(chart_dir_, ec)) return true;
  fail("not a chart folder: " + chart_dir_);
  return false;
}

int RenderArgs::fail(const std::string& why) const {
  std::fprintf(stderr, "orvalith %s: %s\n", command_.c_str(), why.c_str());
  return bad_options;
}

}  // namespace app
