#pragma once
// File access shared by every writer: whole reads, atomic writes (a temporary beside the target,
// flushed to disk, renamed over it), our temporary names and the cleanup of ones a killed process
// left, and the check for "a plain name inside this folder".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// One entry directly inside a folder on every system we run on: not empty, not "." or "..", no
// "/", "\" or NUL, and no drive prefix such as "C:".
bool is_plain_name(std::string_view name);

// The whole file, or nullopt with *error set ("cannot read <path>: <reason>").
std::optional<std::string> read_file(const std::string& path, std::string* error = nullptr);

// A file mapped read-only, followed by `padding` readable zero bytes (parsers that read past the
// end in blocks need them): no copy of a big file is made. Pages already read can be handed back
// while the rest is still in use. Anything that cannot be mapped (a pipe) is read into memory.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False with *error set ("cannot read <path>: <reason>").
  bool open(const std::string& path, std::size_t padding, std::string* error = nullptr);
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes readable from data(): size() plus at least the padding asked for.
  std::size_t readable() const { return readable_; }
  // Drops the whole pages before byte `end` from memory; reading them again reads the file.
  void release_before(std::size_t end);
  void close();

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0, readable_ = 0, mapped_ = 0, released_ = 0;
  std::string copy_;  // when the file could not be mapped
};

// Writes atomically. On failure the old file is untouched, the temporary is removed, false is
// returned and *error says why.
bool write_file_atomic(const std::string& path, std::string_view data,
                       std::string* error = nullptr);

// Copies src over dst the same way, streaming.
bool copy_file_atomic(const std::string& src, const std::string& dst, std::string* error = nullptr);

// A temporary file beside `target`, to be renamed over it once complete. Its name is short and
// independent of the target's (".orvtmp-<pid>-<random>"), so a long target name still fits and two
// processes never share one. Anything may write it by path (an image or sound library); commit()
// flushes it to disk first. Destroying it uncommitted removes it.
class TempFile {
 public:
  explicit TempFile(std::string target);
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False when the temporary could not be made; error() says why.
  bool ok() const { return !path_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  // Appends to the temporary, checking every write.
  bool write(std::string_view data, std::string* error = nullptr);
  // Starts putting what is written so far on disk without waiting for it, so that the flush
  // at the end of a big file has little left to wait for.
  void start_writeback();
  // Flushes to disk and closes; the rename is left to commit().
  bool finish(std::string* error = nullptr);
  // finish(), then renames over the target.
  bool commit(std::string* error = nullptr);
  // commit() but for the flush of the folder, left to the caller.
  bool put_in_place(std::string* error = nullptr);
  void discard();

 private:
  bool fail(const char* what, std::string* error);
  std::string target_, path_, error_;
  int fd_ = -1;
  bool finished_ = false;
};

// Replaces several files together: each is flushed first and nothing is renamed unless all are.
// Should a rename still fail, the targets already replaced get their old contents back where the
// folder allows hard links.
bool commit_all(const std::vector<TempFile*>& files, std::string* error = nullptr);

// A new empty folder inside `parent` named like a temporary file; "" with *error on failure.
// Rename it into place when complete, or remove it.
std::string make_temp_dir(const std::string& parent, std::string* error = nullptr);

// True for names our temporaries take, including the older "<name>.tmp<digits>".
bool is_temp_name(std::string_view name);

// Removes what an interrupted writer left in `folder` (not below it): entries named as our
// temporaries whose process is gone. Another running process's temporaries and this process's own
// stay. Returns how many were removed.
int remove_leftovers(const std::string& folder);

}  // namespace base
