/*
 * Exercises the shell's logic without a real window or page: text repair and JSON scanning, the
 * script that carries events, stored window states, the service registry, and the commands a page
 * can call. The first tests call plain functions with tables of input and expected output. The
 * later ones drive services and commands through FakeApp and FakeWindow, where events are told by
 * hand and delayed work waits until run_timers. Tests that touch the disk use a folder of their
 * own under the temporary directory and remove it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "recording_sink.hpp"
#include "velmor/shell/builtin_services.hpp"
#include "velmor/shell/core_commands.hpp"
#include "velmor/shell/page_address.hpp"
#include "velmor/shell/page_scripts.hpp"
#include "velmor/base/text.hpp"
#include "fake_app.hpp"

using namespace velmor::shell;
using velmor::is_valid_utf8;
using velmor::nests_deeper_than;
using velmor::to_valid_utf8;
using velmor::test::FakeApp;
namespace fs = std::filesystem;

namespace {

TEST(Utf8, IllFormedBytesAreToldAndBecomeReplacementCharacters) {
  const std::string R = "\xEF\xBF\xBD";
  // The number of replacement characters matters as well as their place. A sequence that is merely
  // cut short, such as E2 80, becomes one, while C0 can never start a sequence, so C0 AF becomes
  // two. The literal "a\xFF" "b" is split because the compiler would otherwise read the b as a
  // further hex digit. Strings holding a NUL are given their length, or they would end at it.
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xD0\xBF\xD1\x80\xE2\x80\x94\xF0\x9F\x98\x80", "\xD0\xBF\xD1\x80\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC0\xAF", R + R},                 // overlong
      {"\xED\xA0\x80", R + R + R},         // a surrogate half
      {"\xE2\x80", R},                     // truncated at the end
      {"\xE2\x80x", R + "x"},              // truncated mid-text
      {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
      {"\x80", R},
      // past runs of ASCII long enough to be looked at 32 bytes at a time
      {std::string(40, 'a') + "\xD0\xBF" + std::string(33, 'b'), std::string(40, 'a') + "\xD0\xBF" + std::string(33, 'b')},
      {std::string(37, 'a') + "\xFF" + std::string(32, 'b'), std::string(37, 'a') + R + std::string(32, 'b')},
      {std::string(32, 'a') + "\xE2\x80", std::string(32, 'a') + R},
      {std::string("a\0b", 3) + std::string(40, 'c'), std::string("a\0b", 3) + std::string(40, 'c')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
    // Repair leaves well-formed text untouched and changes ill-formed text, so comparing input
    // with output gives the expected verdict without a third column.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

// The same cases as the page's own test of its scan (web/json/depth.test.ts): both must agree.
TEST(Nesting, BracketsOutsideStringsCountAsThePageCountsThem) {
  // The deepest point decides, not the number of brackets: "[[],[],[]]" holds four pairs but
  // reaches only depth 2, so it passes limit 2 and fails limit 1. The depth may also go below
  // zero. In "]]]][[[" four closers bring it to -4 and three openers raise it to -1, which is
  // within limit 2. A count held at zero would reach 3 and fail the case.
  const struct {
    std::string text;
    int limit;
    bool deeper;
  } cases[] = {
      {"[[[]]]", 2, true},
      {"[[[]]]", 3, false},
      {R"({"a":{"b":[1]}})", 2, true},
      {"[[],[],[]]", 1, true},
      {"[[],[],[]]", 2, false},
      // Brackets inside strings do not count, escaped quotes do not end a string.
      {R"(["[[[[", "\"[[[[", "\\", "[[["])", 1, false},
      {R"(["\\"] [[[)", 2, true},
      {R"("[[[[[[)", 1, false},
      {"", 0, false},
      // Characters of several bytes, inside strings and out.
      {"[\"\xD1\x91[[\", {\"\xD0\xBA\": [[\"\xE2\x82\xAC\\\"\", \"\xF0\x9F\x98\x80\"]]}]", 3, true},
      {"[\"\xD1\x91[[\", {\"\xD0\xBA\": [[\"\xE2\x82\xAC\\\"\", \"\xF0\x9F\x98\x80\"]]}]", 4, false},
      // Closers before their openers make the depth smaller, whatever they close.
      {"]]]][[[", 2, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nests_deeper_than(c.text, c.limit), c.deeper) << c.text << " " << c.limit;
}

TEST(EventScript, PayloadStaysData) {
  // The pieces try to leave the place they are put in: one closes the script element, one closes
  // the string and the call, one holds a line separator beyond ASCII, one holds backslashes, and
  // the last is not valid UTF-8.
  const Json payload = {"</script><script>alert(1)</script>", "\"); evil(); (\"", "line\u2028sep", "C:\\x\\y.json",
                        std::string("bad\xFF")};
  const std::string script = event_dispatch_script("open-files", payload);
  // The loop variable is unsigned on purpose. With a signed char, bytes from 0x80 up would be
  // negative and pass the comparison.
  for (unsigned char c : script) ASSERT_LT(c, 0x80) << "the script is plain ASCII";
  const std::string open = "dispatch(";
  const auto begin = script.find(open) + open.size();
  // Searching from the end finds the real close of the call, even though the payload itself
  // contains a similar ending.
  const auto end = script.rfind("); })();");
  ASSERT_NE(end, std::string::npos);
  // Parsing the argument as JSON shows that the whole message is a single literal and that no
  // piece of the payload ended it early.
  const Json message = Json::parse(script.substr(begin, end - begin));
  EXPECT_EQ(message["event"], "open-files");
  EXPECT_EQ(message["payload"][0], payload[0]);
  EXPECT_EQ(message["payload"][1], payload[1]);
  // The stray byte FF cannot come back as it was, so this element is compared with its repaired
  // form and not with payload[4].
  EXPECT_EQ(message["payload"][4], "bad\xEF\xBF\xBD");
}

TEST(WindowStateFile, RoundTripAndDamage) {
  WindowStates states;
  // The numbers all differ, so two fields swapped while writing or reading would break the round
  // trip.
  states["main"] = WindowState{900, 600, 10, 20, 30, 40, true, true, false, false};
  EXPECT_EQ(parse_window_states(serialize_window_states(states)), states);

  // Damaged content yields no states instead of an error: nothing at all, JSON that breaks off,
  // and valid JSON that is not an object.
  EXPECT_TRUE(parse_window_states("").empty());
  EXPECT_TRUE(parse_window_states("{\"main\":").empty());
  EXPECT_TRUE(parse_window_states("[1]").empty());
  // Damage is judged entry by entry and field by field. "main" survives with its width and height,
  // while its textual x and its numeric maximized fall back to the defaults. "zero" is dropped for
  // its width of 0 and "bad" because it is not an object, which leaves one entry.
  const auto partial = parse_window_states(
      R"({"main":{"width":800,"height":500,"x":"left","maximized":1},"zero":{"width":0,"height":5},"bad":3})");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial.at("main").width, 800);
  EXPECT_EQ(partial.at("main").x, 0) << "a value of the wrong type is ignored";
  EXPECT_FALSE(partial.at("main").maximized);
}

TEST(WindowStateFile, SavedThroughATemporary) {
  // The process id keeps test runs going on at the same time out of each other's folder. The
  // removal that follows clears what an interrupted run with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("velmor-ws-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Neither the folder nor "nested" exists yet, so saving has to create the whole path before it
  // can write.
  const fs::path file = dir / "nested" / std::string(kWindowStateFileName);
  WindowStates states{{"main", WindowState{1000, 700, 5, 6, 5, 6, false, true, true, false}}};
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary left behind";
  EXPECT_TRUE(load_window_states(dir / "missing.json").empty());
  fs::remove_all(dir);
}

TEST(WindowStateRestore, NeverHiddenNeverOffScreen) {
  // The second monitor starts where the first ends, at x 1920, so a window at 2000 is on screen.
  // One at -880 with a width of 900 ends at x 20 and shows only 20 pixels, which is too little: it
  // gets the current position, 320, 130, instead.
  const std::vector<Rect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  WindowState current{1280, 820, 320, 130, 320, 130, false, true, true, false};
  const struct {
    WindowState saved;
    int x, y;
    bool visible;
  } cases[] = {
      {{900, 600, 100, 80, 100, 80, false, false, true, false}, 100, 80, true},      // hidden → shown
      {{900, 600, 2000, 50, 2000, 50, false, true, true, false}, 2000, 50, true},    // second monitor
      {{900, 600, 5000, 5000, 5000, 5000, false, true, true, false}, 320, 130, true},// monitor gone
      {{900, 600, -880, 10, -880, 10, false, true, true, false}, 320, 130, true},    // only a sliver shows
      {{900, 600, 0, 0, 5000, 5000, true, true, true, false}, 320, 130, true},       // maximized, normal place gone
  };
  for (const auto& c : cases) {
    const WindowState r = restorable_state(c.saved, current, monitors, {640, 420});
    EXPECT_EQ(r.visible, c.visible);
    // A maximized window is judged by its normal place, held in prev_x and prev_y. In the last
    // case 0, 0 lies on a monitor but 5000, 5000 does not, so it is the normal place that is
    // replaced.
    EXPECT_EQ(c.saved.maximized ? r.prev_x : r.x, c.x);
    EXPECT_EQ(c.saved.maximized ? r.prev_y : r.y, c.y);
    EXPECT_EQ(r.width, c.saved.width);
  }
}

TEST(WindowStateRestore, SizeIsLimitedToTheWorkAreaItLandsOnAndTheMinimum) {
  // Work areas: the first monitor's loses a 40-pixel panel at the bottom.
  const std::vector<Rect> monitors = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
  const WindowState current{1280, 820, 320, 110, 320, 110, false, true, true, false};
  // The place is settled first, and the work area found there then limits the size. A window at
  // 2000, 50 lands on the second monitor, so 20000 × 900 becomes 1280 × 900. One at 9000, 9000
  // lies on no monitor, takes the current place on the first and is limited to 1920 × 1040. In the
  // case with the largest values, x plus width is 2147483638, just below the limit of a 32-bit
  // int.
  const struct {
    const char* name;
    WindowState saved;
    std::vector<Rect> monitors;
    int width, height;
  } cases[] = {
      {"past the screen", {20000, 20000, 100, 80, 100, 80, false, true, true, false}, monitors, 1920, 1040},
      {"past the second monitor", {20000, 900, 2000, 50, 2000, 50, false, true, true, false}, monitors, 1280, 900},
      {"placed where no monitor is", {20000, 20000, 9000, 9000, 9000, 9000, false, true, true, false}, monitors,
       1920, 1040},
      {"maximized, normal place on the second", {5000, 5000, 0, 0, 2100, 20, true, true, true, false}, monitors, 1280,
       1024},
      {"below the minimum", {100, 50, 100, 80, 100, 80, false, true, true, false}, monitors, 640, 420},
      {"a size that fits stays", {900, 600, 100, 80, 100, 80, false, true, true, false}, monitors, 900, 600},
      {"the largest a file may hold", {1 << 30, 1 << 30, (1 << 30) - 10, 0, 0, 0, false, true, true, false}, monitors,
       1920, 1040},
      {"no monitor known: only the minimum", {20000, 10, 0, 0, 0, 0, false, true, true, false}, {}, 20000, 420},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowState r = restorable_state(c.saved, current, c.monitors, {640, 420});
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
}

// ------------------------------------------------------------ registry

class Recorder final : public Service {
 public:
  // Several recorders write to one log, which shows the order of calls across services. The log is
  // held by reference, so it has to outlive the registry that owns the recorders; the tests
  // declare it first for that reason.
  Recorder(std::string name, std::vector<std::string>& log, SetupOutcome outcome = SetupOutcome::proceed())
      : name_(std::move(name)), log_(log), outcome_(std::move(outcome)) {}
  std::string name() const override { return name_; }
  SetupOutcome setup(Application&) override {
    log_.push_back("setup " + name_);
    return outcome_;
  }
  void on_exit(Application&) override { log_.push_back("exit " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  SetupOutcome outcome_;
};

TEST(ServiceRegistry, SecondLaunchEndsBeforeTheOthersAreSetUp) {
  FakeApp app;
  std::vector<std::string> log;
  ServiceRegistry reg;
  reg.add(std::make_unique<Recorder>("single-instance", log, SetupOutcome::end_process(0)));
  for (const char* n : {"updater", "process", "window-state", "dialog", "fs"}) reg.add(std::make_unique<Recorder>(n, log));
  // An outcome that ends the process stops the round and is handed back to the caller. None of the
  // five services after it appears in the log.
  const SetupOutcome outcome = reg.setup_all(app);
  EXPECT_EQ(outcome.kind, SetupOutcome::Kind::EndProcess);
  EXPECT_EQ(outcome.exit_code, 0);
  // Only services whose setup ran are told of the exit, and that includes the one that asked for
  // the process to end.
  reg.exit_all(app);
  EXPECT_EQ(log, (std::vector<std::string>{"setup single-instance", "exit single-instance"}));
}

TEST(ServiceRegistry, SetUpAndToldOfTheExitInOrder) {
  FakeApp app;
  std::vector<std::string> log;
  ServiceRegistry reg;
  for (const char* n : {"a", "b", "c"}) reg.add(std::make_unique<Recorder>(n, log));
  EXPECT_EQ(reg.setup_all(app).kind, SetupOutcome::Kind::Continue);
  reg.exit_all(app);
  // The second call must do nothing, so a service need not expect to be told twice. The log also
  // shows that the exit runs in the order of setup, not in reverse.
  reg.exit_all(app);
  EXPECT_EQ(log, (std::vector<std::string>{"setup a", "setup b", "setup c", "exit a", "exit b", "exit c"}));
}

// ------------------------------------------------------- window state

using velmor::test::FakeWindow;

TEST(WindowStateService, RestoresFollowsAndSaves) {
  const fs::path dir = fs::temp_directory_path() / ("velmor-wss-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / std::string(kWindowStateFileName);
  {
    // This block is the first run of the program. Its app and service are gone before the second
    // run below starts, so the file is the only thing that links the two.
    FakeApp app(dir);
    auto service = make_window_state_service({});
    ASSERT_EQ(service->setup(app).kind, SetupOutcome::Kind::Continue);
    FakeWindow w;
    app.tell(w, WindowEvent::Ready);
    EXPECT_TRUE(w.applied.empty()) << "first run: nothing saved, nothing applied";
    w.state = WindowState{900, 600, 0, 0, 100, 60, true, true, true, false};
    app.tell(w, WindowEvent::Changed);
    app.tell(w, WindowEvent::Changed);
    EXPECT_FALSE(fs::exists(file)) << "saved once the moves settle";
    // Two changes leave one pending timer. Without this, dragging a window would write the file
    // once for each step of the move.
    ASSERT_EQ(app.later.size(), 1u) << "one save for a burst of changes";
    app.run_timers();
    EXPECT_EQ(load_window_states(file).at("main"), w.state);
    w.state.width = 1000;
    // No timer is run after this event, so the new width can only be in the file if closing writes
    // it at once.
    app.tell(w, WindowEvent::Closing);
    EXPECT_EQ(load_window_states(file).at("main").width, 1000) << "written at close";
  }
  FakeApp app(dir);
  auto service = make_window_state_service({});
  service->setup(app);
  FakeWindow w;
  app.tell(w, WindowEvent::Ready);
  ASSERT_EQ(w.applied.size(), 1u);
  EXPECT_TRUE(w.applied[0].maximized);
  EXPECT_EQ(w.applied[0].width, 1000);
  // The window was at 0, 0 while maximized. Its normal position has to come back too, or leaving
  // the maximized state would have no place to return to.
  EXPECT_EQ(w.applied[0].prev_x, 100);
  fs::remove_all(dir);
}

TEST(WindowStateService, WhatIsSavedIsTheSizeThatWasApplied) {
  const fs::path dir = fs::temp_directory_path() / ("velmor-wsl-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / std::string(kWindowStateFileName);
  // The stored size is far larger than the monitor. It is limited when the window becomes ready,
  // and the close then has to write the limited size, so the oversized one does not stay in the
  // file.
  ASSERT_TRUE(save_window_states(file, {{"main", WindowState{20000, 20000, 0, 0, 0, 0, false, true, true, false}}}));
  FakeApp app(dir);
  auto service = make_window_state_service({});
  service->setup(app);
  FakeWindow w;  // on one monitor of 1920 × 1080
  app.tell(w, WindowEvent::Ready);
  ASSERT_EQ(w.applied.size(), 1u);
  EXPECT_EQ(std::pair(w.applied[0].width, w.applied[0].height), std::pair(1920, 1080));
  app.tell(w, WindowEvent::Closing);
  const WindowState saved = load_window_states(file).at("main");
  EXPECT_EQ(std::pair(saved.width, saved.height), std::pair(1920, 1080));
  fs::remove_all(dir);
}

// ------------------------------------------------------------- window core

TEST(PageAddress, OriginAndTarget) {
  const struct {
    std::string uri, origin, target;
  } cases[] = {
      {"velmor://localhost/index.html", "velmor://localhost", "/index.html"},
      {"velmor://localhost", "velmor://localhost", ""},
      {"VELMOR://LocalHost/about?x#y", "velmor://localhost", "/about?x#y"},
      {"velmor://localhost?q", "velmor://localhost", "?q"},
      {"http://user:pw@example.org:8080/a", "http://example.org:8080", "/a"},
      {"http://[::1]:9/x", "http://[::1]:9", "/x"},
      {"data:text/html,<p>x</p>", "null", ""},
      {"about:blank", "null", ""},
      {"", "null", ""},
      {"1http://x/", "null", ""},
      {"http:///path", "null", "/path"},
      {"http://host:port/", "null", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
    EXPECT_EQ(request_target(c.uri), c.target) << c.uri;
  }
}

TEST(WindowCore, ACloseGoesToThePageOnlyWhileItListens) {
  PageListeners page;
  EXPECT_EQ(close_action(page), CloseAction::Close);
  page.listen(kCloseRequestedEvent);
  page.listen(kCloseRequestedEvent);
  page.listen(kFileDropEvent);
  // Subscriptions are counted per event: two listens less one unlisten leave one, so the page is
  // still asked. The file-drop subscription plays no part in the close.
  page.unlisten(kCloseRequestedEvent);
  EXPECT_EQ(close_action(page), CloseAction::AskPage) << "one subscription is left";
  // The web process ended: nobody is left to answer.
  page.clear();
  EXPECT_EQ(close_action(page), CloseAction::Close);
  EXPECT_FALSE(page.listens(kFileDropEvent));
}

TEST(WindowCore, NormalPlacementSurvivesZooming) {
  Placement p(1280, 820);
  p.configured({100, 60, 900, 600});
  p.zoom(true, false);
  // While zoomed, a new frame must not replace the remembered one. Otherwise the window would be
  // 1920 × 1080 at 0, 0 after it is restored.
  p.configured({0, 0, 1920, 1080});  // the maximized frame is not the normal one
  const WindowState zoomed = p.capture(0, 0, true, true);
  EXPECT_EQ((std::vector{zoomed.width, zoomed.height, zoomed.prev_x, zoomed.prev_y, zoomed.x, zoomed.y}),
            (std::vector{900, 600, 100, 60, 0, 0}));
  EXPECT_TRUE(zoomed.maximized);
  // The state holds 0, 0 as the current position and 100, 60 as the normal one. For a maximized
  // window the normal one is applied, so that it returns there when it is unzoomed.
  EXPECT_EQ(position_to_apply(zoomed), (std::pair{100, 60}));
  p.zoom(false, false);
  const WindowState normal = p.capture(5, 5, true, false);
  EXPECT_EQ((std::pair{normal.x, normal.y}), (std::pair{100, 60})) << "the normal position, not the current";
  EXPECT_FALSE(normal.decorated);
  EXPECT_EQ(position_to_apply(normal), (std::pair{100, 60}));
}

TEST(WindowCore, APageThatKeepsCrashingIsNotReloadedForever) {
  using Clock = CrashReloads::Clock;
  // Two reloads are allowed within a minute. Those at 0 s and 1 s use both places, so 2 s and 59 s
  // are refused. At 60 s the first has expired and one place is free; the next crash at the same
  // moment is refused again. Refusals do not count, or those at 2 s and 59 s would still block the
  // one at 60 s. The time is passed in, so nothing has to sleep.
  CrashReloads reloads;
  const Clock::time_point t0{};
  EXPECT_TRUE(reloads.reload_now(t0));
  EXPECT_TRUE(reloads.reload_now(t0 + std::chrono::seconds(1)));
  EXPECT_FALSE(reloads.reload_now(t0 + std::chrono::seconds(2)));
  EXPECT_FALSE(reloads.reload_now(t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(reloads.reload_now(t0 + std::chrono::seconds(60))) << "the first crash is a minute old";
  EXPECT_FALSE(reloads.reload_now(t0 + std::chrono::seconds(60)));
}

// -------------------------------------------------------- core commands

std::shared_ptr<velmor::test::Outcome> call(CommandBridge& bridge, const std::string& command, const Json& args,
                                            const std::string& window = "main") {
  // Builds the request a page would send and passes it through the bridge, so path, key, origin
  // and body take part in the test and not just the command. The window label says which window is
  // calling.
  PageRequest r;
  r.method = "POST";
  r.path = std::string(kInvokePathPrefix) + command;
  r.headers = {{std::string(kInvokeKeyHeader), "k"}};
  const std::string body = args.dump();
  r.body.assign(body.begin(), body.end());
  r.origin = std::string(kAppOrigin);
  r.window_label = window;
  // The bridge takes over the sink, but the outcome is shared with it. The caller can therefore
  // read the answer after the sink is gone.
  auto out = std::make_shared<velmor::test::Outcome>();
  bridge.handle(std::move(r), std::make_unique<velmor::test::RecordingSink>(out));
  return out;
}

TEST(CoreCommands, InformationEventsAndWindow) {
  FakeApp app;
  FakeWindow main, other("other");
  app.windows = {&main, &other};
  add_core_commands(app);
  auto& b = app.bridge();

  EXPECT_EQ(call(b, "plugin:app|version", {})->json(), "1.3.1");
  EXPECT_EQ(call(b, "plugin:app|name", {})->json(), "Velmor");

  // No label is given, so the subscription belongs to the window the request came from, here
  // "main".
  call(b, "plugin:event|listen", {{"event", "close-requested"}});
  EXPECT_EQ(close_action(main.listeners()), CloseAction::AskPage);
  EXPECT_EQ(close_action(other.listeners()), CloseAction::Close) << "only the caller's window listens";
  call(b, "plugin:event|unlisten", {{"event", "close-requested"}});
  EXPECT_EQ(close_action(main.listeners()), CloseAction::Close);
  EXPECT_EQ(call(b, "plugin:event|listen", {})->text(), "command plugin:event|listen missing required key event");

  EXPECT_EQ(call(b, "plugin:window|set_title", {{"label", "other"}, {"value", "x — Velmor"}})->status(), 200);
  EXPECT_EQ(other.title_text, "x — Velmor");
  // This also shows that the title set just before went to "other" alone, although "main" sent the
  // command.
  EXPECT_EQ(call(b, "plugin:window|title", {})->json(), "Velmor") << "the caller's own window";
  EXPECT_EQ(call(b, "plugin:window|title", {{"label", "gone"}})->text(), "window not found");
  // Without a label the caller's own window is looked up, and that fails in the same way when the
  // caller's label matches no window.
  EXPECT_EQ(call(b, "plugin:window|set_title", {{"value", "t"}}, "nowhere")->text(), "window not found");

  // The page gets its answer before its window goes.
  auto destroyed = call(b, "plugin:window|destroy", {});
  EXPECT_EQ(destroyed->status(), 200);
  // Closing is put off to a timer. If the window went during the command, the page that waits for
  // the answer would go with it.
  EXPECT_EQ(main.closed, 0);
  app.run_timers();
  EXPECT_EQ(main.closed, 1);
  EXPECT_EQ(other.closed, 0);
}

}  // namespace
