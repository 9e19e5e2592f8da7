/*
 * Checks which command-line arguments become files to open, and under which path. The Windows
 * tests work on text alone, with the path style passed in and a probe standing in for the disk;
 * the POSIX tests use real files and the real working directory, which the fixture changes and
 * restores. In both, the first argument is skipped as the program's path, relative names are
 * joined to a base, and what is not an existing regular file is dropped, while order and repeats
 * are kept.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "velmor/host/open_files.hpp"

namespace fs = std::filesystem;
using velmor::host::collect_open_files;
using velmor::host::is_absolute_path;
using velmor::host::join_path;
using velmor::host::PathStyle;

namespace {

// A path rooted without a drive, such as \docs\a.json, still depends on the current drive, and
// C:a.json on that drive's current folder, so neither is absolute. A server name without a share
// is not enough either.
TEST(WindowsPaths, AbsoluteOrNot) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
      {R"(C:\docs\a.json)", true},      {"C:/docs/a.json", true},        {R"(\\server\share\a.json)", true},
      {R"(\\.\COM1)", true},            {R"(\\?\C:\long\a.json)", true}, {"//server/share", true},
      {"a.json", false},                {R"(docs\a.json)", false},       {R"(..\a.json)", false},
      {R"(\docs\a.json)", false},       {"C:a.json", false},             {R"(\\server)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path(c.path, PathStyle::Windows), c.absolute) << c.path;
}

// A rooted path keeps only the root of the base: D: from D:\work, or \\srv\share from the network
// path. A path with its own drive replaces the base. A separator is added only where the base
// lacks one, and not after a bare "D:", since D:\a.json would name another place than D:a.json.
TEST(WindowsPaths, JoinToBase) {
  const struct {
    const char* base;
    const char* path;
    const char* joined;
  } cases[] = {
      {R"(D:\work)", R"(docs\a.json)", R"(D:\work\docs\a.json)"},
      {R"(D:\work)", R"(\a.json)", R"(D:\a.json)"},
      {R"(D:\work)", R"(E:\b.json)", R"(E:\b.json)"},
      {R"(D:\work)", "C:a.json", "C:a.json"},
      {R"(D:\)", R"(docs\a.json)", R"(D:\docs\a.json)"},
      {"D:", "a.json", "D:a.json"},
      {"D:/work/", "a.json", "D:/work/a.json"},
      {"", "a.json", "a.json"},
      {R"(\\srv\share\dir)", R"(\a.json)", R"(\\srv\share\a.json)"},
      {R"(\\srv\share\dir)", "a.json", R"(\\srv\share\dir\a.json)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_path(c.base, c.path, PathStyle::Windows), c.joined) << c.base << " + " << c.path;
  }
}

TEST(WindowsPaths, CollectWithBase) {
  const std::set<std::string> existing = {R"(D:\work\docs\a.json)", R"(D:\a.json)", R"(E:\b.json)", "a.json"};
  // Only an exactly matching string exists, so a wrongly joined path drops out of the result.
  const auto probe = [&](const std::string& p) { return existing.count(p) > 0; };
  const std::vector<std::string> args = {R"(C:\velmor.exe)", R"(docs\a.json)", R"(\a.json)", R"(E:\b.json)",
                                         "-x.json",          "missing.json",   R"(docs\a.json)"};
  // Seven arguments give four paths: the program, -x.json and missing.json drop out, and the
  // repeated docs\a.json is listed twice.
  EXPECT_EQ(collect_open_files(args, std::string(R"(D:\work)"), PathStyle::Windows, probe),
            (std::vector<std::string>{R"(D:\work\docs\a.json)", R"(D:\a.json)", R"(E:\b.json)",
                                      R"(D:\work\docs\a.json)"}));
  // With an empty base the name reaches the probe unchanged, and the set holds a plain "a.json"
  // for this.
  EXPECT_EQ(collect_open_files({"velmor.exe", "a.json"}, std::string(), PathStyle::Windows, probe),
            std::vector<std::string>{"a.json"});
}

class PosixCollect : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmor-open-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    // The temporary folder may itself lie behind a symbolic link. Results are resolved paths, so
    // the expected strings must start from the resolved folder.
    dir_ = fs::canonical(dir_);
    for (const char* name : {"a.json", "-x.json", "b c.json"}) std::ofstream(dir_ / name) << "{}";
    fs::create_symlink(dir_ / "a.json", dir_ / "link.json");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
    // The working directory belongs to the whole process, so it is saved here and put back in
    // TearDown before the folder is removed.
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(PosixCollect, KeepsRegularFilesOnlyInArgumentOrder) {
  const std::string abs = (dir_ / "a.json").string();
  // The file -x.json comes out once for two arguments: a bare leading dash marks an option, and ./
  // in front makes it a file name. The folder, the pipe and the device exist but are not regular
  // files.
  const auto got = collect_open_files({"velmor", "a.json", "sub", "missing.json", "", "pipe.json", "/dev/zero",
                                       "-", "--flag", "-x.json", "./-x.json", abs, "a.json", "link.json",
                                       "b c.json"});
  // Each file by its own absolute path, so one file named two ways is one path.
  EXPECT_EQ(got, (std::vector<std::string>{abs, (dir_ / "-x.json").string(), abs, abs, abs,
                                           (dir_ / "b c.json").string()}));
}

TEST_F(PosixCollect, OneFileNamedAnyWayIsOnePath) {
  std::ofstream(dir_ / "p|q.json") << "{}";
  const std::string a = (dir_ / "a.json").string();
  const std::string bar = (dir_ / "p|q.json").string();
  fs::current_path(dir_ / "sub");
  EXPECT_EQ(collect_open_files({"velmor", "../a.json", ".././a.json", "..//link.json", "../sub/../p|q.json"}),
            (std::vector<std::string>{a, a, a, bar}));
  // The working directory is still sub, so these names can only be found through the base. Its
  // trailing slash leaves no trace in the results.
  EXPECT_EQ(collect_open_files({"velmor", "./a.json", "a.json", "link.json", "sub/.././p|q.json"}, dir_.string() + "/"),
            (std::vector<std::string>{a, a, a, bar}));
}

TEST_F(PosixCollect, OnlyTheProgramPath) { EXPECT_TRUE(collect_open_files({"velmor"}).empty()); }

TEST_F(PosixCollect, RelativePathsJoinTheBase) {
  // Moves away from the files, so that a.json is found through the base or not at all.
  fs::current_path("/");
  EXPECT_EQ(collect_open_files({"velmor", "a.json", "sub", "/dev/null"}, dir_.string()),
            (std::vector<std::string>{(dir_ / "a.json").string()}));
  EXPECT_TRUE(collect_open_files({"velmor", "a.json"}).empty()) << "without a base, taken against the cwd";
}

TEST_F(PosixCollect, AnIllFormedNameCrossesAsTheEscapesOfItsBytes) {
  // Beside it, a file whose name holds a real U+FFFD: never the same text.
  for (const char* name : {"caf\xe9.json", "caf\xEF\xBF\xBD.json"}) std::ofstream(dir_ / name) << "{}";
  const std::string dir = dir_.string();
  // The lone byte E9 becomes U+EFE9, written EE BF A9, while the valid name passes unchanged.
  EXPECT_EQ(collect_open_files({"velmor", "caf\xe9.json", "caf\xEF\xBF\xBD.json"}),
            (std::vector<std::string>{dir + "/caf\xEE\xBF\xA9.json", dir + "/caf\xEF\xBF\xBD.json"}));
}

}  // namespace
