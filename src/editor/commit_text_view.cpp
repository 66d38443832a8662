#include "editor/commit_text_view.h"

#include <imgui.h>

#include <utility>

#include "platform/fonts.h"
#include "shell/ui.h"

namespace editor::ui {

bool CommitText::draw(const char* id, const std::string& value, std::string* out, float width) {
  std::string text = editing_ ? copy_ : value;
  // Typed characters (a Chinese name, say) join the font atlas as they come.
  if (shell::ui::input_text(id, &text, nullptr, width)) platform::fonts::request_text(text);
  if (ImGui::IsItemActive()) {
    copy_ = text;
    editing_ = true;
    return false;
  }
  if (!editing_) return false;
  // Enter or a press elsewhere: the field was let go this frame.
  editing_ = false;
  if (text == value) return false;
  *out = std::move(text);
  return true;
}

bool CommitText::take(std::string* out) {
  if (!editing_) return false;
  editing_ = false;
  *out = std::move(copy_);
  return true;
}

void caption(const char* text) {
  shell::ui::StyleColor c(ImGuiCol_Text, IM_COL32(200, 200, 210, 255));
  ImGui::TextUnformatted(text);
}

}  // namespace editor::ui
