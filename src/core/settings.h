#pragma once
// The settings store (`Option`): five number settings in sorts editor/game/general, free values in
// the sort "extra", change listeners, and the INI-style file options.cfg.
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace core {

// A setting value: numbers for the table's settings, text for extra values such as current_skin.
using OptionValue = std::variant<double, std::string>;

struct OptionRecord {
  std::string id;
  std::string name;
  std::string description;
  std::string value_type;  // only "number" occurs
  double value_default;
  double value_max;
  double value_min;
  double value_step;
};

class OptionService {
 public:
  using Listener =
      std::function<void(const std::string& sort, const std::string& id, const OptionValue& value)>;

  OptionService();
  void reset();  // back to the table's defaults, empty extra data, no listeners, no file path

  // Sorts in table order: "editor", "game", "general".
  static const std::vector<std::pair<std::string, std::vector<OptionRecord>>>& options();
  static const OptionRecord* find_record(const std::string& sort, const std::string& id);

  // A value of `values` when sort_id is known there, else extra_data[id], else `def`.
  OptionValue get_value(const std::string& sort, const std::string& id,
                        const OptionValue& def = OptionValue{}) const;
  double get_number(const std::string& sort, const std::string& id, double def = 0.0) const;
  std::string get_text(const std::string& sort, const std::string& id,
                       const std::string& def = "") const;
  // Stores and always notifies, changed or not.
  void set_value(const std::string& sort, const std::string& id, const OptionValue& value);

  // Returns a handle for remove_listener.
  int add_listener(Listener listener);
  void remove_listener(int handle);

  // The file; empty path means "options.cfg" is not configured (nothing is read or written).
  void set_file_path(const std::string& path) {
    file_path_ = path;
    keep_bad_copy_ = false;
  }
  const std::string& file_path() const { return file_path_; }
  // Atomic write, making the folder when missing; returns false (and leaves the old file) on
  // failure. When the last load met lines it could not use, the old file is first kept as
  // options.cfg.bad.
  bool save_file() const;
  // Applies every line that parses and reports the others once (DebugLayer, "warn"). False when
  // the file is missing, unreadable or had a bad line.
  bool load_file();

  std::map<std::string, OptionValue> values;      // key: sort + "_" + id
  std::map<std::string, OptionValue> extra_data;  // key: id

 private:
  std::string file_path_;
  mutable bool keep_bad_copy_ = false;
  std::string reported_bad_;
  std::map<int, Listener> listeners_;
  int next_listener_ = 1;
};

}  // namespace core

extern core::OptionService Option;
