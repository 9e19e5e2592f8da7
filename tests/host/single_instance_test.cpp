/*
 * Checks how a later launch hands its folder and arguments to the instance already running. The
 * first tests cover the two byte formats, then the service that picks a role is run on a recorded
 * platform, and after that the Linux layer is tried with its real lock, socket and GLib main loop.
 * A launch first asks for the lock: if it gets it, it opens a receiver, otherwise it sends its
 * data and, depending on the result, ends or runs on its own. The last test follows a received
 * hand-over to the window and the page's event.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <thread>

#include "fake_app.hpp"
#include "runtime_dir.hpp"
#include "velmor/host/run.hpp"
#include "velmor/shell/single_instance.hpp"

using namespace velmor::shell;
using velmor::test::FakeApp;
using velmor::test::FakeWindow;
namespace fs = std::filesystem;

namespace {

// The view carries its length, so NUL bytes inside the text are copied and do not end it.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(HandOverData, Encoding) {
  const Bytes example = encode_hand_over("D:\\work", {"C:\\Apps\\editor.exe", "a.json"});
  // The folder takes 7 bytes, the program 18 and the file 6. Two separators and the closing NUL
  // make 34.
  EXPECT_EQ(example.size(), 34u);
  EXPECT_EQ(example, bytes_of(std::string("D:\\work|C:\\Apps\\editor.exe|a.json\0", 34)));
  // Nothing is escaped; ill-formed text becomes U+FFFD; no directory is an empty text.
  EXPECT_EQ(encode_hand_over("", {"/bin/velmor", "a|b", "x\xFFy"}),
            bytes_of(std::string("|/bin/velmor|a|b|x\xEF\xBF\xBDy\0", 23)));
  EXPECT_EQ(encode_hand_over("/w", {}), bytes_of(std::string("/w\0", 3)));
}

TEST(HandOverData, Decoding) {
  // The first piece is the folder and the rest are arguments, with empty pieces kept: "|p||a"
  // gives no folder and the arguments "p", "" and "a". Text without a separator is all folder. The
  // first NUL ends the data, but it may be missing, and then the length is the end.
  const struct {
    std::string data;
    HandOver expected;
  } cases[] = {
      {std::string("D:\\work|C:\\Apps\\editor.exe|a.json\0", 34), {"D:\\work", {"C:\\Apps\\editor.exe", "a.json"}}},
      {"/w|/bin/velmor|a.json", {"/w", {"/bin/velmor", "a.json"}}},                   // no NUL
      {std::string("/w|p\0|x.json", 11), {"/w", {"p"}}},                               // bytes after the NUL
      {"/w\xFF|p|\xC3", {"/w\xEF\xBF\xBD", {"p", "\xEF\xBF\xBD"}}},                     // ill-formed UTF-8
      {"C:\\only a folder", {"C:\\only a folder", {}}},                                // no "|"
      {"/w|p|", {"/w", {"p", ""}}},                                                     // a final "|"
      {"|p||a", {"", {"p", "", "a"}}},                                                  // empty pieces
      {"", {"", {}}},
  };
  for (const auto& c : cases) {
    const Bytes data = bytes_of(c.data);
    EXPECT_EQ(decode_hand_over(kHandOverTag, data), c.expected) << c.data;
  }
  // Never past the stated length.
  const std::string longer = "/w|p|a.json|beyond";
  const Bytes buffer = bytes_of(longer);
  // Eleven bytes cover exactly "/w|p|a.json". There is no NUL in them, so a decoder that looked
  // for one would run on into "|beyond".
  EXPECT_EQ(decode_hand_over(kHandOverTag, std::span(buffer).first(11)), (HandOver{"/w", {"p", "a.json"}}));
  // A different tag means the message is not a hand-over. That gives no value at all, which
  // differs from the empty hand-over that empty data yields.
  EXPECT_EQ(decode_hand_over(1543, buffer), std::nullopt);
  EXPECT_EQ(decode_hand_over(0, buffer), std::nullopt);
}

TEST(HandOverData, SeparatedCarriesEveryByte) {
  // Each piece ends with a NUL, which cannot occur in a Linux path, so "|" and the lone byte E9
  // pass through unchanged. Since the NUL ends a piece and does not separate two, an empty last
  // argument is kept, and the end of the data after a NUL adds no extra piece.
  const struct {
    HandOver hand_over;
    std::string data;
  } cases[] = {
      {{"/tmp/we|ird", {"/bin/velmor", "x.json"}}, std::string("/tmp/we|ird\0/bin/velmor\0x.json\0", 31)},
      {{"/w", {"/bin/velmor", "p|q.json", "lat\xE9.json"}}, std::string("/w\0/bin/velmor\0p|q.json\0lat\xE9.json\0", 34)},
      {{"", {"/bin/velmor", ""}}, std::string("\0/bin/velmor\0\0", 14)},
      {{"/w", {}}, std::string("/w\0", 3)},
  };
  for (const auto& c : cases) {
    const Bytes data = encode_separated_hand_over(c.hand_over.cwd, c.hand_over.args);
    EXPECT_EQ(data, bytes_of(c.data)) << c.data;
    EXPECT_EQ(decode_separated_hand_over(kHandOverTag, data), c.hand_over) << c.data;
  }
  // A last piece without its NUL, and no data at all.
  EXPECT_EQ(decode_separated_hand_over(kHandOverTag, bytes_of(std::string("/w\0p\0a.json", 11))), (HandOver{"/w", {"p", "a.json"}}));
  EXPECT_EQ(decode_separated_hand_over(kHandOverTag, Bytes{}), (HandOver{"", {}}));
  EXPECT_EQ(decode_separated_hand_over(1543, bytes_of(std::string("/w\0", 3))), std::nullopt);
}

TEST(HandOverData, Names) {
  // Both launches have to derive the same three names from the identifier, or they would not find
  // each other. The Linux layer uses the window class as the name of a folder and the window title
  // as the name of the socket in it.
  const InstanceNames n = instance_names("app.velmor.editor");
  EXPECT_EQ((std::vector{n.mutex, n.window_class, n.window_title}),
            (std::vector<std::string>{"app.velmor.editor-sim", "app.velmor.editor-sic", "app.velmor.editor-siw"}));
}

// ------------------------------------------------------------- the service

struct FakePlatformLog {
  // Set to true, it makes create_mutex fail as if another instance held the lock, which puts the
  // service in the role of the second launch.
  bool mutex_existed = false;
  InstancePlatform::Sent send_result = InstancePlatform::Sent::Delivered;
  std::vector<std::string> calls;
  Bytes sent;
  std::uint64_t sent_tag = 0;
  std::chrono::milliseconds timeout{};
  // Kept so that a test can call it directly and so play the part of an arriving message.
  InstancePlatform::Receiver receiver;
  HandOverFormat format = HandOverFormat::Joined;
  std::string cwd = "/home/u/work";
  std::vector<std::string> args = {"/usr/bin/velmor", "c.json"};
};

// Answers from values set beforehand and records what the service asks for. The service owns the
// platform, so the records sit in a separate log that the test can still read; the log has to
// outlive the service.
class FakePlatform final : public InstancePlatform {
 public:
  explicit FakePlatform(FakePlatformLog& log) : log_(log) {}
  bool create_mutex(const InstanceNames& names) override {
    log_.calls.push_back("mutex " + names.mutex);
    return !log_.mutex_existed;
  }
  Sent send_to_running(const InstanceNames& names, std::uint64_t tag, const Bytes& data,
                       std::chrono::milliseconds timeout) override {
    log_.calls.push_back("send " + names.window_class + " " + names.window_title);
    log_.sent_tag = tag;
    log_.sent = data;
    log_.timeout = timeout;
    return log_.send_result;
  }
  bool create_window(const InstanceNames& names, Receiver receive) override {
    log_.calls.push_back("window " + names.window_class + " " + names.window_title);
    log_.receiver = std::move(receive);
    return true;
  }
  void release() override { log_.calls.push_back("release"); }
  std::string current_directory() const override { return log_.cwd; }
  std::vector<std::string> arguments() const override { return log_.args; }
  HandOverFormat hand_over_format() const override { return log_.format; }

 private:
  FakePlatformLog& log_;
};

// Collects what the service passes on. The callback refers back to this object, so it has to stay
// in place for as long as the service may call it.
struct Received {
  std::vector<std::pair<std::vector<std::string>, std::string>> calls;
  SecondInstanceCallback callback() {
    return [this](Application&, std::vector<std::string> args, std::string cwd) {
      calls.emplace_back(std::move(args), std::move(cwd));
    };
  }
};

TEST(SingleInstanceService, TheFirstLaunchReceivesEveryHandOverAndAnswersEachTrue) {
  FakeApp app;
  FakePlatformLog log;
  Received received;
  auto service = make_single_instance_service(received.callback(), std::make_unique<FakePlatform>(log));
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  // The lock is taken before the window is created, so only the launch that holds the lock opens a
  // receiver.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"mutex app.velmor.test-sim",
                                                 "window app.velmor.test-sic app.velmor.test-siw"}));
  const Bytes data = encode_hand_over("/w", {"/bin/velmor", "a.json"});
  EXPECT_EQ(log.receiver(kHandOverTag, data), 1);
  // The answer only says that the message was taken. Whether it was a hand-over is decided
  // separately, and tag 7 does not reach the callback.
  EXPECT_EQ(log.receiver(7, data), 1) << "another tag is answered too";
  ASSERT_EQ(received.calls.size(), 1u) << "but ignored";
  EXPECT_EQ(received.calls[0].first, (std::vector<std::string>{"/bin/velmor", "a.json"}));
  EXPECT_EQ(received.calls[0].second, "/w");

  // Let go at the exit (a restart ends the services first too), and only once.
  service->on_exit(app);
  service->on_exit(app);
  EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "release"), 1);
}

TEST(SingleInstanceService, ASecondLaunchHandsOverAndEndsOrRunsOnItsOwn) {
  using Sent = InstancePlatform::Sent;
  // The four results split in two. After Delivered and NotAnswered the running instance has the
  // files or may still open them, so going on could open them twice. After NoWindow and TurnedAway
  // nobody will open them, so this launch has to.
  for (const auto result : {Sent::Delivered, Sent::NotAnswered, Sent::NoWindow, Sent::TurnedAway}) {
    FakeApp app;
    FakePlatformLog log;
    log.mutex_existed = true;
    log.send_result = result;
    Received received;
    auto service = make_single_instance_service(received.callback(), std::make_unique<FakePlatform>(log));
    const SetupOutcome outcome = service->setup(app);
    EXPECT_EQ(log.sent_tag, 1542u);
    EXPECT_EQ(log.timeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(log.sent, encode_hand_over("/home/u/work", {"/usr/bin/velmor", "c.json"}));
    if (result == Sent::Delivered || result == Sent::NotAnswered) {
      // Not answered in time, the running instance may still open the files: this launch ends.
      EXPECT_EQ(outcome.kind, SetupOutcome::Kind::EndProcess);
      EXPECT_EQ(outcome.exit_code, 0);
    } else {
      // Found the mutex but no window, or a window that let the message go unread: a full
      // instance, which opens its own files, without hand-overs either way.
      EXPECT_EQ(outcome.kind, SetupOutcome::Kind::Continue);
    }
    // The two calls are the lock and the sending. A launch that goes on alone opens no receiver,
    // since the name belongs to the instance that holds the lock.
    EXPECT_EQ(log.calls.size(), 2u) << "no message window of its own";
    EXPECT_TRUE(received.calls.empty());
  }
}

TEST(SingleInstanceService, WhereAPathIsBytesTheFolderAndEveryArgumentArriveAsTheyLeft) {
  FakeApp app;
  FakePlatformLog sender;
  sender.mutex_existed = true;
  sender.format = HandOverFormat::Separated;
  sender.cwd = "/tmp/we|ird";
  // In the joined form the folder and "p|q.json" would each fall into two pieces, and the byte E9
  // would be replaced, so that the file could no longer be found under its name.
  sender.args = {"/usr/bin/velmor", "x.json", "p|q.json", "lat\xE9.json"};
  Received unused;
  auto second = make_single_instance_service(unused.callback(), std::make_unique<FakePlatform>(sender));
  EXPECT_EQ(second->setup(app).kind, SetupOutcome::Kind::EndProcess);

  FakePlatformLog receiver;
  receiver.format = HandOverFormat::Separated;
  Received received;
  auto first = make_single_instance_service(received.callback(), std::make_unique<FakePlatform>(receiver));
  ASSERT_EQ(first->setup(app).kind, SetupOutcome::Kind::Continue);
  // The bytes recorded at the sender go straight into the receiver, which makes this a full round
  // trip. It works because both sides are set to the same format; the format is not written into
  // the data.
  EXPECT_EQ(receiver.receiver(kHandOverTag, sender.sent), 1);
  ASSERT_EQ(received.calls.size(), 1u);
  EXPECT_EQ(received.calls[0].first, sender.args);
  EXPECT_EQ(received.calls[0].second, sender.cwd);
}

TEST(SingleInstanceService, TheLinuxLayerSeparatesThePieces) {
  EXPECT_EQ(make_instance_platform()->hand_over_format(), HandOverFormat::Separated);
}

// ---------------------------------------------------- the Linux layer

class LinuxInstances : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before its first test. Each test then finds the instance's
  // folder below this directory.
  static void SetUpTestSuite() { runtime_ = velmor::test::runtime_dir(); }

  /// Runs `send` on a thread while this thread serves the main loop.
  static InstancePlatform::Sent serve_while(const std::function<InstancePlatform::Sent()>& send) {
    // The flag is atomic and set after the result is stored, so once the loop sees it the result
    // can be read without a lock.
    std::atomic<bool> done = false;
    InstancePlatform::Sent result{};
    std::thread sender([&] {
      result = send();
      done = true;
      // The loop sleeps inside the iteration until something happens. Without this wake-up it
      // could sleep on after the sender has finished and not look at the flag again.
      g_main_context_wakeup(nullptr);
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    sender.join();
    return result;
  }

  static inline fs::path runtime_;
  // The running test's name is part of the identifier, so each test has its own lock and socket
  // and is not disturbed by what another one left.
  const InstanceNames names_ =
      instance_names(std::string("app.velmor.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(LinuxInstances, TheSameBytesAndTheAnswerCrossThePrivateSocket) {
  auto first = make_instance_platform();
  ASSERT_TRUE(first->create_mutex(names_));
  std::vector<std::pair<std::uint64_t, Bytes>> got;
  ASSERT_TRUE(first->create_window(names_, [&](std::uint64_t tag, std::span<const std::uint8_t> data) {
    // The span is only a view of the data, so the bytes are copied in order to compare them after
    // the call.
    got.emplace_back(tag, Bytes(data.begin(), data.end()));
    return std::int64_t{1};
  }));
  struct stat st {};
  ASSERT_EQ(::stat((runtime_ / names_.window_class).c_str(), &st), 0);
  // The mask removes the file type, which st_mode holds in its higher bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user can enter the folder";

  auto second = make_instance_platform();
  // Both platforms live in this one process, so the lock has to keep out a second holder here too,
  // not just another process.
  EXPECT_FALSE(second->create_mutex(names_)) << "the lock is held";
  const Bytes data = encode_hand_over("/w", {"/bin/velmor", "a.json"});
  const Bytes empty;
  // The first instance answers from the main loop of this thread. The sending therefore runs on
  // another thread; done here, it would wait for an answer that this thread could not give.
  EXPECT_EQ(serve_while([&] { return second->send_to_running(names_, kHandOverTag, data, kHandOverTimeout); }),
            InstancePlatform::Sent::Delivered);
  // This layer carries any tag and even empty data. Judging the tag is left to the service above
  // it.
  EXPECT_EQ(serve_while([&] { return second->send_to_running(names_, 7, empty, kHandOverTimeout); }),
            InstancePlatform::Sent::Delivered);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<std::uint64_t, Bytes>{kHandOverTag, data}));
  EXPECT_EQ(got[1], (std::pair<std::uint64_t, Bytes>{7, empty}));

  // Gone: the lock is free and nobody answers.
  first->release();
  auto third = make_instance_platform();
  EXPECT_EQ(third->send_to_running(names_, kHandOverTag, data, kHandOverTimeout), InstancePlatform::Sent::NoWindow);
  EXPECT_TRUE(third->create_mutex(names_));
}

TEST_F(LinuxInstances, ASilentInstanceIsWaitedForOnlyUntilTheBound) {
  auto first = make_instance_platform();
  ASSERT_TRUE(first->create_mutex(names_));
  ASSERT_TRUE(first->create_window(names_, [](std::uint64_t, std::span<const std::uint8_t>) { return std::int64_t{1}; }));
  // This thread never serves the main loop, like an instance that is stopped.
  auto second = make_instance_platform();
  ASSERT_FALSE(second->create_mutex(names_));
  // The connection succeeds although nobody serves it, because the kernel queues it on the
  // listening socket. That is why the result is NotAnswered and not NoWindow. Only the lower bound
  // of the time is checked, since a busy machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second->send_to_running(names_, kHandOverTag, encode_hand_over("/w", {"p"}), std::chrono::milliseconds(300)),
            InstancePlatform::Sent::NotAnswered);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

/// A connection to the running instance's socket that sends `data` and then nothing more.
FileHandle half_sent(const fs::path& runtime, const InstanceNames& names, std::string_view data) {
  FileHandle dir(::open((runtime / names.window_class).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A socket address has room for only 108 bytes on Linux, and the path of a runtime folder may be
  // longer. Going through the open folder's descriptor keeps the path short, but the descriptor
  // has to stay open until the connection is made.
  const std::string path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + names.window_title;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, because the instance that takes connections off the queue is served by this same
  // thread. A blocking connect on a full queue would wait forever.
  FileHandle sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // A full backlog waits for the main loop to take connections off it.
  while (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EAGAIN) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
      return FileHandle();
    }
    // Lets the instance accept what is queued and returns at once if there is nothing to do, after
    // which the connect is tried again.
    g_main_context_iteration(nullptr, FALSE);
  }
  // Without the flag, a connection already closed by the other side would end the whole test
  // process with SIGPIPE instead of failing this check.
  EXPECT_EQ(::send(sock.get(), data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
  return sock;
}

// A read of 0 bytes means that the other end has closed. An open connection with nothing to read
// gives -1 instead, so the two can be told apart without waiting.
bool closed_by_peer(int fd) {
  char c = 0;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST_F(LinuxInstances, AHandOverThatStopsPartWayIsGivenUpAfterItsLimit) {
  auto first = make_instance_platform();
  ASSERT_TRUE(first->create_mutex(names_));
  ASSERT_TRUE(first->create_window(names_, [](std::uint64_t, std::span<const std::uint8_t>) { return std::int64_t{1}; }));
  // The tag 1542 is 0x0606, so these are its two low bytes. The rest of the tag does not come, and
  // the receiver is left with a message it cannot finish.
  const FileHandle stalled = half_sent(runtime_, names_, "\x06\x06");  // two bytes of the tag
  ASSERT_TRUE(stalled);
  // The extra minute is only a margin for slow machines. The loop ends as soon as the instance
  // closes the connection.
  const auto deadline = std::chrono::steady_clock::now() + kPendingHandOverLimit + std::chrono::seconds(60);
  while (!closed_by_peer(stalled.get()) && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_TRUE(closed_by_peer(stalled.get())) << "the instance still holds the connection";
}

TEST_F(LinuxInstances, ALaunchTurnedAwayUnansweredHearsSo) {
  auto first = make_instance_platform();
  ASSERT_TRUE(first->create_mutex(names_));
  int received = 0;
  ASSERT_TRUE(first->create_window(names_, [&](std::uint64_t, std::span<const std::uint8_t>) {
    ++received;
    return std::int64_t{1};
  }));
  // Senders that never finish take every place there is (until their limit frees them).
  const auto start = std::chrono::steady_clock::now();
  // The handles are kept because dropping one would close its connection and give its place back.
  std::vector<FileHandle> stalled;
  for (int i = 0; i < 64; ++i) stalled.push_back(half_sent(runtime_, names_, "\x06"));
  auto second = make_instance_platform();
  ASSERT_FALSE(second->create_mutex(names_));
  const Bytes data = encode_hand_over("/w", {"/bin/velmor", "a.json"});
  const auto sent = serve_while([&] { return second->send_to_running(names_, kHandOverTag, data, kHandOverTimeout); });
  if (std::chrono::steady_clock::now() - start < kPendingHandOverLimit) {
    EXPECT_EQ(sent, InstancePlatform::Sent::TurnedAway);
    // Neither the stalled senders nor the launch that was turned away may reach the receiver,
    // since none of them had a complete message accepted.
    EXPECT_EQ(received, 0);
  } else {
    // So slow a machine that places were freed meanwhile: the launch may have got one.
    EXPECT_NE(sent, InstancePlatform::Sent::NotAnswered);
  }
}

TEST_F(LinuxInstances, TheLockWithoutTheSocketMeansAnInstanceOfItsOwn) {
  auto first = make_instance_platform();
  // The lock is taken but no receiver is created, as with an instance that is still starting. The
  // sender gets NoWindow, after which the service lets the launch carry on.
  ASSERT_TRUE(first->create_mutex(names_));
  auto second = make_instance_platform();
  ASSERT_FALSE(second->create_mutex(names_));
  EXPECT_EQ(second->send_to_running(names_, kHandOverTag, encode_hand_over("/w", {"p"}), kHandOverTimeout),
            InstancePlatform::Sent::NoWindow);
}

// ---------------------------------------------------- the host's callback

TEST(OnSecondInstance, BringsTheWindowBackAndSendsTheFilesThatExist) {
  const fs::path dir = fs::temp_directory_path() / ("velmor-second-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "c.json") << "{}";
  const std::string abs = (dir / "c.json").string();

  FakeApp app;
  FakeWindow main;
  app.windows = {&main};
  // Three of the seven arguments are sent on: the absolute path twice, and "c.json" resolved
  // against the given folder to that same path. The program's own name, the directory, the missing
  // file and the option are left out.
  velmor::host::on_second_instance(app, {"/usr/bin/velmor", abs, "c.json", "folder", "missing.json", "-x", abs},
                                   dir.string());
  EXPECT_EQ(main.presented, 1);
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].first, "open-files");
  EXPECT_EQ(app.emitted[0].second, (Json{abs, abs, abs})) << "in argument order, duplicates kept";

  velmor::host::on_second_instance(app, {"/usr/bin/velmor"}, dir.string());
  velmor::host::on_second_instance(app, {"/usr/bin/velmor", "folder", "missing.json"}, dir.string());
  // One from the first call and one from each of the two since. The window comes forward even when
  // there is nothing to open, because the user has just started the program again.
  EXPECT_EQ(main.presented, 3);
  EXPECT_EQ(app.emitted.size(), 1u) << "nothing to open, no event";
  fs::remove_all(dir);
}

}  // namespace
