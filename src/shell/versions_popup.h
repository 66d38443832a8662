#pragma once
// What a chart can get back, from the library: the pop-up offering unsaved edits when the
// editor is opened, and the 历史版本 list (saved versions and the recovery copies) with restore.
#include <functional>
#include <string>
#include <vector>

#include "core/recovery.h"
#include "core/versions.h"
#include "shell/popup.h"

namespace shell {

class VersionsPopUp : public PopUp {
 public:
  VersionsPopUp() : PopUp("versions") {}
  // Reads the list of the chart folder (once, when opened from the menu).
  void load(const std::string& chart_folder);
  // Called after a restore changed the chart's files.
  std::function<void()> restored;

  void draw_body(float width) override;
  float body_height() const override { return 420; }

  // Rows as shown, for tests and scripts.
  struct Row {
    std::string label, problem;
    std::string id;  // "recovery", "discarded" or a version id
  };
  const std::vector<Row>& rows() const { return rows_; }
  // Puts row `i` back; false (with the reason said as an error) when it could not.
  bool restore(std::size_t i);

 private:
  std::string folder_;
  std::vector<Row> rows_;
};

// Opening a chart in the editor from the library: when it holds a copy of unsaved edits, asks
// first (restore or discard, both then open the editor) and returns true; otherwise returns false
// and the caller opens the editor itself.
bool offer_recovery(PopUpHost& popups, const std::string& chart_folder,
                    std::function<void()> open_editor);

}  // namespace shell
