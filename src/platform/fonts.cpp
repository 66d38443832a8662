/*
 * Gathers the characters the program shows, turns them into glyph ranges and builds ImGui's font
 * atlas from them. Text arrives through add_display_text and request_text in one registry behind a
 * mutex; build_atlas copies it, picks a font file, finds fallback faces for what that file lacks,
 * then adds the UI face and the larger ones. It also records the ranges it built, and request_text
 * checks later characters against them and marks the atlas dirty for new ones. The faces, font
 * bytes and range buffers are globals outside that mutex.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

namespace platform::fonts {

namespace {

struct Registry {
  std::mutex mutex;
  std::string texts;
  // Not emptied by a rebuild, so a character no font can supply marks the atlas dirty once and
  // then stays quiet.
  std::unordered_set<unsigned> requested;
  std::vector<ImWchar> built;  // the ranges every face of the last build holds, pairs ending with 0
  bool dirty = false;
};

// Both ends of a pair are inclusive: with {0x20, 0xFF, 0}, 0xFF is inside and 0x100 is not. Before
// the first build the vector is empty and nothing is in range.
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
// Faces for larger text (titles, headings), smallest first; each holds the display texts.
std::vector<ImFont*> g_sized;
// Keep these ascending and below kLargeFactor: font_for takes the first face that is big enough.
constexpr float kSizedFactors[] = {1.25f, 1.6f};
constexpr float kLargeFactor = 2.5f;
float g_size = 0;
// ImGui keeps pointers into the ranges until the atlas is rebuilt.
ImVector<ImWchar> g_ui_ranges;
ImVector<ImWchar> g_large_ranges;
// One copy of the font file shared by every face (a CJK collection is ~20 MB).
std::vector<char> g_font_data;

// A face merged under the main one for the characters it lacks (symbols, rarer scripts).
struct Fallback {
  std::string path;
  int index = 0;
  std::vector<char> data;
  ImVector<ImWchar> ranges;
};
std::vector<Fallback> g_fallbacks;
// Files read for fallbacks, kept across rebuilds.
std::map<std::string, std::vector<char>> g_fallback_files;

// A file that cannot be opened or fails midway leaves `out` as it was, since the bytes are swapped
// in only after a clean read. An empty file counts as a failure.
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

// Two everyday characters stand for the whole script. The character set belongs to the pattern, so
// it is not destroyed here.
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
  // fontconfig answers with its nearest face even when nothing fits the query, so the coverage has
  // to be checked on the face it found.
  if (covers_chinese(found) && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    // FontFile copies the path into its own string; `file` points into the pattern, which is
    // destroyed just below.
    out = FontFile{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(found);
  return out;
}

// Distinct characters of utf8 that the face lacks (controls and ASCII never).
std::vector<unsigned> lacking(const std::vector<char>& data, int index, const std::string& utf8) {
  std::vector<unsigned> out;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) return out;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data.data()),
                         static_cast<FT_Long>(data.size()), index, &face) == 0) {
    std::set<unsigned> seen;
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
      unsigned c = 0;
      int n = ImTextCharFromUtf8(&c, p, end);
      if (n <= 0) break;
      p += n;
      // Characters above 0xFFFF do not fit ImWchar, and the ideographic space has nothing to draw,
      // so neither is worth a fallback face.
      if (c < 0x80 || c > 0xFFFF || c == 0x3000 || !seen.insert(c).second) continue;
      if (FT_Get_Char_Index(face, c) == 0) out.push_back(c);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// Faces fontconfig offers for the characters, best first, until each is covered (or four
// faces are taken); the main file itself is never one of them.
void find_fallbacks(std::vector<unsigned> want, const std::string& main_path) {
  // This frees ranges the previous atlas pointed at, so that atlas must be cleared first, as
  // build_atlas does.
  g_fallbacks.clear();
  if (want.empty() || !FcInit()) return;
  FcCharSet* cs = FcCharSetCreate();
  for (unsigned c : want) FcCharSetAddChar(cs, c);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
  for (int i = 0; set && i < set->nfont && !want.empty() && g_fallbacks.size() < 4; ++i) {
    FcPattern* f = set->fonts[i];
    FcChar8* file = nullptr;
    FcCharSet* has = nullptr;
    if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch)
      continue;
    std::string path = reinterpret_cast<const char*>(file);
    // Compared by path alone, so the other faces of the main file's collection are passed over
    // too.
    if (path == main_path) continue;
    std::vector<unsigned> covered, rest;
    // Each face gets only the characters still wanted. If A, B and C are wanted and the first face
    // has A and C, its ranges hold those two and the search goes on for B alone.
    for (unsigned c : want) (FcCharSetHasChar(has, c) ? covered : rest).push_back(c);
    if (covered.empty()) continue;
    auto it = g_fallback_files.find(path);
    if (it == g_fallback_files.end()) {
      std::vector<char> data;
      if (!read_whole(path, data)) continue;
      // Map entries stay in place as others are added, and a later rebuild finds the bytes here
      // without reading the file again.
      it = g_fallback_files.emplace(path, std::move(data)).first;
    }
    Fallback fb;
    fb.path = path;
    FcPatternGetInteger(f, FC_INDEX, 0, &fb.index);
    ImFontGlyphRangesBuilder b;
    for (unsigned c : covered) b.AddChar(static_cast<ImWchar>(c));
    b.BuildRanges(&fb.ranges);
    g_fallbacks.push_back(std::move(fb));
    want.swap(rest);
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(pat);
  FcCharSetDestroy(cs);
}

}  // namespace

// Does not mark the atlas dirty: text added after a build waits for the next rebuild, whatever
// causes it.
bool add_display_text(std::string_view utf8) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.texts.append(utf8);
  return true;
}

// Appends only characters that are neither built nor asked for before, and sets the dirty flag if
// there were any. The lock spans the whole loop, so two threads requesting the same character add
// it once. Before the first build each non-ASCII character counts as missing.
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
  // Tried in order of preference. As match() accepts any nearest face that covers Chinese, the
  // first query may already return a font other than the one it names.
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
  // Drops ImGui's pointers into the range buffers before they are refilled below. The old ImFont
  // objects go with it, hence the resets that follow.
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  g_ui = g_large = nullptr;
  g_sized.clear();
  g_size = pixel_size;
  // From rebuild_atlas, override_path is g_override itself; std::string allows the
  // self-assignment.
  g_override = override_path;

  std::string texts;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    texts = r.texts;
    // Cleared under the same lock as the copy, so text requested from here on sets it again and
    // gets its own rebuild.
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
  }
  {
    // The larger faces hold only what is shown (the common set at every size would not fit).
    ImFontGlyphRangesBuilder b;
    b.AddRanges(atlas->GetGlyphRangesDefault());
    b.AddText(texts.c_str(), texts.c_str() + texts.size());
    g_large_ranges.clear();
    b.BuildRanges(&g_large_ranges);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // These are the narrower ranges on purpose: a common Chinese character that only the UI face
    // holds still counts as missing, so requesting it brings it into the larger faces too.
    r.built.assign(g_large_ranges.begin(), g_large_ranges.end());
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
    // Only the registered texts are checked, not the common Chinese set, which keeps the search to
    // characters the program has named.
    find_fallbacks(lacking(g_font_data, file->index, texts), file->path);
    // One face at `size`, with the fallbacks merged under it for what the main font lacks.
    auto add_face = [&](float size, const ImWchar* ranges) -> ImFont* {
      ImFontConfig cfg;
      cfg.FontNo = file->index;
      // g_font_data keeps ownership of the bytes; the atlas must not free them, as further faces
      // are made from the same buffer.
      cfg.FontDataOwnedByAtlas = false;
      ImFont* f = atlas->AddFontFromMemoryTTF(
          g_font_data.data(), static_cast<int>(g_font_data.size()), size, &cfg, ranges);
      if (!f) return nullptr;
      for (Fallback& fb : g_fallbacks) {
        std::vector<char>& data = g_fallback_files[fb.path];
        ImFontConfig m;
        m.FontNo = fb.index;
        // Merging adds glyphs to the face added last, so the fallbacks must come directly after
        // their main face and before the next one.
        m.MergeMode = true;
        m.FontDataOwnedByAtlas = false;
        atlas->AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), size, &m,
                                    fb.ranges.Data);
      }
      return f;
    };
    g_ui = add_face(pixel_size, g_ui_ranges.Data);
    if (g_ui) {
      // Sizes are rounded to whole pixels: a 16 px UI gives 20 and 26 (from 25.6), and the large
      // face after them 40. Adding them in this order keeps g_sized ascending, with the largest at
      // the back.
      for (float k : kSizedFactors)
        if (ImFont* f = add_face(std::round(pixel_size * k), g_large_ranges.Data))
          g_sized.push_back(f);
      g_large = add_face(std::round(pixel_size * kLargeFactor), g_large_ranges.Data);
      if (g_large) g_sized.push_back(g_large);
      res.font = *file;
      res.cjk = true;
      for (const Fallback& fb : g_fallbacks) res.fallbacks.push_back(fb.path);
    } else {
      why = "cannot load font " + file->path;
    }
  } else if (file) {
    why = "cannot read font " + file->path;
  }
  // Reached when no file was found, read or loaded. ImGui's built-in font then serves as the UI
  // face, and the reason is joined to any earlier message about the override.
  if (!g_ui) {
    atlas->Clear();
    g_sized.clear();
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
  // Without a large face, as with the built-in font, callers get the UI face instead of null.
  if (!g_large) g_large = g_ui;
  io.FontDefault = g_ui;
  return res;
}

ImFont* ui_font() { return g_ui; }
ImFont* large_font() { return g_large ? g_large : g_ui; }

// With a 16 px UI and faces of 20, 26 and 40: 16.5 stays on the UI face, 18 takes 20, 27 takes 26
// (at least 25.65 is needed), and 60 gets 40, the largest there is. Null before the first build.
ImFont* font_for(float pixel_size) {
  // A little smaller is as crisp as exact; scaling a face up is what makes text blocky.
  if (!g_ui || pixel_size <= g_ui->FontSize * 1.05f) return g_ui;
  for (ImFont* f : g_sized)
    if (f->FontSize >= pixel_size * 0.95f) return f;
  return g_sized.empty() ? g_ui : g_sized.back();
}
float ui_pixel_size() { return g_size; }

}  // namespace platform::fonts
