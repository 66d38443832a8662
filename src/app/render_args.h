#pragma once
// The option reader of the render commands (render, render-audio, render-video): a chart folder
// and named options, each a flag or taking one value. A missing or bad value is one line on
// stderr, "orvalith COMMAND: why", and exit code 2.
#include <functional>
#include <string>
#include <vector>

namespace app {

bool parse_number(const std::string& s, double& out);              // finite, nothing left over
bool parse_whole(const std::string& s, int lo, int hi, int& out);  // a whole number in [lo, hi]

class RenderArgs {
 public:
  explicit RenderArgs(std::string command) : command_(std::move(command)) {}

  // An option taking a value: `take` returns false for a value it refuses, and `why` is said.
  void value(const char* name, std::function<bool(const std::string&)> take, std::string why);
  void flag(const char* name, std::function<void()> on);
  // --from / --to style: seconds of chart time, not below zero.
  void seconds(const char* name, double& out);
  // --out: any path that is not empty.
  void out_file(std::string& out, const char* what);
  // --size WIDTHxHEIGHT.
  void size(int& width, int& height);

  // Reads every argument; the one word that is not an option is the chart folder. False (and the
  // reason said) on anything else.
  bool read(const std::vector<std::string>& args);
  const std::string& chart_dir() const { return chart_dir_; }
  // "not a chart folder" unless chart_dir() is a folder.
  bool chart_dir_is_folder() const;

  // Says why and returns the exit code for bad options.
  static constexpr int bad_options = 2;
  int fail(const std::string& why) const;

 private:
  struct Option {
    std::string name;
    bool takes_value;
    std::function<bool(const std::string&)> take;
    std::string why;
  };
  std::string command_;
  std::vector<Option> options_;
  std::string chart_dir_;
};

}  // namespace app
