// A save leaves the whole old text or the whole new text, whatever stands in
// its way: run on a small file system of its own, which fills up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "velmor/shell/file_access.hpp"

using namespace velmor::shell;
using velmor::os_error;
namespace fs = std::filesystem;

namespace {

// 64 KiB, and few inodes, so that taking the last one is quick.
constexpr const char* kSmallFsOptions = "size=64k,nr_inodes=128,mode=0777";
// The user a child process becomes to meet the permission bits that the superuser passes.
constexpr uid_t kOtherUser = 65534;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream b;
  b << in.rdbuf();
  return b.str();
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// The folder's entries other than `except`: what a save may have left behind.
std::vector<std::string> others_in(const fs::path& dir, const std::vector<std::string>& except) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const auto name = e.path().filename().string();
    if (std::find(except.begin(), except.end(), name) == except.end()) out.push_back(name);
  }
  return out;
}

/// Runs `body` in a child process (as `uid` when given) and answers its exit code.
int in_child(const std::function<int()>& body, std::optional<uid_t> uid = std::nullopt) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("velmor-small-disk-" + std::to_string(::getpid()));
    fs::create_directories(root_);
    if (::mount("velmor-test", root_.c_str(), "tmpfs", 0, kSmallFsOptions) != 0) {
      const int e = errno;
      fs::remove(root_);
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(e);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    fs::remove_all(root_);
  }

  fs::path root_;
  bool mounted_ = false;
};

const std::string kOld = "{\"old\": true}\n";

// Every way a save could be tempted to write the file itself. Each runs twice: with a new text
// that fits beside the old one, and with one that fills the disk part way.
TEST_F(SmallDisk, ASaveLeavesTheWholeOldTextOrTheWholeNewText) {
  const std::string fits = "{\"new\": \"" + std::string(2000, 'n') + "\"}\n";
  const std::string too_big(200 * 1024, 'x');
  std::string cyrillic;
  for (int i = 0; i < 120; ++i) cyrillic += "ж";  // 240 bytes
  const std::string long_name = cyrillic + "-1.json";  // 247 bytes: fits, but not with 15 more

  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& dir)> make;  // the file to save, holding kOld
    bool may_replace;                                   // with a text that fits
    std::optional<uid_t> as;                            // the user that saves
  };
  const std::vector<Case> cases = {
      {"an ordinary name", [](const fs::path& d) { return d / "a.json"; }, true, {}},
      {"a name of 247 bytes", [&](const fs::path& d) { return d / long_name; }, true, {}},
      {"a path near the system's limit",
       [](const fs::path& d) {
         fs::path deep = d;
         while (deep.string().size() < PATH_MAX - 150) deep /= std::string(100, 'd');
         fs::create_directories(deep);
         return deep / std::string(PATH_MAX - 2 - deep.string().size() - 1, 'f');
       },
       true, {}},
      {"a file with a second name",
       [](const fs::path& d) {
         put(d / "h.json", kOld);
         fs::create_hard_link(d / "h.json", d / "other-name.json");
         return d / "h.json";
       },
       false, {}},
      {"a file system without a free inode",
       [](const fs::path& d) {
         put(d / "i.json", kOld);
         for (int i = 0;; ++i) {
           const int fd = ::open((d / ("fill" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
           if (fd < 0) break;
           ::close(fd);
         }
         return d / "i.json";
       },
       false, {}},
      {"a folder the user cannot write to",
       [](const fs::path& d) {
         fs::create_directories(d / "locked");
         put(d / "locked" / "l.json", kOld);
         ::chown((d / "locked" / "l.json").c_str(), kOtherUser, kOtherUser);
         ::chmod((d / "locked").c_str(), 0755);
         return d / "locked" / "l.json";
       },
       false, kOtherUser},
      {"a read-only file of the user's own",
       [](const fs::path& d) {
         put(d / "r.json", kOld);
         ::chmod((d / "r.json").c_str(), 0444);
         return d / "r.json";
       },
       false, {}},
  };

  for (const Case& c : cases) {
    for (const std::string* text : {&fits, &too_big}) {
      SCOPED_TRACE(std::string(c.what) + (text == &fits ? ", a text that fits" : ", a text that fills the disk"));
      const fs::path dir = root_ / "case";
      fs::create_directories(dir);
      ::chmod(dir.c_str(), 0777);
      const fs::path file = c.make(dir);
      if (!fs::exists(file)) put(file, kOld);
      const auto before = others_in(file.parent_path(), {});

      const Bytes bytes = bytes_of(*text);
      const int code = in_child([&] { return write_whole_file(file.string(), bytes).value ? 0 : 1; }, c.as);
      ASSERT_NE(code, 100) << "cannot become user " << kOtherUser;
      const bool replaced = code == 0;

      EXPECT_EQ(replaced, c.may_replace && text == &fits);
      const std::string now = slurp(file);
      EXPECT_TRUE(now == (replaced ? *text : kOld)) << "the file holds " << now.size() << " bytes";
      EXPECT_EQ(others_in(file.parent_path(), {}), before) << "nothing left beside the file";
      ::chmod(dir.c_str(), 0777);
      fs::remove_all(dir);
    }
  }
}

TEST_F(SmallDisk, ARefusalSaysWhy) {
  put(root_ / "r.json", kOld);
  ::chmod((root_ / "r.json").c_str(), 0444);
  EXPECT_EQ(write_whole_file((root_ / "r.json").string(), {'1'}).error,
            "cannot write " + (root_ / "r.json").string() + ": " + std::string(kReadOnlyFileError));
  const std::string full = write_whole_file((root_ / "f.json").string(), Bytes(200 * 1024, 'x')).error;
  EXPECT_EQ(full, "cannot write " + (root_ / "f.json").string() + ": " + os_error(ENOSPC));
  EXPECT_FALSE(fs::exists(root_ / "f.json")) << "a file that could not be made is not there";
}

TEST_F(SmallDisk, ASaveKeepsTheFilesAclAndExtendedAttributes) {
  const fs::path file = root_ / "shared.json";
  put(file, kOld);
  ::chmod(file.c_str(), 0640);
  // An access ACL as the system keeps it: the owner rw-, the user 4242 rw-, the group r--, the
  // mask rw-, others none.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, 4242}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string acl(4, '\0');
  acl[0] = 2;  // the format's version
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACL: " << std::strerror(errno);
  }
  // Older kernels keep no user attributes on this file system.
  const bool user_attributes = ::setxattr(file.c_str(), "user.velmor.note", "kept", 4, 0) == 0;
  ASSERT_TRUE(write_whole_file(file.string(), bytes_of("[1]")).value);
  EXPECT_EQ(slurp(file), "[1]");
  std::string got(256, '\0');
  const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", got.data(), got.size());
  ASSERT_GT(n, 0) << std::strerror(errno);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, acl) << "the colleague's write right stays";
  if (user_attributes) {
    char note[8] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.velmor.note", note, sizeof note), 4);
    EXPECT_STREQ(note, "kept");
  }
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0660u) << "the mode shows the ACL's mask as before";
}

// A save killed part way leaves the old text and a temporary, which the next save of the file
// removes.
TEST(KilledSave, LeavesTheOldTextAndItsTemporaryGoesWithTheNextSave) {
  const fs::path dir = fs::temp_directory_path() / ("velmor-killed-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string name;
  for (int i = 0; i < 120; ++i) name += "ж";
  const fs::path file = dir / (name + ".json");
  put(file, kOld);
  const std::string text(64 << 20, 'n');

  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(write_whole_file(file.string(), bytes_of(text)).value ? 0 : 1);
  // Killed once the new text is on its way: anything in the folder but the old file itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto begun = [&] {
    std::error_code error;
    if (fs::file_size(file, error) != kOld.size()) return true;
    for (const auto& e : fs::directory_iterator(dir, error))
      if (e.path() != file && fs::file_size(e.path(), error) > 0 && !error) return true;
    return false;
  };
  while (!begun() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);

  const std::string now = slurp(file);
  EXPECT_TRUE(now == kOld || now == text) << "the file holds " << now.size() << " bytes";
  ASSERT_TRUE(write_whole_file(file.string(), bytes_of("[2]")).value);
  EXPECT_EQ(slurp(file), "[2]");
  EXPECT_EQ(others_in(dir, {file.filename().string()}), std::vector<std::string>{}) << "no temporary stays";
  fs::remove_all(dir);
}

}  // namespace
