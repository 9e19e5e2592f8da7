/*
 * Lets services run against an application and windows that exist only in memory. What a service
 * does is recorded in public fields or ignored, and the test plays the desktop's part: it fills
 * `windows` and `settings`, sends window events with tell and fires pending timers with
 * run_timers. Commands go through a real CommandBridge whose authority refuses nothing.
 */
#pragma once
// The running application as a service sees it, without a display.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "velmor/shell/app.hpp"

namespace velmor::test {

using namespace velmor::shell;
namespace fs = std::filesystem;

/// Admits every path but those under /forbidden; timers run when told.
class FakeApp final : public Application {
 public:
  explicit FakeApp(fs::path config = "/nonexistent") : config_(std::move(config)), bridge_("k", std::make_shared<NoAuthority>()) {}
  CommandBridge& bridge() override { return bridge_; }
  fs::path config_dir() const override { return config_; }
  fs::path data_dir() const override { return config_; }
  void emit(std::string_view event, const Json& payload) override { emitted.emplace_back(event, payload); }
  // The pointers are not owned: a test must keep its windows alive while they are listed. The
  // first matching label wins, and an unknown one gives nullptr.
  Window* window(std::string_view label) override {
    for (Window* w : windows) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  void on_window_event(std::function<void(Window&, WindowEvent)> fn) override { listeners.push_back(std::move(fn)); }
  // Services may ask from their worker threads.
  void run_later(unsigned, std::function<void()> fn) override {
    std::lock_guard lock(later_mutex_);
    later.push_back(std::move(fn));
  }
  void add_page_script(std::string) override {}
  // A plain prefix comparison on the text: "/forbidden/a" is refused with a message, while
  // "/tmp/forbidden" is admitted.
  std::optional<std::string> check_path(std::string_view path) const override {
    if (path.rfind("/forbidden", 0) == 0) return "forbidden path: " + std::string(path);
    return std::nullopt;
  }
  const std::string& identifier() const override { return identifier_; }
  const std::string& product_name() const override { return name_; }
  const std::string& version() const override { return version_; }
  const Json& service_settings(std::string_view service) const override {
    // Static because the function returns a reference: a service without settings gets this null
    // value, which must outlive the call.
    static const Json none;
    const auto it = settings.find(service);
    return it == settings.end() ? none : it->second;
  }
  // Only notes the code and returns, so the caller's next statements still run, as they would not
  // after a real exit.
  void end_process(int code) override { ended_with = code; }
  std::optional<std::string> restart_process() override {
    ++restarts;
    return restart_error;
  }

  void tell(Window& w, WindowEvent e) {
    // A listener must not register another one from here: push_back could move the vector while it
    // is being walked.
    for (auto& fn : listeners) fn(w, e);
  }
  void run_timers() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(later_mutex_);
      // The timers are taken out under the lock but run without it. One that calls run_later would
      // otherwise lock the same mutex twice; its new timer waits for the next run_timers.
      due.swap(later);
    }
    for (auto& fn : due) fn();
  }
  std::vector<std::function<void(Window&, WindowEvent)>> listeners;
  std::vector<std::function<void()>> later;
  std::vector<Window*> windows;
  // std::less<> lets service_settings search with a string_view without building a string.
  std::map<std::string, Json, std::less<>> settings;
  std::vector<std::pair<std::string, Json>> emitted;
  std::optional<int> ended_with;
  int restarts = 0;
  std::optional<std::string> restart_error;

 private:
  struct NoAuthority final : CommandAuthority {
    std::optional<std::string> refuse(std::string_view, std::string_view, std::string_view) const override {
      return std::nullopt;
    }
  };
  std::mutex later_mutex_;
  fs::path config_;
  std::string identifier_ = "app.velmor.test", name_ = "Velmor", version_ = "1.3.1";
  CommandBridge bridge_;
};

/// A window that records what is done to it.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}
  WindowState state{1280, 820, 320, 130, 320, 130, false, true, true, false};
  std::vector<WindowState> applied;
  std::string title_text = "Velmor";
  int presented = 0, closed = 0;

  const std::string& label() const override { return label_; }
  void set_title(const std::string& t) override { title_text = t; }
  std::string title() const override { return title_text; }
  WindowState capture() const override { return state; }
  // The flags are ignored: the whole state is taken over, so a later capture returns exactly what
  // was applied last.
  void apply(const WindowState& s, const StateFlags&) override {
    applied.push_back(s);
    state = s;
  }
  std::vector<Rect> monitors() const override { return {{0, 0, 1920, 1080}}; }
  SizeLimits size_limits() const override { return {640, 420}; }
  void present() override { ++presented; }
  void emit(std::string_view, const Json&) override {}
  void* native_handle() const override { return nullptr; }
  PageListeners& listeners() override { return listeners_; }
  void close() override { ++closed; }
  /// Holds what is passed; answers `takes_files`.
  void pass_file(const FileHandle& file, const std::string& ticket, std::function<void(bool)> done) override {
    // Duplicates the descriptor so that `passed` owns one of its own and the caller's handle stays
    // valid. `done` is called before returning, whether or not the file was taken.
    if (takes_files) passed.put(ticket, FileHandle(::dup(file.get())));
    done(takes_files);
  }
  bool takes_files = true;
  PassedFiles passed;

 private:
  std::string label_;
  PageListeners listeners_;
};

}  // namespace velmor::test
