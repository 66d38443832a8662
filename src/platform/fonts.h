#pragma once
// The UI font: a CJK face found through fontconfig (or a file named by a setting), rasterised by
// FreeType into ImGui's atlas at each size in use, with faces fontconfig offers merged under it
// for characters it lacks. The common Chinese set misses characters the program shows, so every
// module adds its display texts before the atlas is built, and late texts through request_text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace platform::fonts {

// Registers text whose glyphs must be in the atlas. Returns true so it can seed a static:
//   static const bool texts = platform::fonts::add_display_text("确定取消");
bool add_display_text(std::string_view utf8);
// Every text registered so far, concatenated (for tests and for building ranges).
std::string display_texts();

// For texts first seen after start-up (a chart's name, say): glyphs not yet in the atlas are
// added and the atlas is rebuilt before the next frame (by App). Any thread, any time. Each
// character is asked for once, so a glyph the font lacks does not cause rebuild after rebuild.
void request_text(std::string_view utf8);
bool atlas_dirty();

struct FontFile {
  std::string path;
  int index = 0;  // face within a collection (.ttc)
};

// Noto Sans CJK SC first, then any face fontconfig offers that covers Chinese.
std::optional<FontFile> find_cjk_font(std::string* error = nullptr);

struct AtlasResult {
  bool ok = false;                     // an atlas was built (maybe with ImGui's own font only)
  bool cjk = false;                    // Chinese glyphs are present
  FontFile font;                       // what was used
  std::vector<std::string> fallbacks;  // files merged in for characters the font lacks
  std::string message;                 // why we fell back, empty when all went well
};

// Builds the atlas of the current ImGui context: `override_path` when non-empty and readable,
// else fontconfig's face, else ImGui's built-in font (Latin only, said in message).
// Adds a second, larger face for the HUD (ASCII and the display texts only, to keep the atlas
// small).
AtlasResult build_atlas(float pixel_size, const std::string& override_path = "");

// The faces change when the atlas is rebuilt: ask for them each frame, never keep them.
// Rebuilds with the size and font of the last build_atlas. Outside a frame only.
AtlasResult rebuild_atlas();

ImFont* ui_font();     // null before build_atlas
ImFont* large_font();  // falls back to ui_font()
// The face rasterised nearest at or above pixel_size (up to the largest), for crisp text at
// that size: larger faces are made at 1.25, 1.6 and 2.5 times the UI size and hold the display
// texts. Draw with it scaled to pixel_size.
ImFont* font_for(float pixel_size);
float ui_pixel_size();

}  // namespace platform::fonts
