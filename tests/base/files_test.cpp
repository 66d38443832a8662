// Atomic writes, our temporary names, leftovers of a killed writer, plain names.
#include "base/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// Exercises the file helpers on real folders, each made under a random name and removed when its
// owner goes out of scope, so one test can hold two. Failures are provoked for real, by a limit on
// written bytes, a deleted temporary or a folder in the target's place. Afterwards the tests read
// the contents back and compare the folder's sorted names with an exact list, so a forgotten
// temporary file fails them as surely as a damaged target.
struct Dir {
  fs::path path;
  Dir() {
    path = fs::temp_directory_path() / ("orvalith_base_" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string slurp(const std::string& p) { return base::read_file(p).value_or("<none>"); }
void put(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Gives the id of a process that has just ended. The wait matters: until it is reaped, an ended
// child still exists as far as kill and the process table are concerned. _exit keeps the child
// from running the test program's exit handlers.
long dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

TEST(PlainName, Table) {
  for (std::string ok : {"a.json", ".editor", "a..b", "中文.ogg", "ab:c", "1:2", "name with space"})
    EXPECT_TRUE(base::is_plain_name(ok)) << ok;
  // One letter before a colon is refused as a drive, while "ab:c" and "1:2" pass. The last entry
  // needs its length of 3: without it the string would stop at the zero byte and be the plain name
  // "a".
  for (std::string bad :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
        std::string("/"), std::string("C:x"), std::string("c:"), std::string("a\0b", 3)})
    EXPECT_FALSE(base::is_plain_name(bad)) << bad;
}

TEST(AtomicWrite, ReplacesWholeOrKeepsTheOldFile) {
  Dir d;
  std::string target = d / "chart.json";
  ASSERT_TRUE(base::write_file_atomic(target, "first"));
  ASSERT_TRUE(base::write_file_atomic(target, "second"));
  EXPECT_EQ(slurp(target), "second");

  std::string big(64 * 1024, 'x'), err;
  {
    // 64 KiB against a limit of 4096 bytes makes the write fail after it has begun. The block
    // lifts the limit again before the results are checked.
    FullDiskAfter full(4096);
    EXPECT_FALSE(base::write_file_atomic(target, big, &err));
  }
  EXPECT_NE(err.find("chart.json"), std::string::npos) << err;
  EXPECT_EQ(slurp(target), "second");
  EXPECT_EQ(d.names(), std::vector<std::string>{"chart.json"});

  // A missing parent folder is an error, not something to create, and the message carries the path
  // as far as that folder.
  EXPECT_FALSE(base::write_file_atomic(d / "missing/x.json", "x", &err));
  EXPECT_NE(err.find("missing/x.json"), std::string::npos) << err;
}

TEST(AtomicWrite, CopyStreamsAndKeepsTheOldFileOnFailure) {
  Dir d;
  put(d / "src.ogg", std::string(200000, 's'));
  put(d / "dst.ogg", "old");
  {
    FullDiskAfter full(4096);
    EXPECT_FALSE(base::copy_file_atomic(d / "src.ogg", d / "dst.ogg"));
  }
  EXPECT_EQ(slurp(d / "dst.ogg"), "old");
  ASSERT_TRUE(base::copy_file_atomic(d / "src.ogg", d / "dst.ogg"));
  EXPECT_EQ(slurp(d / "dst.ogg"), std::string(200000, 's'));
  // A missing source must fail without touching the good copy; the names below show that neither
  // failed copy left a temporary.
  EXPECT_FALSE(base::copy_file_atomic(d / "none.ogg", d / "dst.ogg"));
  EXPECT_EQ(d.names(), (std::vector<std::string>{"dst.ogg", "src.ogg"}));
}

TEST(TempFile, NamesAreShortDistinctAndIndependentOfTheTarget) {
  Dir d;
  // 255 bytes is the longest name most file systems allow; a suffix on it would not fit.
  std::string longest(251, 'n');
  longest += ".png";
  // Two writers on one target at once, whose name is already 251 + 4 = 255 bytes long. Their
  // temporaries must differ, stay short, and lie in the target's own folder, since a rename cannot
  // cross file systems.
  base::TempFile a(d / longest), b(d / longest);
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a.path(), b.path());
  EXPECT_LT(fs::path(a.path()).filename().string().size(), 32u);
  EXPECT_EQ(fs::path(a.path()).parent_path(), d.path);
  ASSERT_TRUE(a.write("A"));
  ASSERT_TRUE(a.commit());
  EXPECT_EQ(slurp(d / longest), "A");
  ASSERT_TRUE(base::write_file_atomic(d / longest, "B"));
  EXPECT_EQ(slurp(d / longest), "B");
}

TEST(TempFile, CommitAllRenamesNothingUnlessEveryFileIsWritten) {
  Dir d;
  for (auto n : {"a", "b", "c"}) put(d / n, std::string("old ") + n);
  {
    base::TempFile a(d / "a"), b(d / "b"), c(d / "c");
    ASSERT_TRUE(a.write("new a") && b.write("new b") && c.write("new c"));
    ::unlink(c.path().c_str());  // the last one is gone before it could be flushed
    // The first two files were fully written, yet neither may be renamed once the third has
    // failed.
    EXPECT_FALSE(base::commit_all({&a, &b, &c}));
  }
  EXPECT_EQ(slurp(d / "a"), "old a");
  EXPECT_EQ(slurp(d / "b"), "old b");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a", "b", "c"}));

  // A rename that fails late (the target became a folder) brings back what was replaced.
  fs::remove(d / "c");
  fs::create_directories(d / "c/inside");
  {
    // The three targets need different undoing: "a" has old text to bring back, "new" did not
    // exist and must vanish again, and "c" is a folder, which a file cannot be renamed over.
    base::TempFile a(d / "a"), n(d / "new"), c(d / "c");
    ASSERT_TRUE(a.write("new a") && n.write("new") && c.write("new c"));
    std::string err;
    EXPECT_FALSE(base::commit_all({&a, &n, &c}, &err));
    EXPECT_NE(err.find("rename"), std::string::npos) << err;
  }
  EXPECT_EQ(slurp(d / "a"), "old a");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a", "b", "c"}));

  // With the folder out of the way the same kind of commit goes through, which shows that the
  // obstacle alone caused the failure.
  fs::remove_all(d / "c");
  base::TempFile a(d / "a"), c(d / "c");
  ASSERT_TRUE(a.write("new a") && c.write("new c"));
  ASSERT_TRUE(base::commit_all({&a, &c}));
  EXPECT_EQ(slurp(d / "a"), "new a");
  EXPECT_EQ(slurp(d / "c"), "new c");
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Leftovers, OnlyOurOwnNamesOfGoneWritersAreRemoved) {
  Dir d, outside;
  put(outside / "keep.txt", "precious");
  // The parent process is a handy live writer: it is another process and still running during the
  // test.
  std::string dead = std::to_string(dead_pid()), alive = std::to_string(::getppid());
  std::string self = std::to_string(::getpid());
  // Removed: the older suffix, a dead writer's file and folder, a library's temporary beside
  // ours, our own pid's name that nothing here is writing (a previous run with the same pid).
  for (auto n : {"chart.json.tmp12345", "out.pez.tmp7"}) put(d / n, "junk");
  put(d / (".orvtmp-" + dead + "-abc123"), "junk");
  fs::create_directories(d / (".orvtmp-" + dead + "-dir001") + "/sub");
  put(d / (".orvtmp-" + dead + "-zzz999.Xy12Ab"), "junk");
  put(d / (".orvtmp-" + self + "-old000"), "junk");
  // Only the link itself may go; following it would delete keep.txt in the other folder, which is
  // checked at the end.
  fs::create_directory_symlink(outside.path, d / (".orvtmp-" + dead + "-link01"));
  // Kept: another live process's, one this process is writing, and names that only look alike.
  put(d / (".orvtmp-" + alive + "-live01"), "busy");
  // This temporary carries the same process id as the "-old000" file above, so the id alone cannot
  // decide; the object has to be alive during the cleanup for its file to be kept.
  base::TempFile mine(d / "chart.json");
  ASSERT_TRUE(mine.ok());
  std::string dir = base::make_temp_dir(d.path.string());
  ASSERT_FALSE(dir.empty());
  for (auto n : {"song.tmp", "a.tmpx1", "x.orvtmp-1-a", ".orvtmp-x-1", "chart.json"})
    put(d / n, "user");

  // Two with the older suffix, four of the dead writer (file, folder, library temporary, link) and
  // one stale name with our own id make 7; the folder and its "sub" count once.
  EXPECT_EQ(base::remove_leftovers(d.path.string()), 7);
  std::vector<std::string> want = {".orvtmp-" + alive + "-live01",
                                   ".orvtmp-x-1",
                                   fs::path(dir).filename().string(),
                                   fs::path(mine.path()).filename().string(),
                                   "a.tmpx1",
                                   "chart.json",
                                   "song.tmp",
                                   "x.orvtmp-1-a"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(d.names(), want);
  EXPECT_EQ(slurp(outside / "keep.txt"), "precious");
}
