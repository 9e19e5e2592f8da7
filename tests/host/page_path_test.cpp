#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "velmor/shell/page_path.hpp"

using namespace velmor::shell;
namespace fs = std::filesystem;

namespace {

// U+EF00 + the byte, as UTF-8.
constexpr const char* kE9 = "\xEE\xBF\xA9";  // the byte 0xE9
constexpr const char* kFF = "\xEE\xBF\xBF";  // the byte 0xFF

TEST(PagePath, EveryBytePathHasOneTextThatNamesItAgain) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"/home/u/a.json", "/home/u/a.json"},
      {"/w/p|q.json", "/w/p|q.json"},
      {"/w/\xD0\xB4\xD0\xB0.json", "/w/\xD0\xB4\xD0\xB0.json"},                        // Cyrillic stays as it is
      {"/w/lat\xE9.json", std::string("/w/lat") + kE9 + ".json"},                      // Latin-1
      {"/w/caf\xEF\xBF\xBD.json", "/w/caf\xEF\xBF\xBD.json"},                           // a real U+FFFD
      {"\xFF\xE9", std::string(kFF) + kE9},                                              // two stray bytes
      {"/w/\xC3", std::string("/w/") + "\xEE\xBF\x83"},                                  // a cut sequence
      {"/w/\xED\xA0\x80", "/w/\xEE\xBF\xAD\xEE\xBE\xA0\xEE\xBE\x80"},                   // a surrogate's bytes
      // A name that holds an escape character itself: its bytes are escaped.
      {"/w/\xEE\xBF\xA9.json", "/w/\xEE\xBF\xAE\xEE\xBE\xBF\xEE\xBE\xA9.json"},
      {"/w/\xEE\xBE\x80", "/w/\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_to_page(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(path_from_page(c.text), c.bytes) << c.text;
  }
  // Latin-1 é and a real U+FFFD stay two files.
  EXPECT_NE(path_to_page("caf\xE9.json"), path_to_page("caf\xEF\xBF\xBD.json"));
}

TEST(PagePath, ATextThatNoPathIsWrittenAsIsRefused) {
  const std::string refused[] = {
      "/w/\xEE\xBF\x83\xEE\xBE\xA9",  // escapes of C3 A9, which is "é": that file's text is "é"
      "/w/\xEE\xBF\x90\xEE\xBE\xB4",  // escapes of D0 B4, a Cyrillic letter
      "/w/\xFF.json",                 // not UTF-8 at all
  };
  for (const auto& text : refused) EXPECT_EQ(path_from_page(text), std::nullopt) << text;
  EXPECT_EQ(path_from_page(std::string("/w/a\0b", 6)), std::string("/w/a\0b", 6)) << "the file operations refuse a NUL";
  EXPECT_EQ(uncarried_path_error("/w/\xFF"), "not a path this program can use: /w/\xEF\xBF\xBD");
}

TEST(PagePath, NormalPaths) {
  const struct {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/w/./f1.json", "/w/f1.json"}, {"/w//f1.json", "/w/f1.json"},   {"/w1/../w2/c.json", "/w2/c.json"},
      {"/../x.json", "/x.json"},     {"/a/b/..", "/a"},               {"/", "/"},
      {"./f1.json", "f1.json"},      {"a/../../b.json", "../b.json"}, {"a/..", "."},
      {"/w|x/./p|q.json", "/w|x/p|q.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(normal_path(c.path), c.normal) << c.path;
}

class ResolvedPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velmor-paths-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "w1");
    fs::create_directories(dir_ / "w2");
    dir_ = fs::canonical(dir_);
    std::ofstream(dir_ / "w1" / "f1.json") << "{}";
    std::ofstream(dir_ / "w2" / "c.json") << "{}";
    fs::create_symlink(dir_ / "w1" / "f1.json", dir_ / "w2" / "link.json");
    fs::create_directory_symlink(dir_ / "w2", dir_ / "w2-link");
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "w1");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_cwd_;
};

TEST_F(ResolvedPaths, EveryWayOfNamingAFileGivesItsOwnPath) {
  const std::string f1 = (dir_ / "w1" / "f1.json").string();
  const std::string c = (dir_ / "w2" / "c.json").string();
  const struct {
    std::string path;
    std::string resolved;
  } cases[] = {
      {"f1.json", f1},
      {"./f1.json", f1},
      {".//f1.json", f1},
      {"../w2/c.json", c},
      {(dir_ / "w2" / "." / ".." / "w2" / "c.json").string(), c},
      {"../w2/link.json", f1},  // a link opens as its file
      {"missing/../gone.json", (dir_ / "w1" / "gone.json").string()},
      {"../w2-link/new.json", (dir_ / "w2" / "new.json").string()},  // to be made, in a linked folder
      {(dir_ / "nowhere" / ".." / "x.json").string(), (dir_ / "x.json").string()},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved_path(c.path), c.resolved) << c.path;
}

}  // namespace
