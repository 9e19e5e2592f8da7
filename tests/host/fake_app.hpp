#pragma once
// The running application as a service sees it, without a display.

#include <filesystem>
#include <functional>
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
  void emit(std::string_view, const Json&) override {}
  Window* window(std::string_view) override { return nullptr; }
  void on_window_event(std::function<void(Window&, WindowEvent)> fn) override { listeners.push_back(std::move(fn)); }
  void run_later(unsigned, std::function<void()> fn) override { later.push_back(std::move(fn)); }
  void add_page_script(std::string) override {}
  std::optional<std::string> check_path(std::string_view path) const override {
    if (path.rfind("/forbidden", 0) == 0) return "forbidden path: " + std::string(path);
    return std::nullopt;
  }
  const std::string& product_name() const override { return name_; }
  const std::string& version() const override { return version_; }

  void tell(Window& w, WindowEvent e) {
    for (auto& fn : listeners) fn(w, e);
  }
  void run_timers() {
    auto due = std::move(later);
    later.clear();
    for (auto& fn : due) fn();
  }
  std::vector<std::function<void(Window&, WindowEvent)>> listeners;
  std::vector<std::function<void()>> later;

 private:
  struct NoAuthority final : CommandAuthority {
    std::optional<std::string> refuse(std::string_view, std::string_view, std::string_view) const override {
      return std::nullopt;
    }
  };
  fs::path config_;
  std::string name_ = "Velmor", version_ = "1.3.1";
  CommandBridge bridge_;
};

}  // namespace velmor::test
