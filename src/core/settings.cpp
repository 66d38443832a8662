/*
 * Keeps settings in memory as string-keyed variants and moves them to and from an INI-style text
 * file. A built-in table supplies the defaults, which reset() copies into `values`. Loading parses
 * the whole file first and then passes each entry through set_value, so listeners hear loaded
 * values just as they hear later changes. A load that meets unusable content raises a flag, and
 * the next save answers it by copying the old file aside before writing. set_file_path has to come
 * before load_file or save_file, since both return false on an empty path.
 */
#include "core/settings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/file_io.h"
#include "core/messages.h"

// Its constructor reads the table through options(), whose function-local static is built on first
// use, so the order in which globals are constructed does not matter.
core::OptionService Option;

namespace core {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::vector<OptionRecord>>>& OptionService::options() {
  // The last four numbers are default, maximum, minimum and step, with the maximum first:
  // note_size starts at 1, runs from 0.7 to 2 and moves by 0.05.
  static const std::vector<std::pair<std::string, std::vector<OptionRecord>>> table = {
      {"editor",
       {{"auto_save", "自动保存", "每隔一段时间自动保存文件，如设为30秒以下将关闭自动保存功能",
         "number", 120, 600, 0, 1}}},
      {"game",
       {{"hit_sound_volume", "打击音效音量", "打击音效音量", "number", 0.8, 2, 0, 0.1},
        {"note_size", "按键大小", "按键的基础尺寸", "number", 1, 2, 0.7, 0.05},
        {"view_size", "预览比例", "预览窗口/播放界面的比例", "number", 1.78, 2, 1, 0.01}}},
      {"general",
       {{"debug_info_fade_time", "Debug文本消失时间", "Debug文本消失时间", "number", 5, 10, 0.25,
         0.25}}},
  };
  return table;
}

// The pointer leads into the static table, so it stays valid and must not be freed. Unknown pairs,
// and anything in the sort "extra", give nullptr.
const OptionRecord* OptionService::find_record(const std::string& sort, const std::string& id) {
  for (const auto& [s, records] : options()) {
    if (s != sort) continue;
    for (const auto& r : records)
      if (r.id == id) return &r;
  }
  return nullptr;
}

OptionService::OptionService() { reset(); }

// next_listener_ is left alone, so a handle from before the reset cannot match a listener added
// after it.
void OptionService::reset() {
  values.clear();
  extra_data.clear();
  listeners_.clear();
  file_path_.clear();
  keep_bad_copy_ = false;
  reported_bad_.clear();
  for (const auto& [sort, records] : options())
    for (const auto& r : records) values[sort + "_" + r.id] = r.value_default;
}

OptionValue OptionService::get_value(const std::string& sort, const std::string& id,
                                     const OptionValue& def) const {
  if (auto it = values.find(sort + "_" + id); it != values.end()) return it->second;
  // The sort plays no part here: an id in extra_data is found under any sort whose joined key is
  // missing from `values`.
  if (auto it = extra_data.find(id); it != extra_data.end()) return it->second;
  return def;
}

double OptionService::get_number(const std::string& sort, const std::string& id, double def) const {
  OptionValue v = get_value(sort, id, def);
  if (const double* d = std::get_if<double>(&v)) return *d;
  const std::string& s = std::get<std::string>(v);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // A leading number is enough, so the text "12px" gives 12; text that starts with no number, or
  // reads as infinity or NaN, gives `def`.
  return (end && end != s.c_str() && std::isfinite(d)) ? d : def;
}

std::string OptionService::get_text(const std::string& sort, const std::string& id,
                                    const std::string& def) const {
  OptionValue v = get_value(sort, id, def);
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  std::ostringstream out;
  // Default stream formatting keeps six significant digits, so 0.1234567 becomes "0.123457". The
  // file goes through format_value instead, which loses nothing.
  out << std::get<double>(v);
  return out.str();
}

void OptionService::set_value(const std::string& sort, const std::string& id,
                              const OptionValue& value) {
  if (sort == "extra")
    extra_data[id] = value;
  else
    values[sort + "_" + id] = value;
  // Copy: a listener may add or remove listeners.
  auto listeners = listeners_;
  // The value is already stored, so a listener that reads it back gets the new one. Calls run in
  // handle order, and a listener removed during the loop still gets this call from the copy.
  for (auto& [handle, fn] : listeners) fn(sort, id, value);
}

int OptionService::add_listener(Listener listener) {
  int h = next_listener_++;
  listeners_[h] = std::move(listener);
  return h;
}

void OptionService::remove_listener(int handle) { listeners_.erase(handle); }

namespace {

std::string format_value(const OptionValue& v) {
  if (const double* d = std::get_if<double>(&v)) {
    // parse_value refuses infinity and NaN, so writing them out would make a bad line at the next
    // load.
    if (!std::isfinite(*d)) return "0";
    // Shortest text that reads back the same: 0.8, not 0.80000000000000004.
    char buf[64];
    // to_chars adds no terminating zero; the length has to come from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, *d);
    return std::string(buf, r.ptr);
  }
  const std::string& s = std::get<std::string>(v);
  std::string out = "\"";
  for (char c : s) {
    // Escaping keeps a text on one line of the file: a"b is written as "a\"b", and a line break as
    // \n.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// One value of the file: a quoted text, or a number. Anything else makes the file unreadable.
bool parse_value(const std::string& raw, OptionValue& out) {
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    std::string s;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
      char c = raw[i];
      // A backslash needs a partner before the closing quote; with none left it stays as an
      // ordinary character.
      if (c == '\\' && i + 2 < raw.size()) {
        char n = raw[++i];
        s += n == 'n' ? '\n' : n;
      } else {
        s += c;
      }
    }
    out = s;
    return true;
  }
  if (raw == "true" || raw == "false") {
    out = raw == "true" ? 1.0 : 0.0;
    return true;
  }
  char* end = nullptr;
  double d = std::strtod(raw.c_str(), &end);
  // The whole text must be a number, so "12px" fails here. Empty text needs its own test because
  // strtod then leaves `end` on the terminating zero.
  if (raw.empty() || !end || *end != '\0' || !std::isfinite(d)) return false;
  out = d;
  return true;
}

}  // namespace

bool OptionService::save_file() const {
  if (file_path_.empty()) return false;
  std::error_code ec;
  fs::path file(file_path_);
  // A fresh desktop has no settings folder yet, nor does a --config-dir given by hand.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // The file we read had lines we could not use: keep the user's text before writing over it.
  if (keep_bad_copy_) {
    fs::copy_file(file, file_path_ + ".bad", fs::copy_options::overwrite_existing, ec);
    // A failed copy stops the save only while the old file still exists; if it is gone, there is
    // no text to lose.
    if (ec && fs::exists(file, ec)) return false;
    keep_bad_copy_ = false;
  }
  // The table sets the order of the file, and an entry of `values` whose key is not in the table
  // is not written.
  std::string text;
  for (const auto& [sort, records] : options()) {
    text += "[" + sort + "]\n";
    for (const auto& r : records) {
      auto it = values.find(sort + "_" + r.id);
      text += r.id + "=" + format_value(it != values.end() ? it->second : r.value_default) + "\n";
    }
    text += "\n";
  }
  text += "[extra]\n";
  for (const auto& [id, v] : extra_data) text += id + "=" + format_value(v) + "\n";
  return write_file_atomic(file_path_, text);
}

bool OptionService::load_file() {
  if (file_path_.empty()) return false;
  std::string why;
  auto data = read_file(file_path_, &why);
  if (!data) {
    // Present but unreadable: saving must not replace what we could not even look at.
    std::error_code ec;
    if (fs::exists(file_path_, ec)) keep_bad_copy_ = true;
    return false;
  }
  struct Entry {
    std::string sort, id;
    OptionValue value;
  };
  std::vector<Entry> entries;
  std::vector<int> bad_lines;
  std::string section;
  bool section_ok = false;
  std::istringstream in(*data);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line = trim(line.substr(3));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // "[ editor ]" names the section editor, while "[]" is bad. After a bad header, each entry
      // line up to the next good one counts as bad too.
      section_ok = line.back() == ']' && !trim(line.substr(1, line.size() - 2)).empty();
      section = section_ok ? trim(line.substr(1, line.size() - 2)) : "";
      if (!section_ok) bad_lines.push_back(number);
      continue;
    }
    size_t eq = line.find('=');
    Entry e{section, eq == std::string::npos ? "" : trim(line.substr(0, eq)), {}};
    // Without '=', the id is empty and the test ends before substr(eq + 1), which would otherwise
    // wrap round and take the whole line. Only the first '=' splits, so a value may contain more.
    if (!section_ok || e.id.empty() || !parse_value(trim(line.substr(eq + 1)), e.value)) {
      bad_lines.push_back(number);
      continue;
    }
    entries.push_back(std::move(e));
  }
  // Applied in file order, so the later of two lines for one id wins.
  for (auto& e : entries) set_value(e.sort, e.id, e.value);
  if (bad_lines.empty()) return true;
  keep_bad_copy_ = true;
  // One message per file, however often it is loaded.
  if (reported_bad_ != file_path_ + "\n" + *data) {
    // Path and full text form the key together, so a file that was edited but is still bad gets
    // reported again.
    reported_bad_ = file_path_ + "\n" + *data;
    std::string list;
    for (size_t i = 0; i < bad_lines.size() && i < 10; ++i)
      list += (i ? "、" : "") + std::to_string(bad_lines[i]);
    if (bad_lines.size() > 10) list += "等" + std::to_string(bad_lines.size()) + "行";
    DebugLayer.add_text("设置文件" + file_path_ + "第" + list +
                            "行无法读取，已忽略；保存设置前原文件会留作options.cfg.bad",
                        "warn");
  }
  return false;
}

}  // namespace core
