/*
 * Reads tutorial sections from .nvot files and holds the credits list. A section goes through
 * split_nvot(), which cuts the file into lines and parts, and then tutorial_items(), which turns
 * the known kinds into text or image items. list_tutorials() gives names without the extension;
 * joined to their folder they form the path that split_nvot() expects.
 */
#include "shell/tutorials.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/file_io.h"
#include "shell/library.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty string gives one empty part, so
// the result always has a first element.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// Leading whole number as the font size; anything else reads as 0.
int whole_number(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str()) return 0;
  // The clamp comes before the cast so that a huge number cannot overflow int: "5000" gives 1000,
  // "-5" gives 0 and "12abc" gives 12.
  return static_cast<int>(std::clamp(v, 0L, 1000L));
}

}  // namespace

std::vector<std::vector<std::string>> split_nvot(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  auto text = core::read_file(path + ".nvot");
  if (!text) return out;
  for (std::string line : split(*text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // files edited on Windows
    out.push_back(split(line, ':'));
  }
  return out;
}

std::vector<TutorialItem> tutorial_items(const std::vector<std::vector<std::string>>& lines) {
  std::vector<TutorialItem> items;
  for (const auto& parts : lines) {
    // A missing part reads as empty, so a short line such as "t:24" gives a text item of size 24
    // with no text instead of reading out of range.
    auto arg = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    if (arg(0) == "t") {
      items.push_back({TutorialItem::kText, whole_number(arg(1)), arg(2)});
    } else if (arg(0) == "img") {
      items.push_back({TutorialItem::kImage, 0, arg(1)});
    }
  }
  return items;
}

std::vector<std::string> list_tutorials(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep a missing folder from throwing: the loop does not run and the list
  // is empty. An error midway ends the loop but keeps the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The size test leaves out a file named just ".nvot", whose section name would be empty.
    if (name.size() > 5 && name.ends_with(".nvot"))
      names.push_back(name.substr(0, name.size() - 5));
  }
  // Directory iteration has no specified order, so the sort is what makes the list stable.
  std::sort(names.begin(), names.end(), natural_less);
  return names;
}

const std::vector<CreditCategory>& credits() {
  // Built on the first call and kept until exit, so references and pointers into it stay valid.
  static const std::vector<CreditCategory> list = {
      {"MainCode",
       {{"Orvalith", "本程序：判定线谱面编辑器与自动播放器。"},
        {"Orvalith 开发组", "程序、界面、教程文字与内置素材，全部由开发组自行制作。"}}},
      {"Referenced",
       {{"SDL2", "窗口、输入、音频设备与二维渲染。zlib 许可。"},
        {"SDL2_image", "读取 png、jpg、webp、bmp 图片。zlib 许可。"},
        {"Dear ImGui", "界面控件库。MIT 许可。"},
        {"FreeType", "字体渲染。FreeType 许可。"},
        {"Noto Sans CJK", "系统提供的中文字体。SIL Open Font License。"},
        {"libsndfile", "解码 mp3、ogg、wav 音频。LGPL 许可。"},
        {"soxr", "变速播放时的重采样。LGPL 许可。"},
        {"libzip", "读写 zip 谱面包。BSD 许可。"},
        {"nlohmann/json", "JSON 读写。MIT 许可。"},
        {"simdjson", "大谱面文件的快速读取。Apache 2.0 许可。"},
        {"muParser", "自定义缓动公式的计算。MIT 许可。"},
        {"GoogleTest", "自动测试。BSD 许可。"}}},
      {"Special Thanks",
       {{"Debian", "提供本程序用到的全部软件包。"},
        {"每一位谱师", "感谢你们用本程序写谱、试玩并反馈问题。"}}},
  };
  return list;
}

void CreditsSelection::select(const std::string& item) {
  title = item;
  const std::string* found = nullptr;
  for (const auto& cat : credits())
    for (const auto& [name, desc] : cat.entries)
      if (name == item) found = &desc;
  if (found) description = *found;
}

}  // namespace shell
