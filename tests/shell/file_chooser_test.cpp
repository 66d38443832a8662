/*
 * Drives the file chooser through its methods, without drawing it, on small folder trees in a
 * temporary directory. The function given to open receives the chosen paths on confirm and an
 * empty list on cancel. SelectFileButton takes such a list as its answer, which is why an empty
 * one must leave it unchanged.
 */
#include "shell/file_chooser.h"

#include <gtest/gtest.h>

#include "shell/shell_app.h"
#include "temp_dir.h"

using namespace shell;

namespace {

// Keeps the order of the listing, so comparing the result checks the sorting too.
std::vector<std::string> names(const FileChooser& c) {
  std::vector<std::string> out;
  for (const auto& e : c.entries()) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(FileChooser, ListsHiddenFilesFoldersFirstAndNavigates) {
  TempDir d;
  d.write("root/b10.txt", "1234");
  d.write("root/b2.txt", "");
  d.write("root/.hidden", "x");
  d.write("root/sub/inner.ogg", "OggS");
  std::vector<std::string> answer{"unset"};
  FileChooser c;
  c.open(FileChooser::Mode::OneFile, d.str() + "root/", "选择文件",
         [&](std::vector<std::string> paths) { answer = std::move(paths); });
  // Numbers in names sort by value, so b2 comes before b10; plain text order would put b10 first.
  EXPECT_EQ(names(c), (std::vector<std::string>{"sub", ".hidden", "b2.txt", "b10.txt"}));
  EXPECT_EQ(c.entries()[3].size, 4u);
  EXPECT_EQ(FileChooser::size_text(2048, false), "2.0 KB");
  c.move_cursor(-5);
  c.move_cursor(9);  // held at the last entry
  EXPECT_EQ(c.cursor(), 3u);
  // The cursor goes from 3 back to 0, which is the folder "sub".
  c.move_cursor(-3);
  c.activate_cursor();  // into the folder
  EXPECT_EQ(names(c), std::vector<std::string>{"inner.ogg"});
  EXPECT_TRUE(c.up());
  c.typed = "sub/inner.ogg";  // relative to the folder shown
  c.submit_typed();
  EXPECT_EQ(c.selection(), std::vector<std::string>{d.str() + "root/sub/inner.ogg"});
  c.typed = "nowhere";
  // A path that does not exist sets the error but keeps the earlier selection, which confirm then
  // still hands over.
  c.submit_typed();
  EXPECT_FALSE(c.error().empty());
  c.confirm();
  EXPECT_FALSE(c.is_open());
  EXPECT_EQ(answer, std::vector<std::string>{d.str() + "root/sub/inner.ogg"});
}

TEST(FileChooser, SeveralFilesFolderModeAndCancel) {
  TempDir d;
  d.write("root/a.zip", "");
  d.write("root/b.zip", "");
  d.write("root/dir/x", "");
  std::vector<std::string> answer;
  FileChooser c;
  c.open(FileChooser::Mode::Files, d.str() + "root", "选择谱面文件",
         [&](std::vector<std::string> p) { answer = std::move(p); });
  // Entry 0 is the folder "dir", so 1 and 2 are a.zip and b.zip. Both get selected, then a.zip is
  // taken out again.
  c.activate(1);
  c.activate(2);
  c.activate(1);  // a second press deselects
  c.confirm();
  EXPECT_EQ(answer, std::vector<std::string>{d.str() + "root/b.zip"});

  c.open(FileChooser::Mode::Folder, d.str() + "root", "t",
         [&](std::vector<std::string> p) { answer = std::move(p); });
  EXPECT_EQ(names(c), std::vector<std::string>{"dir"});  // folders only
  // Activating a folder goes into it and does not select it.
  c.activate(0);
  c.confirm();  // nothing selected: the folder shown
  EXPECT_EQ(answer, std::vector<std::string>{d.str() + "root/dir"});

  c.open(FileChooser::Mode::OneFile, "/definitely/not/here", "t",
         [&](std::vector<std::string> p) { answer = std::move(p); });
  EXPECT_TRUE(c.is_open());  // falls back to a folder that exists
  c.cancel();
  // The answer still held root/dir before this, so an empty one shows that cancel did call the
  // function.
  EXPECT_TRUE(answer.empty());
}

TEST(SelectFileButton, EmptyAnswerChangesNothing) {
  SelectFileButton b;
  int sent = 0;
  b.selected = [&](const std::string&) { ++sent; };
  b.text_changed = [&](const std::string&) { ++sent; };
  b.text = "typed";
  b.answer({});
  EXPECT_EQ(b.text, "typed");
  EXPECT_EQ(b.path, "");
  EXPECT_EQ(sent, 0);
  // Only the first path is used. The count of 2 is one call to each of the two functions.
  b.answer({"/a/song.mp3", "/a/other.mp3"});
  EXPECT_EQ(b.path, "/a/song.mp3");
  EXPECT_EQ(b.text, "/a/song.mp3");
  EXPECT_EQ(sent, 2);
}
