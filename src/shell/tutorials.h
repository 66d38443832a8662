#pragma once
// Tutorial texts (.nvot: one item per line, parts split at ":") and the credits tree.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace shell {

// Reads path + ".nvot" and splits it into lines, each line into its ":" parts. A missing file
// gives an empty list.
std::vector<std::vector<std::string>> split_nvot(const std::string& path);

struct TutorialItem {
  enum Kind { kText, kImage } kind = kText;
  int font_size = 0;  // text items
  std::string text;   // text items: the text; image items: the path under assets/images/
};

// The items a section shows, in order; unknown kinds and empty lines add nothing.
std::vector<TutorialItem> tutorial_items(const std::vector<std::vector<std::string>>& lines);

// The section files of a folder: names ending in ".nvot", without the extension, in a stable
// (natural) order.
std::vector<std::string> list_tutorials(const std::string& folder);

// Cuts a caption character by character (UTF-8 aware) until fits(text) holds.
template <typename Fits>
std::string cut_caption(std::string text, Fits fits);

struct CreditCategory {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;  // name, description
};
const std::vector<CreditCategory>& credits();

// What the credits screen shows after a tree item is selected: the title becomes the item's text;
// the description is that of the entry of that name in the last category holding it, or stays.
struct CreditsSelection {
  std::string title;
  std::string description;
  void select(const std::string& item);
};

inline std::size_t utf8_prev(const std::string& s, std::size_t end) {
  if (end == 0) return 0;
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

template <typename Fits>
std::string cut_caption(std::string text, Fits fits) {
  while (!text.empty() && !fits(text)) text.erase(utf8_prev(text, text.size()));
  return text;
}

}  // namespace shell
