/*
 * Reads files whole and replaces them atomically, in two variants. The plain functions hand the
 * path to the system, which follows links in its folders. The nofollow pair first walks the
 * folders through open_folder_nofollow and then works relative to the descriptor it returns, so
 * swapping a folder for a link later cannot redirect the call. Both writers follow one order: new
 * temporary file, mode, data, fsync, close, rename. A failure before the rename leaves the
 * target's old content in place.
 */
#include "core/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

#include "core/text.h"

namespace ordvane {

Outcome<std::string> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX systems, so folders are turned away here, before
  // the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(os_error_text(EISDIR));
  }
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return fail(os_error_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Outcome<void> create_folders(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  // Success means that a folder stands at the path, which a link to a folder also satisfies.
  if (!std::filesystem::is_directory(dir, ec)) return fail(os_error_text(ENOTDIR));
  return {};
}

Outcome<void> write_file_atomic(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent. The temporary file must share the target's folder, since
  // rename cannot cross file systems.
  if (dir.empty()) dir = ".";
  std::random_device rd;
  std::filesystem::path tmp;
  int fd = -1;
  // O_EXCL makes open fail on a name already taken, so another file is never overwritten. Only
  // that case draws a new random name, up to eight times.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(rd()));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  if (fd < 0) return fail(os_error_text(EEXIST));
  // Takes the error by value: the caller's errno is read before close and unlink can change it.
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(os_error_text(err));
  };
  // The umask trims the mode given to open; fchmod sets it in full.
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  const char* p = contents.data();
  std::size_t left = contents.size();
  // write may accept only part of the data, so the loop goes on from where it stopped.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) return abandon(errno);
  // abandon is not used from here on, because it would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  return {};
}

// ---- opening exactly a checked path -------------------------------------------------

namespace {

// Owns one descriptor, with -1 for none. Moving leaves -1 behind, so just one owner closes it.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  // The swap hands the old descriptor to the source, whose destructor closes it when it is a
  // temporary, as in `at = Fd(next)`.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A link where a folder was expected reads as one (O_PATH reports ENOTDIR).
int folder_error(int dirfd, const char* name, int err) {
  struct stat st {};
  if (err == ENOTDIR && ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return err;
}

// The folder `dir` (absolute), one component at a time from the root.
Outcome<Fd> open_folder_nofollow(const std::filesystem::path& dir, bool create) {
  // O_PATH gives a handle that serves as the base for openat without needing read permission on
  // the folder.
  Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.fd < 0) return fail(os_error_text(errno));
  // The root is dropped here, so a relative path would also be walked from "/".
  for (const auto& part : dir.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    // ".." would climb out of the folder reached so far.
    if (name == "." || name == "..") return fail(os_error_text(EINVAL));
    // O_NOFOLLOW guards only the last component of a path, which is why each folder is opened by
    // itself.
    int next = ::openat(at.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means that someone else made the entry in the meantime; the open below still
      // refuses it if it is a link or no folder.
      if (::mkdirat(at.fd, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(os_error_text(errno));
      next = ::openat(at.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) return fail(os_error_text(folder_error(at.fd, name.c_str(), errno)));
    at = Fd(next);
  }
  return at;
}

std::string mib_text(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

Outcome<std::string> read_file_nofollow(const std::filesystem::path& path, std::size_t max_bytes) {
  auto dir = open_folder_nofollow(path.parent_path(), false);
  if (!dir) return fail(dir.error());
  const std::string name = path.filename().string();
  // Without waiting: a pipe would otherwise hold the call until someone writes to it.
  Fd fd(::openat(dir->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks hold for the very file that is read.
  if (::fstat(fd.fd, &st) != 0) return fail(os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  // An early refusal by the reported size; the loop counts again, because the file may grow while
  // it is read.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail("the file is larger than " + mib_text(max_bytes));
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > max_bytes) return fail("the file is larger than " + mib_text(max_bytes));  // it grew
  }
  return out;
}

Outcome<void> write_file_nofollow(const std::filesystem::path& path, std::string_view contents) {
  auto dir = open_folder_nofollow(path.parent_path(), true);
  if (!dir) return fail(dir.error());
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail(os_error_text(EISDIR));
  mode_t mode = 0644;
  struct stat st {};
  // Looks at the entry itself, not at a link's target. An existing file with mode 0600 keeps 0600,
  // while a new file or a replaced link gets 0644.
  if (::fstatat(dir->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
    if (S_ISREG(st.st_mode))
      mode = st.st_mode & 07777;
    else if (!S_ISLNK(st.st_mode))  // a link in its place is replaced, never followed
      return fail("not a regular file");
  } else if (errno != ENOENT) {
    return fail(os_error_text(errno));
  }
  std::random_device rd;
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 8 && fd.fd < 0; ++attempt) {
    tmp = "." + name + ".tmp" + std::to_string(rd());
    fd = Fd(::openat(dir->fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.fd < 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  if (fd.fd < 0) return fail(os_error_text(EEXIST));
  // Only removes the temporary file; the descriptor is left to Fd's destructor.
  auto abandon = [&](int err) {
    ::unlinkat(dir->fd, tmp.c_str(), 0);
    return fail(os_error_text(err));
  };
  if (::fchmod(fd.fd, mode) != 0) return abandon(errno);
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd.fd) != 0) return abandon(errno);
  // The exchange clears the field before the close, so the destructor cannot close the same number
  // again, even when close fails.
  if (::close(std::exchange(fd.fd, -1)) != 0) return abandon(errno);
  // Both names are relative to the same open folder, so the rename stays in it even if its path
  // has changed.
  if (::renameat(dir->fd, tmp.c_str(), dir->fd, name.c_str()) != 0) return abandon(errno);
  return {};
}

}  // namespace ordvane
