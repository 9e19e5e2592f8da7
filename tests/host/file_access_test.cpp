/*
 * Tests whole-file reads and writes at two levels: first the plain functions on a scratch folder,
 * then the same operations as commands. A command test makes the service, lets setup attach it to
 * a fake app, invokes a command by name with JSON arguments, waits until the shared Outcome counts
 * an answer, and then compares that answer with the disk. Setup has to come before the first
 * invoke. The last tests cover large files that reach a window as open descriptors, held under a
 * ticket until taken, instead of as bytes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "recording_sink.hpp"
#include "velmor/shell/builtin_services.hpp"
#include "velmor/shell/file_access.hpp"

using namespace velmor::shell;
namespace fs = std::filesystem;

namespace {

// Goes through the standard streams, so the expected text does not come from the functions under
// test. A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

// The process id keeps test processes that run at the same time apart. Tests within one process
// reuse the name, so the folder is wiped both before and after each of them.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmor-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Files, ReadsRegularFilesOnly) {
  // A UTF-8 byte order mark, a NUL and 0xFF, a byte that UTF-8 never uses: the read must not
  // strip, stop at or decode any of them.
  const Bytes bytes = {0xEF, 0xBB, 0xBF, '{', '}', 0x00, 0xFF};
  std::ofstream(dir_ / "a.json", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(read_whole_file((dir_ / "a.json").string()).value, bytes);

  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait here
  // without end.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto fifo = read_whole_file((dir_ / "pipe").string());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "a FIFO must not block";
  EXPECT_FALSE(fifo.value);
  EXPECT_EQ(fifo.error, "cannot read " + (dir_ / "pipe").string() + ": not a regular file");
  EXPECT_FALSE(read_whole_file(dir_.string()).value);
  EXPECT_EQ(read_whole_file((dir_ / "missing").string()).error,
            "cannot read " + (dir_ / "missing").string() + ": No such file or directory (os error 2)");
}

TEST_F(Files, ReadsAWholeFileWhateverSizeItReports) {
  // Empty, larger than one read step, and a file that reports no size (the system's own files).
  Bytes big(300'001);
  // The cast wraps to one byte: index 37 gives 259, stored as 3. As 7 is odd, the pattern repeats
  // only every 256 bytes, so a shift by less than that shows up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  std::ofstream(dir_ / "big.json", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), big.size());
  std::ofstream(dir_ / "empty.json").close();
  EXPECT_EQ(read_whole_file((dir_ / "big.json").string()).value, big);
  EXPECT_EQ(read_whole_file((dir_ / "empty.json").string()).value, Bytes{});
  // The reported size is zero although slurp finds text, so a read that trusted the size would
  // come back empty.
  ASSERT_EQ(fs::file_size("/proc/self/cmdline"), 0u);
  const std::string cmdline = slurp("/proc/self/cmdline");
  ASSERT_FALSE(cmdline.empty());
  EXPECT_EQ(read_whole_file("/proc/self/cmdline").value, Bytes(cmdline.begin(), cmdline.end()));
}

TEST_F(Files, WritesCreateOrReplaceKeepingWhatTheFileIs) {
  const fs::path file = dir_ / "doc.json";
  ASSERT_TRUE(write_whole_file(file.string(), {'1'}).value);
  EXPECT_EQ(slurp(file), "1");

  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(write_whole_file(file.string(), {'2', '2'}).value);
  EXPECT_EQ(slurp(file), "22");
  struct stat st {};
  ::stat(file.c_str(), &st);
  // The mask drops the file type bits and keeps the permission bits. Under the common umask 022 a
  // newly made file would have 0644, so 0640 shows that the mode was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions kept";

  fs::create_symlink(file, dir_ / "link.json");
  ASSERT_TRUE(write_whole_file((dir_ / "link.json").string(), {'3'}).value);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.json")) << "the link stays a link";
  EXPECT_EQ(slurp(file), "3");

  // A link whose target is not there yet: the target is made, the link stays.
  fs::create_symlink("made.json", dir_ / "dangling.json");
  ASSERT_TRUE(write_whole_file((dir_ / "dangling.json").string(), {'5'}).value);
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.json"));
  EXPECT_EQ(slurp(dir_ / "made.json"), "5");

  // A file with two names cannot be replaced without parting them: refused, both keep their text.
  fs::create_hard_link(file, dir_ / "hard.json");
  const auto hard = write_whole_file(file.string(), {'4'});
  EXPECT_FALSE(hard.value);
  EXPECT_NE(hard.error.find("hard links"), std::string::npos) << hard.error;
  // The text is still the one written through the symbolic link above, read here by the file's
  // second name.
  EXPECT_EQ(slurp(dir_ / "hard.json"), "3");
  // Brings the link count back to one, so that the next save of doc.json is accepted again.
  fs::remove(dir_ / "hard.json");

  // What an earlier save that never ended left behind goes with the next save of that file only.
  std::ofstream(dir_ / ".doc.json.velmor-AbC123") << "half";
  std::ofstream(dir_ / ".other.json.velmor-AbC123") << "half";
  ASSERT_TRUE(write_whole_file(file.string(), {'6'}).value);
  EXPECT_FALSE(fs::exists(dir_ / ".doc.json.velmor-AbC123"));
  // Removed by hand before the entries are counted.
  fs::remove(dir_ / ".other.json.velmor-AbC123");

  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The four are doc.json, link.json, dangling.json and made.json.
  EXPECT_EQ(entries, 4u) << "no temporary left behind";

  const auto into_dir = write_whole_file(dir_.string(), {'x'});
  EXPECT_FALSE(into_dir.value);
  // Error 21 is EISDIR on Linux: the target is a folder.
  EXPECT_NE(into_dir.error.find("(os error 21)"), std::string::npos) << into_dir.error;
  // Missing parent folders are not made on the way.
  EXPECT_FALSE(write_whole_file((dir_ / "no" / "such" / "dir.json").string(), {'x'}).value);
}

}  // namespace

#include "fake_app.hpp"

namespace {

using velmor::test::invoke;

/// The answer comes from a worker thread.
void wait_for_answer(const velmor::test::Outcome& out) {
  // Polls the counter every 10 ms for up to 60 seconds and does not fail by itself on a timeout.
  // The caller then finds no answer, so status() gives 0 and its own expectations fail.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (out.answers == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(Files, WritesToOnePathLandInTheOrderTheyWereAsked) {
  velmor::test::FakeApp app(dir_);
  auto service = make_file_access_service();
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  const std::string path = (dir_ / "doc.json").string();
  // 64 MiB against the two bytes of the second write: if the two ran side by side, the short one
  // would be likely to finish first.
  const Bytes large(64 << 20, 'x');

  auto first = invoke(app.bridge(), "plugin:fs|write_file", Json{{"path", path}}.dump(), large);
  auto second = invoke(app.bridge(), "plugin:fs|write_file", Json{{"path", path}}.dump(), {'[', ']'});
  // Waits for the second write on purpose: once it has answered, the first must have answered
  // already.
  wait_for_answer(*second);
  EXPECT_EQ(first->answers, 1) << "the earlier write answers first";
  wait_for_answer(*first);
  EXPECT_EQ(first->status(), 200) << first->text();
  EXPECT_EQ(second->status(), 200) << second->text();
  const std::string now = slurp(path);
  // The comparison sits inside EXPECT_TRUE so that a failure prints a size and not up to 64 MiB of
  // text.
  EXPECT_TRUE(now == "[]") << "the later text is the one on disk, not " << now.size() << " bytes";
}

TEST_F(Files, AReadThatRunsOutOfMemoryAnswersAnErrorAndTheProgramGoesOn) {
  // Larger than this process may ever map: the read's buffer cannot be had.
  const fs::path huge = dir_ / "huge.json";
  { std::ofstream(huge).put('['); }
  // Extending by truncate stores no data, so the file claims 2^40 bytes while taking hardly any
  // disk space. The shift needs off_t, as it would overflow an int.
  if (::truncate(huge.c_str(), off_t{1} << 40) != 0) GTEST_SKIP() << "no sparse file of 1 TiB here";
  const auto read_with_little_memory = [&] {
    // Caps the address space at 64 GiB, a sixteenth of the file's size. The hard limit is lowered
    // too, and an ordinary user cannot raise that again, so this must run in a child process.
    const rlimit limit{rlim_t{64} << 30, rlim_t{64} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
    velmor::test::FakeApp app(dir_);
    auto service = make_file_access_service();
    service->setup(app);
    auto read = invoke(app.bridge(), "plugin:fs|read_file", Json{{"path", huge.string()}}.dump(), {}, false);
    wait_for_answer(*read);
    const bool answered = read->status() == 400 && read->text() == "cannot read " + huge.string() + ": not enough memory";
    // Leaves the child without running TearDown, so the folder stays for the parent to remove. The
    // exit code carries the verdict.
    std::exit(answered ? 0 : 1);
  };
  // EXPECT_EXIT runs the call in a child process, which keeps the memory limit and the exit away
  // from the other tests.
  EXPECT_EXIT(read_with_little_memory(),
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Files, ServiceCommandsStayInTheScope) {
  velmor::test::FakeApp app(dir_);
  auto service = make_file_access_service();
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  const std::string path = (dir_ / "x.json").string();

  auto written = invoke(app.bridge(), "plugin:fs|write_text_file", Json{{"path", path}}.dump(), {'{', '}'});
  wait_for_answer(*written);
  EXPECT_EQ(written->status(), 200) << written->text();
  auto read = invoke(app.bridge(), "plugin:fs|read_file", Json{{"path", path}}.dump());
  wait_for_answer(*read);
  EXPECT_EQ(read->answer->content_type(), "application/octet-stream");
  EXPECT_EQ(read->text(), "{}");

  auto refused = invoke(app.bridge(), "plugin:fs|write_file", R"({"path":"/forbidden/a.json"})", {'x'});
  // Checked without waiting: a path outside the scope is answered before invoke returns.
  EXPECT_EQ(refused->answers, 1);
  EXPECT_EQ(refused->text(), "forbidden path: /forbidden/a.json");
  EXPECT_FALSE(fs::exists("/forbidden/a.json"));
}

TEST_F(Files, APathThatIsNotUtf8IsReadAndWrittenAsItself) {
  velmor::test::FakeApp app(dir_);
  auto service = make_file_access_service();
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  // The first name holds the lone byte E9, which is not valid UTF-8; the second holds a real
  // U+FFFD. Replacing bad bytes with U+FFFD would make the two names one.
  const fs::path latin = dir_ / "caf\xE9.json", other = dir_ / "caf\xEF\xBF\xBD.json";
  std::ofstream(latin) << "[1]";
  std::ofstream(other) << "[2]";
  // EE BF A9 is the UTF-8 form of U+EFE9, that is U+EF00 plus the byte E9.
  const std::string text = (dir_ / "caf\xEE\xBF\xA9.json").string();  // the page's text for `latin`

  auto read = invoke(app.bridge(), "plugin:fs|read_file", Json{{"path", text}}.dump());
  wait_for_answer(*read);
  EXPECT_EQ(read->text(), "[1]");
  auto written = invoke(app.bridge(), "plugin:fs|write_text_file", Json{{"path", text}}.dump(), {'[', '3', ']'});
  wait_for_answer(*written);
  EXPECT_EQ(written->status(), 200) << written->text();
  EXPECT_EQ(slurp(latin), "[3]");
  EXPECT_EQ(slurp(other), "[2]") << "the file with a real U+FFFD is not touched";

  // Escapes that spell "é" are no text the host gives: refused, nothing written.
  const std::string spelled = (dir_ / "caf\xEE\xBF\x83\xEE\xBE\xA9.json").string();
  // The two escapes are U+EFC3 and U+EFA9, for the bytes C3 A9. Those bytes are valid UTF-8, so a
  // path holding them is written as "é" itself and never as escapes.
  auto refused = invoke(app.bridge(), "plugin:fs|write_file", Json{{"path", spelled}}.dump(), {'x'});
  wait_for_answer(*refused);
  EXPECT_EQ(refused->text(), "not a path this program can use: " + spelled);
  EXPECT_FALSE(fs::exists(dir_ / "caf\xC3\xA9.json"));
}

TEST_F(Files, AWriteWithoutContentsOrWithANulInItsPathIsRefused) {
  velmor::test::FakeApp app(dir_);
  auto service = make_file_access_service();
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  const std::string path = (dir_ / "kept.json").string();
  std::ofstream(path) << "[1]";

  for (const char* command : {"plugin:fs|write_file", "plugin:fs|write_text_file"}) {
    // With raw false the arguments travel as the body and no arguments header is sent, so there is
    // nothing left that could be the file's contents.
    auto bare = invoke(app.bridge(), command, Json{{"path", path}}.dump(), {}, false);
    wait_for_answer(*bare);
    EXPECT_EQ(bare->status(), 400) << command;
    EXPECT_EQ(bare->text(), "cannot write " + path + ": the request carries no file contents");
  }
  EXPECT_EQ(slurp(path), "[1]") << "the file keeps its contents";

  // An empty body that is sent is an empty file.
  const std::string empty = (dir_ / "empty.json").string();
  // Here the arguments are in the header and the body is present with zero bytes, which is what
  // sets it apart from the refused calls above.
  auto written = invoke(app.bridge(), "plugin:fs|write_text_file", Json{{"path", empty}}.dump(), {});
  wait_for_answer(*written);
  EXPECT_EQ(written->status(), 200) << written->text();
  EXPECT_TRUE(fs::exists(empty));
  EXPECT_EQ(fs::file_size(empty), 0u);

  // Cut at the NUL, the path would name kept.json.
  const std::string cut = path + std::string("\0.bak", 5);
  const std::string invalid = ": Invalid argument (os error 22)";
  auto nul_write = invoke(app.bridge(), "plugin:fs|write_file", Json{{"path", cut}}.dump(), {'x'});
  wait_for_answer(*nul_write);
  EXPECT_EQ(nul_write->text(), "cannot write " + cut + invalid);
  auto nul_read = invoke(app.bridge(), "plugin:fs|read_file", Json{{"path", cut}}.dump());
  wait_for_answer(*nul_read);
  EXPECT_EQ(nul_read->text(), "cannot read " + cut + invalid);
  EXPECT_EQ(slurp(path), "[1]");
}

}  // namespace

namespace {

// pread takes its own offset, so reading starts at byte 0 wherever the descriptor stands, and does
// not move it. An error ends the loop just as the end of the file does and gives the text gathered
// so far.
std::string read_all_of(int fd) {
  std::string out;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

TEST_F(Files, ALargeFileGoesToAPageThatTakesItByDescriptorAnyOtherReadAnswersItsBytes) {
  velmor::test::FakeApp app(dir_);
  velmor::test::FakeWindow window;
  app.windows.push_back(&window);
  auto service = make_file_access_service();
  ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
  const std::string large = (dir_ / "large.json").string(), small = (dir_ / "small.json").string();
  // Exactly the limit, so the first case also shows that a file of this very size is passed. The
  // unusual first and last bytes reveal a text cut or decoded at either end.
  std::string text(kPassMinBytes, 'x');
  text.front() = '\0';
  text.back() = '\xFF';
  std::ofstream(large, std::ios::binary) << text;
  std::ofstream(small) << "{}";

  // `pass` is whether the request asks for a descriptor, `takes` whether the window accepts one,
  // and `passed` whether a ticket is expected in place of bytes. It takes both of the first two
  // and a large file.
  struct Case {
    const char* what;
    std::string path;
    bool pass, takes, passed;
  };
  for (const Case& c : {Case{"large, the page takes it", large, true, true, true},
                        Case{"large, the page's side does not take it", large, true, false, false},
                        Case{"large, the page cannot take it", large, false, true, false},
                        Case{"small", small, true, true, false}}) {
    window.takes_files = c.takes;
    Json args{{"path", c.path}};
    if (c.pass) args["pass"] = true;
    auto read = invoke(app.bridge(), "plugin:fs|read_file", args.dump(), {}, false);
    wait_for_answer(*read);
    ASSERT_EQ(read->status(), 200) << c.what << ": " << read->text();
    const std::string expected = c.path == large ? text : "{}";
    if (c.passed) {
      const std::string ticket = read->json().at("passed");
      // A wrong ticket gives nothing and must leave the held file in place for the right one.
      EXPECT_FALSE(window.passed.take("another ticket")) << c.what;
      auto file = window.passed.take(ticket);
      ASSERT_TRUE(file) << c.what;
      EXPECT_EQ(read_all_of(file->get()), expected) << c.what;
      EXPECT_FALSE(window.passed.take(ticket)) << c.what << ": a ticket is taken once";
    } else {
      EXPECT_EQ(read->answer->content_type(), "application/octet-stream") << c.what;
      EXPECT_EQ(read->text(), expected) << c.what;
    }
  }
  // The one passed file was taken, and the three reads answered with bytes left none behind.
  EXPECT_EQ(window.passed.size(), 0u);
}

TEST(PassedFiles, HoldsABoundedNumberAndClosesWhatItLetsGo) {
  PassedFiles files(2);
  int fds[3];
  for (int i = 0; i < 3; ++i) {
    fds[i] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The handle takes over the descriptor. With room for two, putting t2 pushes out t0.
    files.put("t" + std::to_string(i), FileHandle(fds[i]));
  }
  EXPECT_EQ(files.size(), 2u);
  // fcntl fails on a number that is no longer open, which shows that t0 was closed and not merely
  // forgotten.
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1) << "the oldest is closed";
  EXPECT_FALSE(files.take("t0"));
  auto last = files.take("t2");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->get(), fds[2]);
  // Three were put, one was pushed out and one taken, so t1 remains.
  EXPECT_EQ(files.size(), 1u);
}

}  // namespace
