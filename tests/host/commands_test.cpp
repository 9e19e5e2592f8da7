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

#include <unistd.h>

#include <atomic>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <glib.h>

#include "fake_app.hpp"
#include "runtime_dir.hpp"
#include "velmor/config.hpp"
#include "velmor/host/run.hpp"
#include "velmor/shell/core_commands.hpp"
#include "velmor/shell/single_instance.hpp"

namespace {

// The host's services set up on a stand-in application, with the program's own settings, in a
// runtime folder of this test's own (the single-instance lock lives there).
class ServicesSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { velmor::test::runtime_dir(); }

  ServicesSetUp() {
    for (auto& [service, settings] : make_host_config(compiled_build_settings()).service_settings)
      app_.settings.emplace(service, settings);
  }
  ~ServicesSetUp() override { services_.exit_all(app_); }

  test::FakeApp app_;
  shell::ServiceRegistry services_ = host::register_services();
};

/// The commands named in the page's calls to the host in `folder`'s TypeScript (tests aside):
/// the first argument of every invokeHostCommand and invokeHostCommandWithBytes given as a
/// string literal.
std::set<std::string> page_commands(const std::filesystem::path& folder) {
  static const std::regex call(R"(invokeHostCommand(?:WithBytes)?\s*(?:<[^()]*?>)?\(\s*'([^']+)')");
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".ts") || name.ends_with(".test.ts")) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator m(source.begin(), source.end(), call), end; m != end; ++m) out.insert((*m)[1]);
  }
  return out;
}

// The registrations, the permission catalogue and the page's wrappers are three lists kept
// apart: a command registered but not granted is refused to the page, one the page calls but
// nobody registered is not found, and a service of the catalogue that the host does not run
// grants what nothing answers.
TEST_F(ServicesSetUp, TheRegisteredCommandsTheCatalogueAndThePageAgree) {
  shell::add_core_commands(app_);
  ASSERT_EQ(services_.setup_all(app_).kind, shell::SetupOutcome::Kind::Continue);
  const std::vector<std::string> registered = app_.bridge().command_names();
  const PermissionCatalogue catalogue = build_permission_catalogue();
  const PermissionTable table = build_main_permission_table(catalogue);

  for (const std::string& command : registered)
    EXPECT_TRUE(table.allowed.contains(command)) << command << " is registered but not granted";
  const std::vector<std::string> running = services_.names();
  for (const auto& [key, manifest] : catalogue) {
    if (key == "core" || key.starts_with("core:")) continue;  // the shell's own, not a service's
    EXPECT_NE(std::find(running.begin(), running.end(), key), running.end())
        << key << " is in the catalogue, but the host runs no such service";
  }

  host::OpenFiles files({});
  struct NoFileManager final : host::FileManager {
    void show_item(const std::string&, std::function<void(std::optional<std::string>)> done) override {
      done(std::nullopt);
    }
  } file_manager;
  const std::set<std::string> called = page_commands(VELMOR_PAGE_HOST_WRAPPERS);
  // A wrapper file renamed or rewritten must not leave nothing to compare.
  EXPECT_TRUE(called.contains("plugin:fs|read_file") && called.contains("take_open_files")) << called.size();
  for (const std::string& command : called) {
    if (command.starts_with("plugin:")) {
      EXPECT_TRUE(std::binary_search(registered.begin(), registered.end(), command))
          << command << " is called by the page but not registered";
      EXPECT_TRUE(table.allowed.contains(command)) << command << " is called by the page but not granted";
    } else {
      auto out = std::make_shared<test::Outcome>();
      shell::Invocation inv{command, shell::Json::object(), {}, "main", test::recording_responder(command, out)};
      EXPECT_TRUE(host::app_invoke_handler(inv, files, file_manager)) << command << " is called by the page but the host has no such command";
    }
  }
}

// A second launch hands its files over and ends before any other service has started, so
// it registers no command of theirs.
TEST_F(ServicesSetUp, ASecondLaunchEndsBeforeAnyOtherServiceStarts) {
  auto running = shell::make_instance_platform();
  const shell::InstanceNames names = shell::instance_names(app_.identifier());
  ASSERT_TRUE(running->create_mutex(names));
  ASSERT_TRUE(running->create_window(names, [](std::uint64_t, std::span<const std::uint8_t>) { return std::int64_t{1}; }));

  std::atomic<bool> done = false;
  shell::SetupOutcome outcome;
  std::thread second([&] {
    outcome = services_.setup_all(app_);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  // The running instance answers from this thread's main loop.
  while (!done) g_main_context_iteration(nullptr, TRUE);
  second.join();
  running->release();

  EXPECT_EQ(outcome.kind, shell::SetupOutcome::Kind::EndProcess);
  EXPECT_EQ(app_.bridge().command_names(), std::vector<std::string>{});
}

}  // namespace
