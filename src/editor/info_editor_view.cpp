/*
 * Draws the chart's info fields and hands each finished edit to the model. The constructor sets
 * the reload callback before it loads the fields; from then on gui() walks them every frame and
 * sends ended edits to commit_text or commit_offset. Both change one field and then apply the
 * whole set. The reload callback brings the preview and the screen's chart folder in line with the
 * result.
 */
#include "editor/info_editor_view.h"

#include <imgui.h>

#include <cmath>

#include "core/paths.h"
#include "editor/editor_screen.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor {

namespace {

struct KeyCaption {
  const char* key;
  const char* caption;
};
const KeyCaption kCaptions[] = {
    {"name", "曲名"},      {"artist", "曲师"},
    {"charter", "谱师"},   {"illustrator", "画师"},
    {"level", "难度"},     {"id", "谱面ID（文件夹名）"},
    {"song", "音乐文件"},  {"illustration", "曲绘文件"},
    {"chart", "谱面文件"}, {"offset", "偏移（毫秒）"},
};

// A key without a caption shows as itself. That pointer belongs to the argument, so the key must
// outlive the result's use; gui() passes the model's own key.
const char* caption_of(const std::string& key) {
  for (const auto& c : kCaptions)
    if (key == c.key) return c.caption;
  return key.c_str();
}

const bool kTexts = platform::fonts::add_display_text(
    "曲名曲师谱师画师难度谱面ID（文件夹名）音乐文件曲绘文件谱面文件偏移（毫秒）"
    "修改会立即写入信息文件");

}  // namespace

InfoEditorView::InfoEditorView(EditorScreen& screen)
    : screen_(screen), model_(screen.preview().scene()) {
  (void)kTexts;
  model_.reloaded = [this](bool song_changed) { reloaded(song_changed); };
  // Matched to the fields by index, with number fields leaving their slot unused; gui() needs both
  // lists to keep the same length.
  texts_.resize(model_.fields.size());
  offset_.min_value = -1e7;
  offset_.max_value = 1e7;
  offset_.value_changed = [this](double v) { commit_offset(v); };
  model_.load_data();
  if (InfoField* f = model_.field("offset")) offset_.show_value(f->value);
  std::string texts;
  for (const InfoField& f : model_.fields) texts += f.text;
  platform::fonts::request_text(texts);
}

InfoEditorView::~InfoEditorView() = default;

void InfoEditorView::reloaded(bool song_changed) {
  play::PlayView& view = screen_.preview();
  view.reload_title();
  view.reload_illustration();
  if (song_changed) view.reload_song();
  // A moved folder is where the editor reopens and saves from now on.
  screen_.chart_moved(Path.current_chart);
}

bool InfoEditorView::commit_text(const std::string& key, const std::string& text) {
  InfoField* f = model_.field(key);
  if (!f || f->number) return false;
  f->text = text;
  return model_.apply();
}

bool InfoEditorView::commit_offset(double value) {
  InfoField* f = model_.field("offset");
  if (!f) return false;
  f->value = value;
  const bool ok = model_.apply();
  // Read back after applying, because a refused change restores the field: 120 typed over 80 then
  // shows 80 again.
  offset_.show_value(f->value);
  return ok;
}

void InfoEditorView::gui() {
  const float w = ImGui::GetContentRegionAvail().x;
  shell::ui::Id scope("info_editor");
  {
    shell::ui::StyleColor c(ImGuiCol_Text, IM_COL32(250, 234, 182, 255));
    ImGui::TextUnformatted("修改会立即写入信息文件");
  }
  std::string text;
  for (std::size_t i = 0; i < model_.fields.size(); ++i) {
    InfoField& f = model_.fields[i];
    ui::caption(caption_of(f.key));
    if (f.number) {
      // Every number field draws this one box, which commits to "offset", so a second number field
      // would need its own.
      shell::ui::number_box(f.key.c_str(), offset_, w);
      continue;
    }
    const std::string id = "##" + f.key;
    if (texts_[i].draw(id.c_str(), f.text, &text, w)) commit_text(f.key, text);
  }
}

}  // namespace editor
