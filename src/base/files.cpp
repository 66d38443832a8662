/*
 * Reads files whole or through a mapping, and replaces files by way of temporaries. New contents
 * go into a randomly named file in the target's own folder, are flushed, and take the target's
 * name in a single rename, so a failure before the rename leaves the old file as it was. The
 * single-file helpers and commit_all both run on TempFile, whose steps go write, finish,
 * put_in_place, then a flush of the folder. Names in use by this process sit in one set behind a
 * mutex. remove_leftovers consults that set for its own pid and asks the system about other pids,
 * so it deletes just what no running process claims.
 */
#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace base {

namespace {

// temp_owner parses names by this prefix, and its leading dot is why remove_leftovers looks for a
// second dot from index 1 on. Changing it makes files left under the old prefix unrecognisable to
// the cleanup.
constexpr std::string_view kTempPrefix = ".orvtmp-";

// Temporaries this process is writing now, so its own cleanup leaves them alone.
std::mutex& live_mutex() {
  // A function-local static is built on first use, so the lock and the set work even when called
  // during static initialisation elsewhere.
  static std::mutex m;
  return m;
}
std::set<std::string>& live_names() {
  static std::set<std::string> s;
  return s;
}
void mark_live(const std::string& path) {
  std::lock_guard lock(live_mutex());
  live_names().insert(path);
}
void unmark_live(const std::string& path) {
  std::lock_guard lock(live_mutex());
  live_names().erase(path);
}
bool is_live(const std::string& path) {
  std::lock_guard lock(live_mutex());
  return live_names().count(path) != 0;
}

// Keeps the slash, so a file name can be appended directly: "a/b.txt" gives "a/" and "b.txt" gives
// "". Temporaries need the target's own folder because a rename cannot cross file systems.
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only proposes a name and reserves nothing. Callers create the entry with a call that fails if
// the name exists (O_EXCL, mkdir, link). Each thread has its own generator, so no lock is needed.
std::string random_temp_path(const std::string& folder) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string tag;
  // Both r and i are declared here: r is one 64-bit draw, read off as six base-36 digits from the
  // lowest up.
  for (uint64_t r = rng(), i = 0; i < 6; ++i, r /= 36) tag += digits[r % 36];
  return folder + std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + tag;
}

// The pid in ".orvtmp-<pid>-<tag>[.more]", or -1.
long temp_owner(std::string_view name) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return -1;
  name.remove_prefix(kTempPrefix.size());
  long pid = 0;
  size_t i = 0;
  // Ten digits at most, so pid cannot overflow a 64-bit long. An eleventh digit then stands where
  // the "-" must be and the name is refused. ".orvtmp-123-abc" stops at i = 3 with pid 123.
  for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i)
    pid = pid * 10 + (name[i] - '0');
  if (i == 0 || i >= name.size() || name[i] != '-' || pid <= 0) return -1;
  return pid;
}

// Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
// belongs to another user, so it counts as alive.
bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

bool sync_folder(const std::string& folder) {
  // An empty folder comes from a target without a slash and means the current directory.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::fsync(fd);  // some file systems refuse to sync a folder; the rename stands anyway
  ::close(fd);
  return true;
}

}  // namespace

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length is given explicitly because the third character is NUL; a view built from the bare
  // literal would end before it.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // "C:" and "c:x" are refused, while "ab:c" passes because its colon is not the second character.
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return !drive;
}

std::optional<std::string> read_file(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // fread returns 0 both at the end and on an error, so only ferror tells them apart. After an
  // error the part already read is dropped rather than returned as the whole file.
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return data;
}

MappedFile::~MappedFile() { close(); }

void MappedFile::close() {
  // mapped_ is non-zero only for a real mapping. In the other case data_ points into copy_, which
  // frees itself and must not reach munmap.
  if (mapped_) munmap(const_cast<char*>(data_), mapped_);
  data_ = nullptr;
  size_ = readable_ = mapped_ = released_ = 0;
  copy_.clear();
  copy_.shrink_to_fit();
}

bool MappedFile::open(const std::string& path, std::size_t padding, std::string* error) {
  close();
  // Takes the error number as an argument because closing the descriptor first may overwrite
  // errno.
  auto fail = [&](int err) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(err);
    return false;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return fail(e);
  }
  // Opening a folder read-only succeeds on Linux, so it has to be turned away here to give a clear
  // reason.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (S_ISREG(st.st_mode)) {
    std::size_t size = static_cast<std::size_t>(st.st_size);
    // Rounds up to whole pages: 5000 bytes with 64 of padding and 4096-byte pages give 9159 / 4096
    // = 2 pages, 8192 bytes. An empty file without padding gives 0, which mmap refuses, hence the
    // one page below.
    std::size_t total = (size + padding + page - 1) / page * page;
    if (total == 0) total = page;
    // Zero pages first, the file over their start: what lies past its end reads as zeros.
    void* base = mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // MAP_FIXED lays the file over the start of the range just reserved, leaving the zero pages
    // behind it. An empty file skips this step since a mapping of length 0 is an error.
    if (base != MAP_FAILED && size > 0 &&
        mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
      munmap(base, total);
      base = MAP_FAILED;
    }
    if (base != MAP_FAILED) {
      ::close(fd);
      // The mapping outlives its descriptor, so closing the file first is fine.
      data_ = static_cast<const char*>(base);
      size_ = size;
      mapped_ = readable_ = total;
      return true;
    }
  }
  // Not a plain file, or the mapping was refused: read it whole.
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt a read from a pipe before any data came; that is no failure, so the
    // read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      copy_.clear();
      return fail(e);
    }
    if (n == 0) break;
    copy_.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The size is taken before the padding goes in, and data_ after it, because append may move the
  // buffer.
  size_ = copy_.size();
  copy_.append(padding, '\0');
  data_ = copy_.data();
  readable_ = copy_.size();
  return true;
}

void MappedFile::release_before(std::size_t end) {
  if (!mapped_) return;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds down, so the page holding byte `end` stays: 10000 with 4096-byte pages gives 8192. Both
  // ends of the range are then page-aligned, as madvise requires of its start, and released_ only
  // grows until close().
  end = std::min(end, size_) / page * page;
  if (end <= released_) return;
  madvise(const_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

// A failing step stops the chain, and the destructor of `tmp` then removes whatever temporary is
// left.
bool write_file_atomic(const std::string& path, std::string_view data, std::string* error) {
  TempFile tmp(path);
  if (!tmp.ok()) {
    if (error) *error = tmp.error();
    return false;
  }
  return tmp.write(data, error) && tmp.commit(error);
}

bool copy_file_atomic(const std::string& src, const std::string& dst, std::string* error) {
  FILE* in = std::fopen(src.c_str(), "rb");
  if (!in) {
    if (error) *error = "cannot read " + src + ": " + std::strerror(errno);
    return false;
  }
  TempFile tmp(dst);
  bool ok = tmp.ok();
  if (!ok && error) *error = tmp.error();
  char buf[1 << 16];
  size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = tmp.write({buf, n}, error);
  // Checked before commit, so a source that failed halfway does not replace dst with a shortened
  // copy.
  if (ok && std::ferror(in)) {
    ok = false;
    if (error) *error = "cannot read " + src;
  }
  std::fclose(in);
  return ok && tmp.commit(error);
}

TempFile::TempFile(std::string target) : target_(std::move(target)) {
  std::string folder = folder_of(target_);
  for (int tries = 0; tries < 100; ++tries) {
    std::string p = random_temp_path(folder);
    // O_EXCL makes the call fail if the name is taken, even by a link, so an existing entry is not
    // overwritten.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      fd_ = fd;
      path_ = std::move(p);
      mark_live(path_);
      return;
    }
    // Only a name already taken is worth another draw. Other errors, such as a missing folder,
    // would repeat, and leaving at once keeps errno for the message below.
    if (errno != EEXIST) break;
  }
  error_ = "cannot write " + target_ + ": " + std::strerror(errno);
}

// The new object takes over the file and its entry in the live set. Clearing the other's path and
// descriptor keeps its destructor from closing or deleting what now belongs here; a moved-from
// string is not guaranteed to be empty.
TempFile::TempFile(TempFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      fd_(other.fd_),
      finished_(other.finished_) {
  other.path_.clear();
  other.fd_ = -1;
}

TempFile::~TempFile() { discard(); }

// The message is built first because discard() closes and unlinks, which may change errno. It
// stays in error_, so later write or finish calls report this first cause.
bool TempFile::fail(const char* what, std::string* error) {
  error_ = "cannot write " + target_ + ": " + what + ": " + std::strerror(errno);
  if (error) *error = error_;
  discard();
  return false;
}

bool TempFile::write(std::string_view data, std::string* error) {
  if (fd_ < 0) {
    if (path_.empty()) {
      if (error) *error = error_.empty() ? "cannot write " + target_ : error_;
      return false;
    }
    // Someone else wrote the file by name; append after what is there.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) return fail("open", error);
  }
  size_t off = 0;
  // One write call may take only part of the data, so the loop goes on from the offset reached.
  while (off < data.size()) {
    ssize_t w = ::write(fd_, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail("write", error);
    }
    off += static_cast<size_t>(w);
  }
  return true;
}

void TempFile::start_writeback() {
  // A length of 0 means up to the end of the file. The result is ignored since this is only a head
  // start: finish() does the flush that counts.
  if (fd_ >= 0) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool TempFile::finish(std::string* error) {
  if (path_.empty()) {
    if (error) *error = error_.empty() ? "cannot write " + target_ : error_;
    return false;
  }
  if (finished_) return true;
  struct stat mine {};
  bool flushed = false;
  if (fd_ >= 0) {
    int fd = fd_;
    // Cleared before anything can fail, because fail() calls discard(), which would otherwise
    // close the same descriptor a second time.
    fd_ = -1;
    if (::fsync(fd) != 0) {
      ::close(fd);
      return fail("flush", error);
    }
    // Device and inode number together identify the file, so the comparison below can tell whether
    // the path still leads to it. If fstat fails, the file is simply flushed again by name.
    flushed = ::fstat(fd, &mine) == 0;
    if (::close(fd) != 0) return fail("close", error);
  }
  // A library may have replaced the file by name since we made it: flush what is there now,
  // unless it is still the file just flushed (every flush waits for the disk).
  struct stat now {};
  if (flushed && ::stat(path_.c_str(), &now) == 0 && now.st_dev == mine.st_dev &&
      now.st_ino == mine.st_ino) {
    finished_ = true;
    return true;
  }
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("flush", error);
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("flush", error);
  }
  ::close(fd);
  finished_ = true;
  return true;
}

bool TempFile::commit(std::string* error) {
  if (!put_in_place(error)) return false;
  sync_folder(folder_of(target_));
  return true;
}

// After the rename the temporary's name no longer exists. Clearing path_ keeps the destructor from
// unlinking it and makes ok() false, so a second call fails in finish().
bool TempFile::put_in_place(std::string* error) {
  if (!finish(error)) return false;
  if (std::rename(path_.c_str(), target_.c_str()) != 0) return fail("rename", error);
  unmark_live(path_);
  path_.clear();
  return true;
}

// Calling it again does nothing, because the first call leaves no descriptor and no path. After a
// successful put_in_place it does not touch the target.
void TempFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  unmark_live(path_);
  path_.clear();
}

// Runs in stages: finish all files, link backups of the old targets, rename one by one, then flush
// the folders. The order matters, since until the first rename any failure can be answered by
// dropping the temporaries alone.
bool commit_all(const std::vector<TempFile*>& files, std::string* error) {
  auto discard_all = [&] {
    for (TempFile* f : files) f->discard();
  };
  for (TempFile* f : files) {
    if (!f->finish(error)) {
      discard_all();
      return false;
    }
  }
  // Hard links keep the old contents until every rename has been made.
  struct Undo {
    std::string target, backup;
    bool existed = false;
  };
  std::vector<Undo> undo;
  for (TempFile* f : files) {
    Undo u{f->target(), "", false};
    struct stat st {};
    // lstat looks at the entry itself, so a link that leads nowhere still counts as existing and
    // is not taken for a new target on undo.
    u.existed = ::lstat(u.target.c_str(), &st) == 0;
    if (u.existed) {
      std::string b = random_temp_path(folder_of(u.target));
      if (::link(u.target.c_str(), b.c_str()) == 0) {
        mark_live(b);
        u.backup = b;
      }
    }
    undo.push_back(std::move(u));
  }
  auto drop_backups = [&] {
    for (auto& u : undo)
      if (!u.backup.empty()) {
        ::unlink(u.backup.c_str());
        unmark_live(u.backup);
      }
  };
  // The folders are flushed once all the renames are made, each once: it is the renames that
  // must reach the disk, and every flush waits for it.
  std::vector<std::string> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string why;
    std::string folder = folder_of(files[i]->target());
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
    if (!files[i]->put_in_place(&why)) {
      // Undoes only the renames before i. If the third of three files fails, targets 0 and 1 are
      // handled: a backup is renamed back over the new file, and a target that did not exist
      // before is deleted.
      for (size_t k = 0; k < i; ++k) {
        if (!undo[k].backup.empty()) {
          if (std::rename(undo[k].backup.c_str(), undo[k].target.c_str()) == 0) {
            unmark_live(undo[k].backup);
            undo[k].backup.clear();
          }
        } else if (!undo[k].existed) {
          ::unlink(undo[k].target.c_str());
        }
      }
      drop_backups();
      discard_all();
      if (error) *error = why;
      return false;
    }
  }
  for (const auto& folder : folders) sync_folder(folder);
  drop_backups();
  return true;
}

// mkdir fails on a name that exists, so it reserves the folder just as O_EXCL does for files. An
// empty parent means the current directory. The name is marked live, so this process's own cleanup
// leaves the folder alone.
std::string make_temp_dir(const std::string& parent, std::string* error) {
  std::string folder = parent;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int tries = 0; tries < 100; ++tries) {
    std::string p = random_temp_path(folder);
    if (::mkdir(p.c_str(), 0755) == 0) {
      mark_live(p);
      return p;
    }
    if (errno != EEXIST) break;
  }
  if (error) *error = "cannot create a temporary folder in " + parent + ": " + std::strerror(errno);
  return "";
}

bool is_temp_name(std::string_view name) {
  if (temp_owner(name) > 0) return true;
  // The older pattern needs something before ".tmp" and only digits after it: "a.json.tmp12"
  // matches, while ".tmp12", "a.tmp" and "a.tmp1x" do not.
  size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || at == 0 || at + 4 == name.size()) return false;
  return name.find_first_not_of("0123456789", at + 4) == std::string_view::npos;
}

int remove_leftovers(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  // Names are collected first and deleted afterwards, since it is unspecified whether a directory
  // iterator notices changes made while it runs.
  std::vector<fs::path> doomed;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_temp_name(name)) continue;
    long pid = temp_owner(name);
    if (pid > 0) {
      // ".orvtmp-<pid>-<tag>" and whatever a library made beside it ("<ours>.XXXXXX").
      std::string own = it->path().string();
      // Starts at 1 to pass the leading dot. ".orvtmp-12-abc.XyZ" is cut back to ".orvtmp-12-abc",
      // so a library's side file lives exactly as long as the temporary it belongs to.
      size_t dot = name.find('.', 1);
      if (dot != std::string::npos) own.resize(own.size() - (name.size() - dot));
      if (pid == ::getpid() ? is_live(own) : process_alive(pid)) continue;
    } else if (it->symlink_status(ec).type() != fs::file_type::regular) {
      continue;  // the older pattern only ever named files
    }
    doomed.push_back(it->path());
  }
  int removed = 0;
  for (const auto& p : doomed) {
    // remove_all takes a link itself, never what it points to.
    if (fs::remove_all(p, ec) > 0 && !ec) ++removed;
  }
  return removed;
}

}  // namespace base
