// The zip wrapper: entry-name safety and archives that appear only when complete.
#include "platform/zip_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(ZipArchive, EntryNameSafety) {
  // Dots matter only when they make up a whole path component, so "a..b" and ".editor" pass.
  for (const char* ok : {"a.json", "dir/", "dir/b.png", ".editor", "a..b", "x/.hidden", "中文.ogg"})
    EXPECT_TRUE(platform::zip_entry_name_safe(ok)) << ok;
  // Besides parent steps, this covers absolute paths, backslashes, drive prefixes, and empty or
  // "." components.
  for (const char* bad : {"", "/abs", "../x", "a/../../x", "a/..", "..", "a\\..\\b", "C:x", "c:/x",
                          "./a", "a//b", "/"})
    EXPECT_FALSE(platform::zip_entry_name_safe(bad)) << bad;
}

TEST(ZipArchive, ExtractsEntriesWithTheLongestNames) {
  fs::path dir = fs::temp_directory_path() / ("orvalith_zip_long_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // 255 bytes is the usual limit for one file name on Linux, so extraction through a temporary
  // named by adding a suffix to it would fail.
  const std::string name = std::string(251, 'n') + ".png";  // 255 bytes
  platform::ZipWriter w;
  ASSERT_TRUE(w.open((dir / "long.zip").string()));
  ASSERT_TRUE(w.add(name, "pixels"));
  ASSERT_TRUE(w.commit());
  platform::ZipReader r;
  ASSERT_TRUE(r.open((dir / "long.zip").string()));
  long i = r.find(name);
  // Checked before the cast below, since a negative index would turn into a huge size_t.
  ASSERT_GE(i, 0);
  std::string err;
  EXPECT_TRUE(r.extract_to(size_t(i), (dir / name).string(), &err)) << err;
  std::ifstream in(dir / name);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pixels");
  fs::remove_all(dir);
}

TEST(ZipArchive, WritesAtomicallyAndReadsBack) {
  fs::path dir = fs::temp_directory_path() / ("orvalith_zip_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string target = (dir / "out.zip").string();
  std::ofstream(target) << "old";
  {
    platform::ZipWriter w;
    ASSERT_TRUE(w.open(target));
    ASSERT_TRUE(w.add("a.txt", "hello"));
    EXPECT_FALSE(w.add("../evil", "x"));
    EXPECT_FALSE(w.add("C:evil", "x"));
    // Dropped without commit: the old file stays and no temporary is left.
  }
  // Still the 3 bytes of "old", although one entry had been added successfully.
  EXPECT_EQ(fs::file_size(target), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  platform::ZipWriter w;
  ASSERT_TRUE(w.open(target));
  ASSERT_TRUE(w.add("a.txt", "hello"));
  // The explicit length keeps the leading zero byte; as a plain C string this would be empty.
  ASSERT_TRUE(w.add("sub/b.bin", std::string("\0\1\2", 3)));
  ASSERT_TRUE(w.commit());
  platform::ZipReader r;
  ASSERT_TRUE(r.open(target));
  ASSERT_EQ(r.entries().size(), 2u);
  EXPECT_EQ(r.read(r.find("a.txt")).value_or(""), "hello");
  EXPECT_EQ(r.read(r.find("sub/b.bin")).value_or(""), std::string("\0\1\2", 3));
  // Entry 0 is larger than 2 bytes whichever of the two it is, as they hold 5 and 3.
  EXPECT_FALSE(r.read(0, nullptr, 2));  // over the size limit
  ASSERT_TRUE(r.extract_to(r.find("a.txt"), (dir / "x.txt").string()));
  EXPECT_EQ(fs::file_size(dir / "x.txt"), 5u);

  platform::ZipWriter empty;
  ASSERT_TRUE(empty.open((dir / "empty.zip").string()));
  // An archive without entries must still commit to a file that opens.
  ASSERT_TRUE(empty.commit());
  platform::ZipReader er;
  EXPECT_TRUE(er.open((dir / "empty.zip").string()));
  EXPECT_TRUE(er.entries().empty());

  std::string error;
  // x.txt holds the extracted "hello", which is no archive.
  EXPECT_FALSE(er.open((dir / "x.txt").string(), &error));
  EXPECT_FALSE(error.empty());
  platform::ZipWriter nowhere;
  // The path runs through a regular file. The failure may show at open or only at commit, and
  // either one passes.
  EXPECT_FALSE(nowhere.open((dir / "x.txt" / "no.zip").string()) && nowhere.commit());
  fs::remove_all(dir);
}
