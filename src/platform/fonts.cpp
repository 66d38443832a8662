#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::fonts {

namespace {

struct Registry {
  std::mutex mutex;
  std::string texts;
  std::unordered_set<unsigned> requested;
  std::vector<ImWchar> built;  // the ranges of the last build, pairs ending with 0
  bool dirty = false;
};

bool in_ranges(const std::vector<ImWchar>& ranges, unsigned c) {
  for (size_t i = 0; i + 1 < ranges.size() && ranges[i]; i += 2)
    if (c >= ranges[i] && c <= ranges[i + 1]) return true;
  return false;
}
Registry& registry() {
  static Registry r;  // function-local: other modules register from static initialisers
  return r;
}

std::string g_override;
ImFont* g_ui = nullptr;
ImFont* g_large = nullptr;
float g_size = 0;
// ImGui keeps pointers into the ranges until the atlas is rebuilt.
ImVector<ImWchar> g_ui_ranges;
ImVector<ImWchar> g_large_ranges;
// One copy of the font file shared by both faces (a CJK collection is ~20 MB).
std::vector<char> g_font_data;

bool read_whole(const std::string& path, std::vector<char>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<char> data;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) out.swap(data);
  return ok && !out.empty();
}

bool covers_chinese(FcPattern* p) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) return false;
  return FcCharSetHasChar(cs, 0x4E2D) && FcCharSetHasChar(cs, 0x6587);  // 中文
}

std::optional<FontFile> match(const char* query) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(query));
  if (!pat) return std::nullopt;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!found) return std::nullopt;
  std::optional<FontFile> out;
  FcChar8* file = nullptr;
  int index = 0;
  if (covers_chinese(found) && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    out = FontFile{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(found);
  return out;
}

}  // namespace

bool add_display_text(std::string_view utf8) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.texts.append(utf8);
  return true;
}

void request_text(std::string_view utf8) {
  std::string missing;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  while (p < end) {
    unsigned c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    const char* start = p;
    p += n;
    if (c < 0x80 || c > 0xFFFF) continue;  // ASCII is always there; ImWchar is 16-bit
    // Compared with a copy of the built ranges, not the atlas, which the main thread owns.
    if (in_ranges(r.built, c) || !r.requested.insert(c).second) continue;
    missing.append(start, p);
  }
  if (missing.empty()) return;
  r.texts.append(missing);
  r.dirty = true;
}

bool atlas_dirty() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.dirty;
}

AtlasResult rebuild_atlas() { return build_atlas(g_size, g_override); }

std::string display_texts() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.texts;
}

std::optional<FontFile> find_cjk_font(std::string* error) {
  if (!FcInit()) {
    if (error) *error = "fontconfig failed to start";
    return std::nullopt;
  }
  for (const char* q :
       {"Noto Sans CJK SC:lang=zh-cn", "WenQuanYi Micro Hei:lang=zh-cn", "sans-serif:lang=zh-cn"}) {
    if (auto f = match(q)) return f;
  }
  if (error) *error = "no font with Chinese glyphs found (install fonts-noto-cjk)";
  return std::nullopt;
}

AtlasResult build_atlas(float pixel_size, const std::string& override_path) {
  AtlasResult res;
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  g_ui = g_large = nullptr;
  g_size = pixel_size;
  g_override = override_path;

  std::string texts;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    texts = r.texts;
    r.dirty = false;
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas->GetGlyphRangesChineseSimplifiedCommon());  // includes Latin
    b.AddRanges(atlas->GetGlyphRangesDefault());
    b.AddText(texts.c_str(), texts.c_str() + texts.size());
    b.AddText("·—…“”‘’、。，：；！？（）《》【】　");
    g_ui_ranges.clear();
    b.BuildRanges(&g_ui_ranges);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.built.assign(g_ui_ranges.begin(), g_ui_ranges.end());
  }
  {
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas->GetGlyphRangesDefault());
    b.AddText(texts.c_str(), texts.c_str() + texts.size());
    g_large_ranges.clear();
    b.BuildRanges(&g_large_ranges);
  }

  std::optional<FontFile> file;
  std::error_code ec;
  if (!override_path.empty()) {
    if (std::filesystem::is_regular_file(override_path, ec))
      file = FontFile{override_path, 0};
    else
      res.message = "font file " + override_path + " not found; using the system font";
  }
  std::string why;
  if (!file) file = find_cjk_font(&why);

  if (file && read_whole(file->path, g_font_data)) {
    ImFontConfig cfg;
    cfg.FontNo = file->index;
    cfg.FontDataOwnedByAtlas = false;
    int size = static_cast<int>(g_font_data.size());
    g_ui =
        atlas->AddFontFromMemoryTTF(g_font_data.data(), size, pixel_size, &cfg, g_ui_ranges.Data);
    if (g_ui) {
      ImFontConfig big = cfg;
      g_large = atlas->AddFontFromMemoryTTF(g_font_data.data(), size, pixel_size * 2.5f, &big,
                                            g_large_ranges.Data);
      res.font = *file;
      res.cjk = true;
    } else {
      why = "cannot load font " + file->path;
    }
  } else if (file) {
    why = "cannot read font " + file->path;
  }
  if (!g_ui) {
    atlas->Clear();
    ImFontConfig cfg;
    cfg.SizePixels = pixel_size;
    g_ui = atlas->AddFontDefault(&cfg);
    if (!res.message.empty()) res.message += "; ";
    res.message += why.empty() ? "no Chinese font" : why;
  }
  res.ok = atlas->Build();
  if (!res.ok) {
    res.cjk = false;
    res.message = "font atlas could not be built";
  }
  if (!g_large) g_large = g_ui;
  io.FontDefault = g_ui;
  return res;
}

ImFont* ui_font() { return g_ui; }
ImFont* large_font() { return g_large ? g_large : g_ui; }
float ui_pixel_size() { return g_size; }

}  // namespace platform::fonts
