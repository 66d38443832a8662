#pragma once
// Translation between our chart folder files and RPE charts, on parsed JSON. Touches no files.
// RPE files in the wild are messy (absent keys, nulls in layer lists, odd number forms), so every
// reader here is tolerant: a missing or mistyped key takes the template value and the conversion
// report says so. Nothing throws.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

using Json = nlohmann::json;

// What a conversion could not carry over or changed, one text per line of the report. Repeated
// findings inside one scope (a judge line, the chart) are folded into one line with a count.
class ConversionReport {
 public:
  void add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }
  std::string text() const;  // lines joined by "\n"

 private:
  std::vector<std::string> lines_;
};

// info.txt as read: key -> value; a later line with the same key replaces an earlier one.
using InfoMap = std::map<std::string, std::string>;
// The information map we write, in info.txt order.
using InfoList = std::vector<std::pair<std::string, std::string>>;

class ChartConverter {
 public:
  static constexpr double nvo_width = 1920, nvo_height = 1080;
  static constexpr double rpe_width = 1350, rpe_height = 900;
  static constexpr int rpe_version = 140;
  static constexpr const char* nvo_version = "0.9";

  // JSON text to a document; tolerates a byte-order mark and CRLF. nullopt with *error on failure.
  static std::optional<Json> parse(std::string_view text, std::string* error);
  // A big chart cut into its top-level keys, parsed (judgeLineList left an empty list), and the
  // text of each judge line, unparsed. `readable` bytes from text.data() may be read: at least 64
  // past the end. False when the text must go through parse() whole: not a map at the top, a key
  // twice, judgeLineList not a list, or anything the fast reader refuses.
  static bool split_chart(std::string_view text, std::size_t readable, Json& head,
                          std::vector<std::string_view>& lines);
  // Our file form: one tab per level, sorted keys, UTF-8 (bad sequences replaced).
  static std::string dump(const Json& doc);

  // Empty when doc looks like an RPE chart, else why not (in the user's words).
  static std::string rpe_chart_problem(const Json& doc);

  // RPE -> ours.
  static Json chart_rpe_to_nvo(const Json& data, ConversionReport* report = nullptr);
  // The same one judge line at a time, for charts too big to hold whole twice over: `head` is the
  // chart without its lines. Fed every line in order and then finished, it gives the lines,
  // tempo list and report that chart_rpe_to_nvo gives (which is made of it).
  class LineByLine {
   public:
    LineByLine(const Json& head, ConversionReport* report);
    Json bpm_list;
    Json line(const Json& rpe_line);
    // Notes the groups no line used; once, after the last line.
    void finish();

   private:
    ConversionReport* report_;
    std::vector<std::string> groups_;
    std::set<std::string> used_;
    std::size_t next_ = 0;
  };
  static Json data_rpe_to_nvo(const InfoMap& info, const Json& meta,
                              ConversionReport* report = nullptr);
  static Json editor_data_to_nvo(const InfoMap& info);

  // Ours -> RPE.
  static Json chart_nvo_to_rpe(const Json& data, const InfoList& info,
                               ConversionReport* report = nullptr);
  static InfoList info_nvo_to_rpe(const Json& data, const Json& editor_data,
                                  ConversionReport* report = nullptr);

  // info.txt text of an information map, and the parse of one.
  static std::string get_info_txt(const InfoList& info);
  static InfoMap parse_info_txt(std::string_view text);

  // Whole number cut toward zero; non-finite gives 0 and huge values are clamped.
  static long long whole(double v);
  // A time triple in RPE's form: whole numbers, 0 <= num < den, reduced, den >= 1.
  static Json reduced_time(const Json& t);
};

}  // namespace core
