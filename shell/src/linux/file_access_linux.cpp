// Whole-file reads and writes for the file service.
//
// A write never destroys what is on disk: at every moment the file's path
// holds either the whole old text or the whole new text. The new text goes to
// a temporary beside the file, under a short name of fixed length (so it fits
// wherever the file's own name fits, and the folder is reached by descriptor,
// so a path near the system's limit works too), is flushed and then renamed
// over the file in one step. A write that cannot be made that way and keep
// the file what it is (a read-only file, a file with other names, a folder
// that takes no new file, an owner or attributes the copy cannot be given)
// is refused, and the file stays as it was. Nothing is ever written into the
// file itself, since a failure or a kill part way would leave neither text.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "velmor/shell/file_access.hpp"
#include "velmor/shell/file_handle.hpp"

namespace velmor::shell {

namespace {
constexpr size_t kReadStepBytes = 65536;
// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
// ".velmor-" + the hash of the file's name + "-" + the random part: 31 bytes, however long the
// file's own name is.
constexpr std::string_view kTempPrefix = ".velmor-";
constexpr size_t kTempHashChars = 16;
constexpr size_t kTempRandomChars = 6;
constexpr size_t kTempNameBytes = kTempPrefix.size() + kTempHashChars + 1 + kTempRandomChars;
// The temporaries of earlier versions: "." + the file's name + this + six characters.
constexpr std::string_view kOldTempInfix = ".velmor-";
constexpr int kTempAttempts = 100;
constexpr std::string_view kAclAttribute = "system.posix_acl_access";

bool write_all(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

Outcome<bool> fail_errno(int e) { return Outcome<bool>::failure(os_error(e)); }

struct Place {
  std::string dir, name;
};

Place place_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

/// The file a path names: every link followed, also one whose target does not exist yet (the
/// write then makes that target). Empty with `error` set when the links go round.
std::string resolve_links(const std::string& path, int& error) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return at;
    target.resize(static_cast<size_t>(n));
    at = target.starts_with('/') ? target : place_of(at).dir + "/" + target;
  }
  error = ELOOP;
  return {};
}

std::string name_hash(const std::string& name) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kTempHashChars, '0');
  for (size_t i = 0; i < kTempHashChars; ++i) out[i] = kHex[(h >> (4 * (kTempHashChars - 1 - i))) & 15];
  return out;
}

std::string temp_stem(const std::string& name) { return std::string(kTempPrefix) + name_hash(name) + "-"; }

bool is_temp_of(const std::string& entry, const std::string& name, const std::string& stem) {
  if (entry.size() == kTempNameBytes && entry.starts_with(stem)) return true;
  const std::string old = "." + name + std::string(kOldTempInfix);
  return entry.size() == old.size() + kTempRandomChars && entry.starts_with(old);
}

/// A new temporary beside the file, locked while it lives, so that a later save of the file can
/// tell one whose writer is gone (the lock goes with its process) from one still being written.
FileHandle make_temp(int dir_fd, const std::string& name, std::string& temp_name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string stem = temp_stem(name);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    unsigned char random[kTempRandomChars];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return FileHandle();
    temp_name = stem;
    for (const unsigned char r : random) temp_name += kChars[r % (sizeof kChars - 1)];
    FileHandle fd(::openat(dir_fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd) {
      if (errno == EEXIST) continue;
      return fd;
    }
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
  }
  errno = EEXIST;
  return FileHandle();
}

/// Removes the temporaries of `name` that a save which never ended left behind (one killed, or
/// of a machine that went down), never one whose writer is still at work.
void remove_stale_temporaries(int dir_fd, const std::string& name, const std::string& keep) {
  DIR* dir = ::fdopendir(::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
  if (!dir) return;
  ::rewinddir(dir);
  const std::string stem = temp_stem(name);
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == keep || !is_temp_of(entry, name, stem)) continue;
    FileHandle fd(::openat(dir_fd, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dir_fd, entry.c_str(), 0);
  }
  ::closedir(dir);
}

/// Gives the temporary the file's extended attributes, its access ACL among them (the system
/// keeps that one as an attribute too). Security labels are the system's to set on a new file.
Outcome<bool> copy_attributes(const std::string& path, int temp_fd) {
  ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? Outcome<bool>::success(true) : fail_errno(errno);
  std::string names(static_cast<size_t>(size), '\0');
  size = ::llistxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return fail_errno(errno);
  names.resize(static_cast<size_t>(size));
  for (size_t at = 0; at < names.size();) {
    const std::string attr = names.c_str() + at;
    at += attr.size() + 1;
    ssize_t length = ::lgetxattr(path.c_str(), attr.c_str(), nullptr, 0);
    std::string value(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) length = ::lgetxattr(path.c_str(), attr.c_str(), value.data(), value.size());
    const bool copied = length >= 0 && ::fsetxattr(temp_fd, attr.c_str(), value.data(), static_cast<size_t>(length), 0) == 0;
    if (!copied && !attr.starts_with("security.")) {
      return Outcome<bool>::failure("its extended attribute " + attr + " cannot be kept: " + os_error(errno));
    }
  }
  return Outcome<bool>::success(true);
}

/// Whether the user may not change the file, as a person judges it: for the superuser, whom the
/// system lets write anything, a file that grants writing to nobody.
bool read_only_for_user(const std::string& path, const struct stat& st) {
  if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

/// A FIFO or a device holds no text to lose: it is written as it is (a FIFO once a reader
/// comes; only writes to that path wait meanwhile).
Outcome<bool> write_special(const std::string& path, const Bytes& bytes) {
  FileHandle fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail_errno(errno);
  if (!write_all(fd.get(), bytes) || !fd.close()) return fail_errno(errno);
  return Outcome<bool>::success(true);
}

Outcome<bool> write_resolved(const std::string& path, const Bytes& bytes) {
  const Place place = place_of(path);
  FileHandle dir(::open(place.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail_errno(errno);
  struct stat st {};
  const bool exists = ::fstatat(dir.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return fail_errno(errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (S_ISLNK(st.st_mode)) return fail_errno(ELOOP);  // a link put there since it was followed
    if (!S_ISREG(st.st_mode)) return write_special(path, bytes);
    if (read_only_for_user(path, st)) return Outcome<bool>::failure(std::string(kReadOnlyFileError));
    if (st.st_nlink > 1) {
      return Outcome<bool>::failure(
          "the file has other names (hard links), which a new file in its place would not keep; "
          "save it under another name");
    }
  }

  std::string temp;
  FileHandle fd = make_temp(dir.get(), place.name, temp);
  if (!fd) {
    const int e = errno;
    if (e == EACCES || e == EPERM) {
      return Outcome<bool>::failure("its folder takes no new file, so the file cannot be replaced safely: " +
                                    os_error(e));
    }
    return fail_errno(e);
  }
  const auto discard = [&](Outcome<bool> failure) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return failure;
  };
  if (exists) {
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
      return discard(Outcome<bool>::failure("the file belongs to another user, and a new file in its place "
                                            "could not keep its owner: " + os_error(errno)));
    }
    // The folder's default ACL, which the new file took, is not the file's own.
    ::fremovexattr(fd.get(), kAclAttribute.data());
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return discard(fail_errno(errno));
    auto kept = copy_attributes(path, fd.get());
    if (!kept.value) return discard(std::move(kept));
  }
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return discard(fail_errno(errno));
  if (::renameat(dir.get(), temp.c_str(), dir.get(), place.name.c_str()) != 0) return discard(fail_errno(errno));
  // The rename itself reaches the disk with the folder. The text was flushed before it.
  ::fsync(dir.get());
  fd.reset();
  remove_stale_temporaries(dir.get(), place.name, temp);
  return Outcome<bool>::success(true);
}
}  // namespace

namespace {
std::string read_error(const std::string& path, int e) { return "cannot read " + path + ": " + os_error(e); }
}  // namespace

Outcome<FileHandle> open_regular_file(const std::string& path) {
  using Result = Outcome<FileHandle>;
  // The system would read the path only up to its first NUL: another file.
  if (path.find('\0') != std::string::npos) return Result::failure(read_error(path, EINVAL));
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Result::failure(read_error(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Result::failure(read_error(path, errno));
  if (!S_ISREG(st.st_mode)) return Result::failure("cannot read " + path + ": not a regular file");
  // Back to blocking reads for a regular file.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return Result::success(std::move(fd));
}

std::optional<std::uint64_t> open_file_size(const FileHandle& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

Outcome<Bytes> read_open_file(const FileHandle& file, const std::string& path) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Outcome<Bytes>::failure(read_error(path, errno));
  // Read straight into the answer's buffer, sized by the file. Past that size a small buffer
  // finds the end, or the rest of a file that grew meanwhile (or reported no size).
  Bytes out(static_cast<size_t>(st.st_size));
  size_t filled = 0;
  unsigned char more[kReadStepBytes];
  for (;;) {
    const bool full = filled == out.size();
    const ssize_t n = full ? ::read(file.get(), more, sizeof more)
                           : ::read(file.get(), out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Outcome<Bytes>::failure(read_error(path, errno));
    }
    if (n == 0) break;
    if (full) out.insert(out.end(), more, more + n);
    filled += static_cast<size_t>(n);
  }
  out.resize(filled);
  return Outcome<Bytes>::success(std::move(out));
}

Outcome<Bytes> read_whole_file(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file.value) return Outcome<Bytes>::failure(std::move(file.error));
  return read_open_file(*file.value, path);
}

Outcome<bool> write_whole_file(const std::string& requested, const Bytes& bytes) {
  Outcome<bool> result = fail_errno(EINVAL);
  if (requested.find('\0') == std::string::npos) {
    int error = 0;
    const std::string target = resolve_links(requested, error);
    result = error ? fail_errno(error) : write_resolved(target, bytes);
  }
  if (!result.value) result.error = "cannot write " + requested + ": " + result.error;
  return result;
}

}  // namespace velmor::shell
