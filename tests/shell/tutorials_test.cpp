/*
 * Writes small .nvot files into a temporary folder and follows them from file to lines to tutorial
 * items, then applies the same two steps to the tutorials in the source tree. Names from
 * list_tutorials carry no extension, and split_nvot takes a path in that form, so one feeds the
 * other. Caption cutting and the credits selection are checked apart from any file.
 */
#include "shell/tutorials.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

using namespace shell;

TEST(Tutorials, SplitAndItems) {
  TempDir d;
  d.write("t/a.nvot",
          "t:40:\nt:x:bad size\nt:24:前半:后半\r\nimg:tutorial/a.png\n\nnote:ignored\nt\n");
  auto lines = split_nvot(d.str() + "t/a");
  // Seven newlines give eight lines: the blank one in the middle and the empty one after the last
  // newline both count.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2], (std::vector<std::string>{"t", "24", "前半", "后半"}));
  auto items = tutorial_items(lines);
  // The three sized "t" lines, the image and the lone "t" become items; blank lines and the
  // unknown "note" are dropped.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].font_size, 40);
  EXPECT_EQ(items[0].text, "");
  EXPECT_EQ(items[1].font_size, 0);  // not a number
  EXPECT_EQ(items[2].text, "前半");  // only the part before the colon
  EXPECT_EQ(items[3].kind, TutorialItem::kImage);
  EXPECT_EQ(items[3].text, "tutorial/a.png");
  EXPECT_EQ(items[4].text, "");  // "t" alone: empty text of size 0
  EXPECT_TRUE(split_nvot(d.str() + "t/missing").empty());
}

TEST(Tutorials, ListsOnlyNvotFiles) {
  TempDir d;
  d.write("t/2 播放.nvot", "");
  d.write("t/10 编辑.nvot", "");
  d.write("t/1 谱面库.nvot", "");
  d.write("t/readme.txt", "");
  d.write("t/.nvot", "");
  // Ordered by leading number: comparing text would put "10" before "2". The file named just
  // ".nvot" has no title and is left out.
  EXPECT_EQ(list_tutorials(d.str() + "t"),
            (std::vector<std::string>{"1 谱面库", "2 播放", "10 编辑"}));
}

TEST(Tutorials, CaptionCutKeepsWholeCharacters) {
  auto fits = [](const std::string& s) { return s.size() <= 7; };
  // Two characters take 6 of the 7 bytes; a third would need 9.
  EXPECT_EQ(cut_caption("谱面库教程", fits), "谱面");  // 3 bytes per character
  EXPECT_EQ(cut_caption("abc", fits), "abc");
}

TEST(Tutorials, BuiltInTextsAreWellFormed) {
  std::string folder = std::string(ORVALITH_SOURCE_DIR) + "/assets/texts/tutorials/";
  auto names = list_tutorials(folder);
  ASSERT_GE(names.size(), 5u);
  for (const auto& n : names) {
    auto items = tutorial_items(split_nvot(folder + n));
    EXPECT_FALSE(items.empty()) << n;
    for (const auto& it : items) {
      if (it.kind == TutorialItem::kText) {
        // A size that is missing or not a number parses as 0, so this catches a malformed text
        // line.
        EXPECT_GT(it.font_size, 0) << n;
      }
    }
  }
}

TEST(Credits, SelectingKeepsDescriptionForCategories) {
  CreditsSelection s;
  s.select("SDL2");
  EXPECT_EQ(s.title, "SDL2");
  std::string desc = s.description;
  EXPECT_FALSE(desc.empty());
  s.select("Referenced");
  EXPECT_EQ(s.title, "Referenced");
  EXPECT_EQ(s.description, desc);
  ASSERT_EQ(credits().size(), 3u);
  EXPECT_EQ(credits()[2].name, "Special Thanks");
}
