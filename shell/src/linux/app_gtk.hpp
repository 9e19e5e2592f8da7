#pragma once
// The application of the GTK backend: the event loop, the webview context
// with the "velmor" scheme (embedded assets and the invoke channel), the
// windows and the services.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <list>
#include <memory>

#include "gref.hpp"
#include "velmor/shell/app.hpp"
#include "window_gtk.hpp"

namespace velmor::shell {

// Requests with a wrong key are kept unanswered so the caller learns nothing;
// past this many the oldest is let go, so a page that keeps guessing cannot
// grow the host without bound.
inline constexpr size_t kMaxParkedRequests = 256;

class GtkApp final : public Application {
 public:
  explicit GtkApp(AppSetup setup);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  int run();

  CommandBridge& bridge() override { return bridge_; }
  std::filesystem::path config_dir() const override { return config_dir_; }
  std::filesystem::path data_dir() const override { return data_dir_; }
  void emit(std::string_view event, const Json& payload) override;
  Window* window(std::string_view label) override;
  void on_window_event(std::function<void(Window&, WindowEvent)> fn) override {
    window_listeners_.push_back(std::move(fn));
  }
  void run_later(unsigned delay_ms, std::function<void()> fn) override;
  void add_page_script(std::string script) override;
  std::optional<std::string> check_path(std::string_view path) const override;
  const std::string& identifier() const override { return setup_.identifier; }
  const std::string& product_name() const override { return setup_.product_name; }
  const std::string& version() const override { return setup_.version; }
  const Json& service_settings(std::string_view service) const override;
  void end_process(int exit_code) override;
  std::optional<std::string> restart_process() override;

  void notify(Window& w, WindowEvent e) {
    for (auto& fn : window_listeners_) fn(w, e);
  }
  void window_destroyed(GtkWin* w);
  void park(GRef<WebKitURISchemeRequest> req);
  /// The webview of the first window, if one exists.
  WebKitWebView* first_view() const { return windows_.empty() ? nullptr : windows_.front()->view(); }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* req, gpointer self);
  void handle_scheme_request(WebKitURISchemeRequest* req);
  void handle_invoke(WebKitURISchemeRequest* req, std::string path);
  GtkWin* window_of(WebKitWebView* view) const;

  AppSetup setup_;
  CommandBridge bridge_;
  std::filesystem::path config_dir_, data_dir_, cache_dir_;
  GRef<WebKitWebContext> context_;
  GRef<WebKitUserContentManager> ucm_;
  GRef<GdkPixbuf> icon_;
  std::list<std::unique_ptr<GtkWin>> windows_;
  std::vector<std::function<void(Window&, WindowEvent)>> window_listeners_;
  std::deque<GRef<WebKitURISchemeRequest>> parked_;
};

#ifdef VELMOR_TEST_BUILD
/// Test builds: lets WebKitWebDriver drive the window, records what a driver
/// attaching late would miss, and reports "ready" when asked
/// (test_hooks_gtk.cpp).
void install_test_hooks(GtkApp& app, const AppSetup& setup, WebKitWebContext* context,
                        WebKitUserContentManager* ucm);

/// Test builds: answers a dialog command with the next answer of the script
/// file `script` (a JSON array it takes the answer off), and logs what the page
/// asked for to `script` + ".log".
void answer_dialog_from_script(Invocation& inv, const Json& options, const std::string& script);
#endif

}  // namespace velmor::shell
