#include <fcntl.h>
#include <sys/stat.h>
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

FileResult<bool> write_in_place(const std::string& path, const Bytes& bytes) {
  FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return FileResult<bool>::fail(os_error(errno));
  if (!write_all(fd.get(), bytes) || !fd.close()) return FileResult<bool>::fail(os_error(errno));
  return FileResult<bool>::ok(true);
}

FileResult<bool> write_resolved(const std::string& path, const Bytes& bytes);

std::string resolve_links(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}
}  // namespace

std::string os_error(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {
std::string read_error(const std::string& path, int e) { return "cannot read " + path + ": " + os_error(e); }
}  // namespace

FileResult<FileHandle> open_regular_file(const std::string& path) {
  using Result = FileResult<FileHandle>;
  // The system would read the path only up to its first NUL: another file.
  if (path.find('\0') != std::string::npos) return Result::fail(read_error(path, EINVAL));
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Result::fail(read_error(path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Result::fail(read_error(path, errno));
  if (!S_ISREG(st.st_mode)) return Result::fail("cannot read " + path + ": not a regular file");
  // Back to blocking reads for a regular file.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return Result::ok(std::move(fd));
}

FileResult<Bytes> read_open_file(const FileHandle& file, const std::string& path) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return FileResult<Bytes>::fail(read_error(path, errno));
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
      return FileResult<Bytes>::fail(read_error(path, errno));
    }
    if (n == 0) break;
    if (full) out.insert(out.end(), more, more + n);
    filled += static_cast<size_t>(n);
  }
  out.resize(filled);
  return FileResult<Bytes>::ok(std::move(out));
}

FileResult<Bytes> read_whole_file(const std::string& path) {
  auto file = open_regular_file(path);
  if (!file.value) return FileResult<Bytes>::fail(std::move(file.error));
  return read_open_file(*file.value, path);
}

FileResult<bool> write_whole_file(const std::string& requested, const Bytes& bytes) {
  auto result = requested.find('\0') != std::string::npos ? FileResult<bool>::fail(os_error(EINVAL))
                                                           : write_resolved(resolve_links(requested), bytes);
  if (!result.value) result.error = "cannot write " + requested + ": " + result.error;
  return result;
}

namespace {
FileResult<bool> write_resolved(const std::string& path, const Bytes& bytes) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return FileResult<bool>::fail(os_error(EISDIR));
  // Special files, and files with other names (hard links), are written as
  // they are: replacing them would cut the link or change what they are.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return write_in_place(path, bytes);

  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmp = dir + "/." + name + ".velmor-XXXXXX";
  FileHandle fd(::mkstemp(tmp.data()));
  if (fd.get() < 0) {
    // A folder we may not create files in can still hold a file we may
    // write: write that one in place.
    return write_in_place(path, bytes);
  }
  mode_t mode = 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
    // The replacement could not keep the file's owner: write in place.
    fd.close();
    ::unlink(tmp.c_str());
    return write_in_place(path, bytes);
  }
  const bool written = write_all(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0 &&
                       ::fsync(fd.get()) == 0;
  const int write_errno = errno;
  if (!fd.close() || !written) {
    const int e = written ? errno : write_errno;
    ::unlink(tmp.c_str());
    return FileResult<bool>::fail(os_error(e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return FileResult<bool>::fail(os_error(e));
  }
  return FileResult<bool>::ok(true);
}
}  // namespace

}  // namespace velmor::shell
