// The module map of src/README.md is the rule: a module includes only itself and what its entry
// names in parentheses, and only modules over platform include SDL or ImGui.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the module list from src/README.md and reports the includes in the source tree that go
// against it. parse_map turns the entries into deps; violations finds the module of the including
// file and of each included path, then asks this struct whether the step is allowed. One test runs
// that over the .h and .cpp files under src. The other feeds a small map and made-up sources
// through the same functions, so a checker that no longer catches anything is noticed.
struct ModuleMap {
  std::map<std::string, std::set<std::string>> deps;  // "editor/model" -> {"core"}

  // The module a path inside src belongs to: the longest entry that prefixes it.
  std::string module_of(const std::string& rel) const {
    // For editor/model/s.cpp both "editor" and "editor/model" match, and the longer one wins. The
    // added slash keeps a folder such as editors/ from counting as editor. No match gives an empty
    // string.
    std::string best;
    for (const auto& [m, d] : deps)
      if (rel.rfind(m + "/", 0) == 0 && m.size() > best.size()) best = m;
    return best;
  }
  // Only direct entries count: being allowed editor does not bring in what editor may include. The
  // from module must be in the map, as at() throws otherwise; violations returns early for a file
  // without a module.
  bool may_include(const std::string& from, const std::string& to) const {
    if (from == to) return true;
    const auto& d = deps.at(from);
    return d.count("all") > 0 || d.count(to) > 0;
  }
  // SDL and ImGui reach the program through platform.
  bool may_include_ui(const std::string& from) const {
    return from == "platform" || may_include(from, "platform");
  }
};

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
  return s;
}

// Entries read like "- `editor/model/` (core): ...".
ModuleMap parse_map(const std::string& text) {
  ModuleMap map;
  // The first group is the path without its closing slash, the second is what stands in the
  // parentheses. Lines of any other shape are passed over, so the README may hold ordinary text
  // around the list.
  static const std::regex entry(R"(^- `([a-z_/]+)/` \(([^)]*)\))");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    std::set<std::string> d;
    std::istringstream parts(m[2].str());
    std::string p;
    while (std::getline(parts, p, ',')) d.insert(trim(p));
    // Library names such as std stay in the set; they do no harm, since they are only compared
    // with module names. A second entry for the same path replaces the first.
    map.deps[m[1].str()] = d;
  }
  return map;
}

// "<file>:<line>: <why>" for every include that breaks the map.
std::vector<std::string> violations(const ModuleMap& map, const std::string& rel,
                                    const std::string& source) {
  std::vector<std::string> out;
  std::string from = map.module_of(rel);
  if (from.empty()) return {rel + ": in no module of the map"};
  static const std::regex quoted(R"(^\s*#\s*include\s+"([^"]+)\")");
  static const std::regex angled(R"(^\s*#\s*include\s+<([^>]+)>)");
  std::istringstream in(source);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    std::smatch m;
    std::string where = rel + ":" + std::to_string(no) + ": ";
    if (std::regex_search(line, m, quoted)) {
      std::string inc = m[1].str();
      // Included paths are read as relative to src. One that fits no module, such as "imgui.h",
      // gives an empty name and skips the module rule, which is why imgui has its own test below.
      std::string to = map.module_of(inc);
      if (!to.empty() && !map.may_include(from, to))
        out.push_back(where + from + " may not include " + inc);
      if (inc.rfind("imgui", 0) == 0 && !map.may_include_ui(from))
        out.push_back(where + from + " may not include " + inc);
    } else if (std::regex_search(line, m, angled)) {
      std::string inc = m[1].str();
      // A prefix is enough, so <SDL.h> and <SDL2/SDL.h> are both caught.
      bool ui = inc.rfind("SDL", 0) == 0 || inc.rfind("imgui", 0) == 0;
      if (ui && !map.may_include_ui(from))
        out.push_back(where + from + " may not include <" + inc + ">");
    }
  }
  return out;
}

std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ModuleLevels, EveryIncludeFollowsTheModuleMap) {
  fs::path src = fs::path(ORVALITH_SOURCE_DIR) / "src";
  ModuleMap map = parse_map(read(src / "README.md"));
  // Without this, a README whose list changed its form would show up as a long run of files in no
  // module.
  ASSERT_TRUE(map.deps.count("core") && map.deps.count("editor/model") && map.deps.count("app"))
      << "src/README.md lists no module map";
  std::vector<std::string> bad;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    ++files;
    // generic_string gives forward slashes on each platform, as the names in the map have.
    std::string rel = fs::relative(e.path(), src).generic_string();
    for (auto& v : violations(map, rel, read(e.path()))) bad.push_back(v);
  }
  // A walk that found no files would also find no violations, and the test would pass having
  // checked nothing.
  EXPECT_GT(files, 0);
  // Joined into one message, so a single run shows each include that has to change.
  std::string all;
  for (const auto& b : bad) all += b + "\n";
  EXPECT_TRUE(bad.empty()) << all;
}

TEST(ModuleLevels, TheCheckCatchesUpwardAndUiIncludes) {
  ModuleMap map = parse_map(
      "- `core/` (std, simdjson): model\n"
      "- `platform/` (SDL2, ImGui): window\n"
      "- `editor/model/` (core): state\n"
      "- `editor/` (core, platform, editor/model): screens\n"
      "- `app/` (all): main\n");
  struct Case {
    const char* file;
    const char* source;
    bool ok;
  };
  const Case cases[] = {
      {"core/a.cpp", "#include \"core/b.h\"\n#include <vector>\n", true},
      {"core/a.cpp", "#include \"platform/audio.h\"\n", false},
      {"core/a.cpp", "#include <SDL2/SDL.h>\n", false},
      {"editor/model/s.cpp", "#include \"editor/x.h\"\n", false},  // the screens sit above
      {"editor/model/s.cpp", "#include \"imgui.h\"\n", false},
      {"editor/model/s.cpp", "#include \"core/note.h\"\n#include \"editor/model/t.h\"\n", true},
      {"editor/w.cpp", "#include <imgui.h>\n#include \"editor/model/s.h\"\n", true},
      {"app/main.cpp", "#include \"editor/w.h\"\n#include <SDL.h>\n", true},
      {"tools/x.cpp", "", false},  // outside the map
  };
  // Only whether there are violations is compared, not their wording or number.
  for (const auto& c : cases)
    EXPECT_EQ(violations(map, c.file, c.source).empty(), c.ok) << c.file << ": " << c.source;
}

}  // namespace
