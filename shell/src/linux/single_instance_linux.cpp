// The single-instance layer on Linux, in place of the named mutex and the
// hidden message window: a lock (flock) on a file in the user's runtime
// folder, and a Unix-domain socket in a folder only the user can enter. The
// message carries the same tag and gets the same answer; its data keeps the
// directory and arguments as bytes, each ended by a NUL, since a path here
// may hold "|" and bytes that are not UTF-8:
//   request: tag (u64, little-endian), length (u32, little-endian), data
//   answer:  the receiver's result (i64, little-endian)
// The kernel lets go of the lock when the process ends, also after a crash;
// a socket left behind by a crash is replaced by the next first instance,
// which holds the lock.

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>

#include "velmor/shell/file_handle.hpp"
#include "velmor/shell/single_instance.hpp"

namespace velmor::shell {

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kAnswerBytes = 8;
// Far more than any command line; a peer that announces more is not read.
constexpr std::uint32_t kMaxHandOverDataBytes = 16u * 1024u * 1024u;
// Hand-overs waiting for their data at once; more are turned away.
constexpr size_t kMaxPendingHandOvers = 32;
constexpr int kListenBacklog = 16;

std::string runtime_folder() {
  // $XDG_RUNTIME_DIR, or GLib's fallback when the session has none.
  return g_get_user_runtime_dir();
}

/// Opens the private folder (created when `create`), refusing one that
/// another user owns or others may enter.
FileHandle open_private_folder(const std::string& path, bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FileHandle();
  FileHandle dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return FileHandle();
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return FileHandle();
  if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) return FileHandle();
  return dir;
}

/// The socket's address through the folder's descriptor: as short as the
/// address allows, however deep the runtime folder lies.
bool socket_address(int dir_fd, const std::string& name, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void put_le(Bytes& out, std::uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_le(const std::uint8_t* p, size_t bytes) {
  std::uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

/// Waits for `events` on `fd` until the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    if (n == 0 && Clock::now() >= deadline) return false;
    if (n < 0 && errno != EINTR) return false;
  }
}

class LinuxInstance final : public InstancePlatform {
 public:
  ~LinuxInstance() override { release(); }

  bool create_mutex(const InstanceNames& names) override {
    const std::string path = runtime_folder() + "/" + names.mutex;
    lock_ = FileHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_) {
      std::fprintf(stderr, "velmor: cannot open the instance lock %s: %s\n", path.c_str(), std::strerror(errno));
      return true;  // no instance can be found either: run as the first
    }
    while (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      return errno != EWOULDBLOCK;
    }
    return true;
  }

  Sent send_to_running(const InstanceNames& names, std::uint64_t tag, const Bytes& data,
                       std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    const FileHandle dir = open_private_folder(runtime_folder() + "/" + names.window_class, false);
    sockaddr_un addr{};
    if (!dir || !socket_address(dir.get(), names.window_title, addr)) return Sent::NoWindow;
    FileHandle sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock || ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      return Sent::NoWindow;
    }
    // The running instance brings its own window to the front; nothing here
    // stands in the way of that, so there is no foreground right to pass on.
    Bytes message;
    put_le(message, tag, 8);
    put_le(message, static_cast<std::uint32_t>(data.size()), 4);
    message.insert(message.end(), data.begin(), data.end());
    ::fcntl(sock.get(), F_SETFL, ::fcntl(sock.get(), F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    while (sent < message.size()) {
      const ssize_t n = ::send(sock.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        if (!wait_for(sock.get(), POLLOUT, deadline)) return Sent::NotAnswered;
      } else {
        return Sent::TurnedAway;  // the instance closed the connection mid-message
      }
    }
    // The answer is awaited, not looked at; only a whole one says that the
    // message was taken.
    std::uint8_t answer[kAnswerBytes];
    size_t got = 0;
    while (got < sizeof answer) {
      if (!wait_for(sock.get(), POLLIN, deadline)) return Sent::NotAnswered;
      const ssize_t n = ::recv(sock.get(), answer + got, sizeof answer - got, 0);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return Sent::TurnedAway;
      }
    }
    return Sent::Delivered;
  }

  bool create_window(const InstanceNames& names, Receiver receive) override {
    dir_ = open_private_folder(runtime_folder() + "/" + names.window_class, true);
    sockaddr_un addr{};
    if (!dir_ || !socket_address(dir_.get(), names.window_title, addr)) return false;
    socket_name_ = names.window_title;
    // Holding the lock, this instance owns the name: a socket left behind by
    // an instance that crashed goes.
    ::unlinkat(dir_.get(), socket_name_.c_str(), 0);
    listener_ = FileHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_.get(), kListenBacklog) != 0) {
      listener_.reset();
      return false;
    }
    receive_ = std::move(receive);
    listen_watch_ = g_unix_fd_add(listener_.get(), G_IO_IN, on_accept, this);
    return true;
  }

  void release() override {
    while (!pending_.empty()) drop(pending_.begin());
    if (listen_watch_) g_source_remove(listen_watch_);
    listen_watch_ = 0;
    if (listener_) {
      listener_.reset();
      ::unlinkat(dir_.get(), socket_name_.c_str(), 0);
    }
    dir_.reset();
    receive_ = nullptr;
    lock_.reset();  // closing the descriptor lets go of the lock
  }

  std::string current_directory() const override {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
  }

  std::vector<std::string> arguments() const override {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t start = 0;
    while (start < raw.size()) {
      const auto end = raw.find('\0', start);
      out.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }

  HandOverFormat hand_over_format() const override { return HandOverFormat::Separated; }

 private:
  struct Pending {
    LinuxInstance* owner = nullptr;
    FileHandle fd;
    Bytes buffer;
    guint watch = 0, timer = 0;
  };

  static gboolean on_accept(gint, GIOCondition, gpointer self) {
    auto* me = static_cast<LinuxInstance*>(self);
    for (;;) {
      FileHandle conn(::accept4(me->listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!conn) break;
      ucred peer{};
      socklen_t len = sizeof peer;
      // The folder admits only this user; a peer of another is turned away
      // all the same.
      if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid() ||
          me->pending_.size() >= kMaxPendingHandOvers) {
        continue;
      }
      me->pending_.emplace_back();
      auto it = std::prev(me->pending_.end());
      it->owner = me;
      it->fd = std::move(conn);
      it->watch = g_unix_fd_add(it->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                on_readable, me);
      // A sender that stops part way would otherwise hold its place for good; with enough of
      // them every later launch would be turned away.
      it->timer = g_timeout_add(static_cast<guint>(kPendingHandOverLimit.count()), on_expired, &*it);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint fd, GIOCondition, gpointer self) {
    auto* me = static_cast<LinuxInstance*>(self);
    auto it = me->pending_.begin();
    while (it != me->pending_.end() && it->fd.get() != fd) ++it;
    if (it == me->pending_.end()) return G_SOURCE_REMOVE;
    if (me->read_some(*it)) return G_SOURCE_CONTINUE;
    // Done or given up: the watch goes with the entry.
    it->watch = 0;
    me->drop(it);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_expired(gpointer pending) {
    auto* p = static_cast<Pending*>(pending);
    LinuxInstance* me = p->owner;
    auto it = me->pending_.begin();
    while (it != me->pending_.end() && &*it != p) ++it;
    if (it == me->pending_.end()) return G_SOURCE_REMOVE;
    it->timer = 0;
    me->drop(it);
    return G_SOURCE_REMOVE;
  }

  void drop(std::list<Pending>::iterator it) {
    if (it->watch) g_source_remove(it->watch);
    if (it->timer) g_source_remove(it->timer);
    pending_.erase(it);
  }

  /// Reads what has arrived; handles the message once it is whole. False
  /// when the connection is finished with.
  bool read_some(Pending& p) {
    bool ended = false;
    std::uint8_t chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(p.fd.get(), chunk, sizeof chunk, 0);
      if (n > 0) {
        p.buffer.insert(p.buffer.end(), chunk, chunk + n);
        if (p.buffer.size() >= kHeaderBytes && get_le(p.buffer.data() + 8, 4) > kMaxHandOverDataBytes) return false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ended = n == 0 || errno != EAGAIN;
      break;
    }
    if (p.buffer.size() >= kHeaderBytes) {
      const std::uint64_t tag = get_le(p.buffer.data(), 8);
      const size_t length = static_cast<size_t>(get_le(p.buffer.data() + 8, 4));
      if (p.buffer.size() >= kHeaderBytes + length) {
        const std::int64_t result =
            receive_ ? receive_(tag, std::span<const std::uint8_t>(p.buffer.data() + kHeaderBytes, length)) : 0;
        Bytes answer;
        put_le(answer, static_cast<std::uint64_t>(result), kAnswerBytes);
        // Nothing else is on its way out, so the answer fits the socket's
        // buffer; a sender that has given up misses it.
        (void)::send(p.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        return false;
      }
    }
    return !ended;
  }

  FileHandle lock_, dir_, listener_;
  std::string socket_name_;
  Receiver receive_;
  guint listen_watch_ = 0;
  std::list<Pending> pending_;
};

}  // namespace

std::unique_ptr<InstancePlatform> make_instance_platform() { return std::make_unique<LinuxInstance>(); }

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback cb) {
  return make_single_instance_service(std::move(cb), make_instance_platform());
}

}  // namespace velmor::shell
