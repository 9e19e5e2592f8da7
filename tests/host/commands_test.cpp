#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "recording_sink.hpp"
#include "velmor/base/os_error.hpp"
#include "velmor/host/commands.hpp"

using namespace velmor;
using test::Outcome;

namespace {

/// Stands in for the desktop's file manager.
class RecordingFileManager final : public host::FileManager {
 public:
  std::vector<std::string> shown;
  std::optional<std::string> fail_with;
  void show_item(const std::string& path, std::function<void(std::optional<std::string>)> done) override {
    shown.push_back(path);
    done(fail_with);
  }
};

std::shared_ptr<Outcome> call(const std::string& command, shell::Json args, host::OpenFiles& files,
                              host::FileManager& fm, bool* handled = nullptr) {
  auto out = std::make_shared<Outcome>();
  shell::Invocation inv{command, std::move(args), {}, "main", test::recording_responder(command, out)};
  const bool h = host::app_invoke_handler(inv, files, fm);
  if (handled) *handled = h;
  return out;
}

TEST(TakeOpenFiles, HandsTheListOverOnce) {
  host::OpenFiles files({"a.json", "/tmp/b.json"});
  RecordingFileManager fm;
  auto first = call("take_open_files", {{"ignored", true}}, files, fm);
  EXPECT_EQ(first->json(), (shell::Json{"a.json", "/tmp/b.json"}));
  auto second = call("take_open_files", shell::Json::object(), files, fm);
  EXPECT_EQ(second->json(), shell::Json::array());
  EXPECT_EQ(first->answers + second->answers, 2);
}

TEST(RevealInFolder, ErrorTexts) {
  host::OpenFiles files({});
  RecordingFileManager fm;
  const struct {
    shell::Json args;
    std::string text;
  } cases[] = {
      {{{"path", "/no/such/file.json"}}, "not found: /no/such/file.json"},
      {{{"path", ""}}, "not found: "},
      // Cut at the NUL, the path would name the folder that exists.
      {{{"path", std::string("/tmp\0/x.json", 11)}}, std::string("not found: /tmp\0/x.json", 22)},
      {shell::Json::object(), "command reveal_in_folder missing required key path"},
      {{{"path", 7}}, "invalid args `path` for command `reveal_in_folder`: expected a string, found a number"},
  };
  for (const auto& c : cases) {
    auto out = call("reveal_in_folder", c.args, files, fm);
    EXPECT_EQ(out->answers, 1);
    EXPECT_EQ(out->status(), 400) << c.args.dump();
    EXPECT_EQ(out->text(), c.text) << c.args.dump();
  }
  EXPECT_TRUE(fm.shown.empty()) << "no file manager for a failed call";
}

TEST(RevealInFolder, ShowsAnExistingFileOrFolder) {
  host::OpenFiles files({"kept.json"});
  RecordingFileManager fm;
  const auto file = std::filesystem::temp_directory_path() / "velmor reveal \"quoted\".json";
  std::ofstream(file) << "{}";
  auto out = call("reveal_in_folder", {{"path", file.string()}}, files, fm);
  auto dir = call("reveal_in_folder", {{"path", "/tmp"}}, files, fm);
  std::filesystem::remove(file);
  EXPECT_EQ(out->status(), 200);
  EXPECT_EQ(out->json(), nullptr);
  EXPECT_EQ(dir->json(), nullptr);
  EXPECT_EQ(fm.shown, (std::vector<std::string>{file.string(), "/tmp"}));
  EXPECT_EQ(files.take(), std::vector<std::string>{"kept.json"}) << "OpenFiles untouched";
}

TEST(RevealInFolder, AFileWhoseNameIsNotUtf8IsShownAsItself) {
  host::OpenFiles files({});
  RecordingFileManager fm;
  const auto dir = std::filesystem::temp_directory_path();
  const std::string latin = (dir / "velmor reveal caf\xE9.json").string();
  const std::string other = (dir / "velmor reveal caf\xEF\xBF\xBD.json").string();
  for (const auto& p : {latin, other}) std::ofstream(p) << "{}";
  const std::string text = (dir / "velmor reveal caf\xEE\xBF\xA9.json").string();  // the page's text for it
  auto out = call("reveal_in_folder", {{"path", text}}, files, fm);
  // Escapes that spell "é" name no file the page was given.
  const std::string spelled = (dir / "velmor reveal caf\xEE\xBF\x83\xEE\xBE\xA9.json").string();
  auto refused = call("reveal_in_folder", {{"path", spelled}}, files, fm);
  for (const auto& p : {latin, other}) std::filesystem::remove(p);
  EXPECT_EQ(out->json(), nullptr);
  EXPECT_EQ(fm.shown, std::vector<std::string>{latin});
  EXPECT_EQ(refused->text(), "not found: " + spelled);
}

TEST(RevealInFolder, StartFailureAnswersTheSystemText) {
  host::OpenFiles files({});
  RecordingFileManager fm;
  fm.fail_with = os_error(ENOENT);
  auto out = call("reveal_in_folder", {{"path", "/"}}, files, fm);
  EXPECT_EQ(out->text(), "No such file or directory (os error 2)");
}

TEST(AppInvokeHandler, NamesAreExact) {
  host::OpenFiles files({"a.json"});
  RecordingFileManager fm;
  for (const char* name : {"Take_open_files", "take_open_files ", "REVEAL_IN_FOLDER", "plugin:fs|read_file"}) {
    bool handled = true;
    auto out = call(name, shell::Json::object(), files, fm, &handled);
    EXPECT_FALSE(handled) << name;
  }
  EXPECT_EQ(files.take(), std::vector<std::string>{"a.json"});
}

}  // namespace

#include "velmor/host/run.hpp"

namespace {
TEST(HostServices, SixInTheirOrder) {
  EXPECT_EQ(host::register_services().names(),
            (std::vector<std::string>{"single-instance", "updater", "process", "window-state", "dialog", "fs"}));
}
}  // namespace
