#pragma once
// Our own file chooser: one file, several files or a folder. It starts in the storage root, shows
// hidden files, lets the user type a path, go up, and see sizes and dates.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace shell {

class FileChooser {
 public:
  enum class Mode { OneFile, Files, Folder };

  struct Entry {
    std::string name;
    bool folder = false;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
  };

  // answer(paths): the chosen absolute paths; an empty list when cancelled.
  void open(Mode mode, const std::string& start_dir, const std::string& title,
            std::function<void(std::vector<std::string>)> answer);
  bool is_open() const { return open_; }
  Mode mode() const { return mode_; }
  const std::string& title() const { return title_; }

  const std::string& dir() const { return dir_; }
  const std::vector<Entry>& entries() const { return entries_; }
  const std::string& error() const { return error_; }
  // Re-reads the folder; folders first, then files, each in natural order.
  void refresh();
  bool go(const std::string& path);  // a folder; a file path selects it and goes to its folder
  bool up();
  // A press on entry i: folders open, files toggle (several) or become the one choice.
  void activate(std::size_t i);
  bool selected(std::size_t i) const;
  // Keyboard: a cursor over the entries (Up/Down), Enter activates it.
  std::size_t cursor() const { return cursor_; }
  void move_cursor(int delta);
  void activate_cursor() { activate(cursor_); }
  const std::vector<std::string>& selection() const { return selection_; }

  // The typed path: an existing folder is entered, an existing file chosen (in a file mode).
  std::string typed;
  void submit_typed();

  // OK: the chosen paths (in folder mode the current folder when nothing is selected).
  void confirm();
  void cancel();

  static std::string size_text(std::uintmax_t bytes, bool folder);
  static std::string date_text(std::time_t t);

 private:
  void finish(std::vector<std::string> paths);

  bool open_ = false;
  Mode mode_ = Mode::OneFile;
  std::string title_;
  std::string dir_;
  std::vector<Entry> entries_;
  std::vector<std::string> selection_;  // absolute paths
  std::string error_;
  std::size_t cursor_ = 0;
  std::function<void(std::vector<std::string>)> answer_;
};

}  // namespace shell
