// The Linux backend: GTK 3 windows with a WebKitGTK 4.1 webview each, the
// "velmor" scheme serving the embedded assets and the invoke channel.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iostream>
#include <list>
#include <set>

#include "velmor/shell/app.hpp"
#include "velmor/shell/page_scripts.hpp"
#include "velmor/shell/text.hpp"

namespace velmor::shell {

namespace {

constexpr std::string_view kCloseRequestedEvent = "close-requested";
constexpr std::string_view kFileDropEvent = "file-drop";

// Requests with a wrong key are kept unanswered so the caller learns nothing;
// past this many the oldest is let go, so a page that keeps guessing cannot
// grow the host without bound.
constexpr size_t kMaxParkedRequests = 256;

/// Owns one reference of a GObject.
template <typename T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* adopted) : p_(adopted) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  GRef(GRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GRef& operator=(GRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~GRef() { reset(); }
  static GRef ref(T* p) {
    if (p) g_object_ref(p);
    return GRef(p);
  }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

std::string origin_of(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string out = g_uri_get_scheme(parsed);
  if (const char* host = g_uri_get_host(parsed)) {
    out += "://";
    out += host;
    if (g_uri_get_port(parsed) > 0) out += ":" + std::to_string(g_uri_get_port(parsed));
  } else {
    out = "null";
  }
  g_uri_unref(parsed);
  return out;
}

Bytes read_all(GInputStream* stream) {
  Bytes out;
  if (!stream) return out;
  guint8 buf[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

void finish(WebKitURISchemeRequest* req, int status, const std::string& mime, const Bytes& body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(resp, mime.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The engine keeps the media type apart from the headers; the page reads
  // it as a header to tell a JSON answer from raw bytes.
  soup_message_headers_append(h, "Content-Type", mime.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership of h
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
}

class GtkApp;

class GtkWin final : public Window {
 public:
  GtkWin(GtkApp& app, const WindowConfig& cfg, WebKitWebContext* ctx, WebKitUserContentManager* ucm,
         bool automation);
  ~GtkWin() override;
  GtkWin(const GtkWin&) = delete;
  GtkWin& operator=(const GtkWin&) = delete;

  const std::string& label() const override { return label_; }
  void set_title(const std::string& title) override {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), to_valid_utf8(title).c_str());
  }
  WindowState capture() const override;
  void apply(const WindowState& s, const StateFlags& flags) override;
  std::vector<Rect> monitors() const override;
  void present() override {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
  }
  void emit(std::string_view event, const Json& payload) override {
    if (!view_) return;
    const std::string script = event_dispatch_script(event, payload);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void* native_handle() const override { return window_; }

  void show();
  /// Ends the window without asking the page.
  void destroy() {
    closing();
    if (window_) gtk_widget_destroy(window_);
  }
  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }

  /// Events the window's current page listens to; a close request goes to
  /// the page only when it listens for it.
  std::multiset<std::string, std::less<>> listened;

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // Files dragged onto the window reach the page as "file-drop" events with
  // their paths, while the page listens for them; other drags stay the
  // webview's own.
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                           guint time, gpointer self);
  bool takes_file_drag(GdkDragContext* context) const;
  Json position(gint x, gint y) const;
  void closing();

  GtkApp& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int normal_w_, normal_h_, normal_x_ = 0, normal_y_ = 0;
  bool maximized_ = false, fullscreen_ = false;
  bool closing_told_ = false;
  bool drag_entered_ = false;
  bool dropping_ = false;
  Json drop_position_;
};

class SchemeSink;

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
  void emit(std::string_view event, const Json& payload) override {
    for (auto& w : windows_) w->emit(event, payload);
  }
  Window* window(std::string_view label) override {
    for (auto& w : windows_) {
      if (w->label() == label) return w.get();
    }
    return nullptr;
  }
  void on_window_event(std::function<void(Window&, WindowEvent)> fn) override {
    window_listeners_.push_back(std::move(fn));
  }
  void run_later(unsigned delay_ms, std::function<void()> fn) override;
  void add_page_script(std::string script) override;
  std::optional<std::string> check_path(std::string_view path) const override {
    if (!setup_.check_path) return "forbidden path: " + std::string(path);
    return setup_.check_path(path);
  }
  const std::string& product_name() const override { return setup_.product_name; }
  const std::string& version() const override { return setup_.version; }

  void notify(Window& w, WindowEvent e) {
    for (auto& fn : window_listeners_) fn(w, e);
  }
  void window_destroyed(GtkWin* w);
  void park(GRef<WebKitURISchemeRequest> req) {
    parked_.push_back(std::move(req));
    if (parked_.size() > kMaxParkedRequests) parked_.pop_front();
  }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* req, gpointer self);
  void handle_scheme_request(WebKitURISchemeRequest* req);
  GtkWin* window_of(WebKitWebView* view) const;
  GtkWin* target_window(const Invocation& inv);
  void add_core_commands();
#ifdef VELMOR_TEST_BUILD
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
#endif

  AppSetup setup_;
  CommandBridge bridge_;
  std::filesystem::path config_dir_, data_dir_, cache_dir_;
  GRef<WebKitWebContext> context_;
  GRef<WebKitUserContentManager> ucm_;
  std::list<std::unique_ptr<GtkWin>> windows_;
  std::vector<std::function<void(Window&, WindowEvent)>> window_listeners_;
  std::deque<GRef<WebKitURISchemeRequest>> parked_;
  bool services_set_up_ = false;
};

/// Answers one invoke request over its webview request, on the main thread.
class SchemeSink final : public ReplySink {
 public:
  SchemeSink(GtkApp& app, WebKitURISchemeRequest* req) : app_(app), req_(GRef<WebKitURISchemeRequest>::ref(req)) {}
  SchemeSink(const SchemeSink&) = delete;
  SchemeSink& operator=(const SchemeSink&) = delete;

  void send(Answer answer) override {
    struct Job {
      GRef<WebKitURISchemeRequest> req;
      Answer answer;
    };
    auto* job = new Job{std::move(req_), std::move(answer)};
    auto deliver = [](gpointer data) -> gboolean {
      std::unique_ptr<Job> j(static_cast<Job*>(data));
      finish(j->req.get(), j->answer.status(), j->answer.content_type(), j->answer.payload(),
             {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}, {"Cache-Control", "no-store"}});
      return G_SOURCE_REMOVE;
    };
    // Handlers may answer from a worker thread; webview objects live on the
    // main thread only.
    if (g_main_context_is_owner(g_main_context_default())) {
      deliver(job);
    } else {
      g_main_context_invoke(nullptr, deliver, job);
    }
  }

  void drop() override { app_.park(std::move(req_)); }

 private:
  GtkApp& app_;
  GRef<WebKitURISchemeRequest> req_;
};

// ---------------------------------------------------------------- GtkWin

GtkWin::GtkWin(GtkApp& app, const WindowConfig& cfg, WebKitWebContext* ctx, WebKitUserContentManager* ucm,
               bool automation)
    : app_(app), label_(cfg.label), normal_w_(cfg.width), normal_h_(cfg.height) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, cfg.title.c_str());
  gtk_window_set_default_size(win, cfg.width, cfg.height);
  if (cfg.min_width || cfg.min_height) {
    GdkGeometry hints{};
    hints.min_width = cfg.min_width.value_or(1);
    hints.min_height = cfg.min_height.value_or(1);
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(win, cfg.resizable);
  gtk_window_set_decorated(win, cfg.decorations);
  if (cfg.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (cfg.maximized) gtk_window_maximize(win);
  if (cfg.fullscreen) gtk_window_fullscreen(win);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation",
                                       automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);

  const std::string url = std::string(kAppOrigin) + "/" + cfg.url;
  webkit_web_view_load_uri(view_, url.c_str());
}

GtkWin::~GtkWin() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

void GtkWin::show() {
  gtk_widget_show_all(window_);
  gtk_window_get_position(GTK_WINDOW(window_), &normal_x_, &normal_y_);
}

WindowState GtkWin::capture() const {
  WindowState s;
  s.width = normal_w_;
  s.height = normal_h_;
  s.prev_x = normal_x_;
  s.prev_y = normal_y_;
  if (window_ && gtk_widget_get_realized(window_)) {
    gtk_window_get_position(GTK_WINDOW(window_), &s.x, &s.y);
  } else {
    s.x = normal_x_;
    s.y = normal_y_;
  }
  if (!maximized_ && !fullscreen_) {
    s.x = normal_x_;
    s.y = normal_y_;
  }
  s.maximized = maximized_;
  s.fullscreen = fullscreen_;
  s.visible = window_ && gtk_widget_get_visible(window_);
  s.decorated = window_ && gtk_window_get_decorated(GTK_WINDOW(window_));
  return s;
}

void GtkWin::apply(const WindowState& s, const StateFlags& flags) {
  GtkWindow* win = GTK_WINDOW(window_);
  if (flags.decorations) gtk_window_set_decorated(win, s.decorated);
  if (flags.size && s.width > 0 && s.height > 0) {
    gtk_window_set_default_size(win, s.width, s.height);
    gtk_window_resize(win, s.width, s.height);
    normal_w_ = s.width;
    normal_h_ = s.height;
  }
  if (flags.position) {
    const bool zoomed = s.maximized || s.fullscreen;
    const int x = zoomed ? s.prev_x : s.x;
    const int y = zoomed ? s.prev_y : s.y;
    gtk_window_set_position(win, GTK_WIN_POS_NONE);
    gtk_window_move(win, x, y);
    normal_x_ = x;
    normal_y_ = y;
  }
  if (flags.maximized) {
    if (s.maximized) gtk_window_maximize(win);
    else gtk_window_unmaximize(win);
  }
  if (flags.fullscreen) {
    if (s.fullscreen) gtk_window_fullscreen(win);
    else gtk_window_unfullscreen(win);
  }
  // Visibility is only ever turned on: a restored hidden window would be
  // lost to the user.
  if (flags.visible && s.visible && gtk_widget_get_realized(window_)) gtk_widget_show(window_);
}

std::vector<Rect> GtkWin::monitors() const {
  std::vector<Rect> out;
  GdkDisplay* display = gtk_widget_get_display(window_);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkRectangle r;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

gboolean GtkWin::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->maximized_ && !w->fullscreen_) {
    gtk_window_get_size(GTK_WINDOW(w->window_), &w->normal_w_, &w->normal_h_);
    gtk_window_get_position(GTK_WINDOW(w->window_), &w->normal_x_, &w->normal_y_);
  }
  w->app_.notify(*w, WindowEvent::Changed);
  return FALSE;
}

gboolean GtkWin::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  w->maximized_ = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  w->app_.notify(*w, WindowEvent::Changed);
  return FALSE;
}

void GtkWin::closing() {
  if (closing_told_) return;
  closing_told_ = true;
  app_.notify(*this, WindowEvent::Closing);
}

gboolean GtkWin::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (w->listened.count(kCloseRequestedEvent) > 0) {
    // The page decides: it destroys the window when it may close.
    w->emit(kCloseRequestedEvent, nullptr);
    return TRUE;
  }
  w->closing();
  return FALSE;  // let GTK destroy the window
}

bool GtkWin::takes_file_drag(GdkDragContext* context) const {
  if (listened.count(kFileDropEvent) == 0) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    const bool uris = name && std::string_view(name) == "text/uri-list";
    g_free(name);
    if (uris) return true;
  }
  return false;
}

Json GtkWin::position(gint x, gint y) const {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  return {{"x", x * scale}, {"y", y * scale}};
}

gboolean GtkWin::on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->takes_file_drag(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  w->emit(kFileDropEvent, {{"type", w->drag_entered_ ? "over" : "enter"}, {"position", w->position(x, y)}});
  w->drag_entered_ = true;
  return TRUE;  // handled: the webview does not see this drag
}

void GtkWin::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->drag_entered_ || !w->takes_file_drag(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK says "leave" just before every drop: only a leave without a drop
  // that follows at once is one.
  w->app_.run_later(0, [app = &w->app_, label = w->label()] {
    auto* win = static_cast<GtkWin*>(app->window(label));
    if (!win || win->dropping_ || !win->drag_entered_) return;
    win->drag_entered_ = false;
    win->emit(kFileDropEvent, {{"type", "leave"}});
  });
}

gboolean GtkWin::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                              gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->takes_file_drag(context)) return FALSE;
  w->dropping_ = true;
  w->drop_position_ = w->position(x, y);
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void GtkWin::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                          guint time, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->dropping_) return;  // the webview asked for this data itself
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  w->dropping_ = false;
  w->drag_entered_ = false;
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(to_valid_utf8(path));
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  w->emit(kFileDropEvent, {{"type", "drop"}, {"paths", paths}, {"position", w->drop_position_}});
}

void GtkWin::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new page has none of the old page's listeners.
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWin*>(self)->listened.clear();
}

void GtkWin::on_view_close(WebKitWebView*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  w->closing();
  gtk_widget_destroy(w->window_);
}

void GtkWin::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  w->closing();
  w->view_ = nullptr;
  w->app_.window_destroyed(w);
}

// ---------------------------------------------------------------- GtkApp

std::filesystem::path app_folder(const char* base, const std::string& identifier) {
  return std::filesystem::path(base) / identifier;
}

GtkApp::GtkApp(AppSetup setup)
    : setup_(std::move(setup)),
      bridge_(make_invoke_key(), setup_.authority) {
  if (!setup_.assets) throw BuildError("no asset source was given");
  if (setup_.identifier.empty()) throw BuildError("the application identifier is empty");
#ifndef VELMOR_TEST_BUILD
  if (setup_.automation) throw BuildError("automation is not available in this build");
#endif
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw BuildError(std::string("failed to open the display") +
                     (display && *display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  config_dir_ = app_folder(g_get_user_config_dir(), setup_.identifier);
  data_dir_ = app_folder(g_get_user_data_dir(), setup_.identifier);
  cache_dir_ = app_folder(g_get_user_cache_dir(), setup_.identifier);

  bridge_.set_host_dispatcher(setup_.host_dispatcher);

  const std::string data = (data_dir_ / "webview").string();
  const std::string cache = (cache_dir_ / "webview").string();
  GRef<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  context_ = GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  const std::string scheme(kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, this, nullptr);

  ucm_ = GRef<WebKitUserContentManager>(webkit_user_content_manager_new());
  add_page_script(host_bootstrap_script(bridge_.invoke_key()));

#ifdef VELMOR_TEST_BUILD
  if (setup_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
    // A driver attaches after the page has started; this records what it
    // would have missed.
    add_page_script(R"JS((() => {
  const seen = { violations: [], errors: [] };
  Object.defineProperty(window, '__VELMOR_TEST_PAGE_LOG__', { value: seen });
  document.addEventListener('securitypolicyviolation',
    (e) => seen.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  window.addEventListener('error', (e) => seen.errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => seen.errors.push(String(e.reason)));
})();)JS");
  }
  if (setup_.report_ready) {
    g_signal_connect(ucm_.get(), "script-message-received::velmorReady",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                       std::fputs("ready\n", stdout);
                       std::fflush(stdout);
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm_.get(), "velmorReady");
    add_page_script(ready_report_script());
  }
#else
  if (setup_.report_ready) throw BuildError("ready reports are not available in this build");
#endif
}

GtkApp::~GtkApp() {
  windows_.clear();
  parked_.clear();
}

void GtkApp::add_page_script(std::string script) {
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm_.get(), us);
  webkit_user_script_unref(us);
}

void GtkApp::run_later(unsigned delay_ms, std::function<void()> fn) {
  auto* job = new std::function<void()>(std::move(fn));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkWin* GtkApp::target_window(const Invocation& inv) {
  const auto label = inv.args.find("label");
  const std::string name = label != inv.args.end() && label->is_string() ? label->get<std::string>() : inv.window_label;
  for (auto& w : windows_) {
    if (w->label() == name) return w.get();
  }
  return nullptr;
}

// The shell's own core commands: application information, events, window.
void GtkApp::add_core_commands() {
  bridge_.add_command("plugin:app|version", [this](Invocation& inv) { inv.responder.resolve(setup_.version); });
  bridge_.add_command("plugin:app|name", [this](Invocation& inv) { inv.responder.resolve(setup_.product_name); });
  bridge_.add_command("plugin:event|listen", [this](Invocation& inv) {
    const auto event = required_string_arg(inv, "event");
    if (!event) return;
    if (auto* w = static_cast<GtkWin*>(window(inv.window_label))) w->listened.insert(*event);
    inv.responder.resolve(nullptr);
  });
  bridge_.add_command("plugin:event|unlisten", [this](Invocation& inv) {
    const auto event = required_string_arg(inv, "event");
    if (!event) return;
    if (auto* w = static_cast<GtkWin*>(window(inv.window_label))) {
      const auto it = w->listened.find(*event);
      if (it != w->listened.end()) w->listened.erase(it);
    }
    inv.responder.resolve(nullptr);
  });
  bridge_.add_command("plugin:window|set_title", [this](Invocation& inv) {
    const auto title = required_string_arg(inv, "value");
    if (!title) return;
    GtkWin* w = target_window(inv);
    if (!w) {
      inv.responder.reject("window not found");
      return;
    }
    w->set_title(*title);
    inv.responder.resolve(nullptr);
  });
  bridge_.add_command("plugin:window|destroy", [this](Invocation& inv) {
    GtkWin* w = target_window(inv);
    if (!w) {
      inv.responder.reject("window not found");
      return;
    }
    // Answered first: the page goes with the window.
    inv.responder.resolve(nullptr);
    run_later(0, [this, label = w->label()] {
      if (auto* win = static_cast<GtkWin*>(window(label))) win->destroy();
    });
  });
  bridge_.add_command("plugin:window|title", [this](Invocation& inv) {
    GtkWin* w = target_window(inv);
    if (!w) {
      inv.responder.reject("window not found");
      return;
    }
    const char* t = gtk_window_get_title(GTK_WINDOW(w->widget()));
    inv.responder.resolve(to_valid_utf8(t ? t : ""));
  });
}

int GtkApp::run() {
  add_core_commands();
  const SetupOutcome outcome = setup_.services.setup_all(*this);
  services_set_up_ = true;
  if (outcome.kind == SetupOutcome::Kind::Failed) {
    setup_.services.exit_all(*this);
    throw BuildError(outcome.error);
  }
  if (outcome.kind == SetupOutcome::Kind::EndProcess) {
    setup_.services.exit_all(*this);
    return outcome.exit_code;
  }

  for (const auto& cfg : setup_.windows) {
    windows_.push_back(std::make_unique<GtkWin>(*this, cfg, context_.get(), ucm_.get(), setup_.automation));
    GtkWin& w = *windows_.back();
    notify(w, WindowEvent::Ready);
    if (cfg.visible) w.show();
  }
  if (!windows_.empty()) gtk_main();
  setup_.services.exit_all(*this);
  return 0;
}

void GtkApp::window_destroyed(GtkWin* w) {
  // The window object may be inside its own signal handler: release it once
  // the handler has returned.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() == w) {
      auto owned = std::make_shared<std::unique_ptr<GtkWin>>(std::move(*it));
      windows_.erase(it);
      run_later(0, [owned] { owned->reset(); });
      break;
    }
  }
  if (windows_.empty()) gtk_main_quit();
}

GtkWin* GtkApp::window_of(WebKitWebView* view) const {
  for (const auto& w : windows_) {
    if (w->view() == view) return w.get();
  }
  return nullptr;
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* req, gpointer self) {
  static_cast<GtkApp*>(self)->handle_scheme_request(req);
}

void GtkApp::handle_scheme_request(WebKitURISchemeRequest* req) {
  const char* method_c = webkit_uri_scheme_request_get_http_method(req);
  const std::string method = method_c ? method_c : "GET";
  const char* path_c = webkit_uri_scheme_request_get_path(req);
  const std::string path = path_c ? path_c : "/";

  if (method == "POST" && CommandBridge::is_invoke_path(path)) {
    PageRequest pr;
    pr.method = method;
    pr.path = path;
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) {
      soup_message_headers_foreach(
          h,
          [](const char* name, const char* value, gpointer data) {
            static_cast<PageRequest*>(data)->headers.emplace_back(name, value);
          },
          &pr);
    }
    // The body is read only for a request that carries this launch's key: reading some bodies
    // (a Blob) crashes WebKitGTK 2.50, and a page without the key must not reach that code.
    // A request without the key goes on without its body and is dropped by the bridge.
    if (pr.header(kInvokeKeyHeader) == std::optional<std::string>(bridge_.invoke_key())) {
      if (GInputStream* body = webkit_uri_scheme_request_get_http_body(req)) {
        pr.body = read_all(body);
        g_object_unref(body);
      }
    }
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    // The Origin header is set by the engine and cannot be forged by a page;
    // a request without one is judged by the document in the view.
    pr.origin = pr.header("Origin").value_or(origin_of(view ? webkit_web_view_get_uri(view) : nullptr));
    const GtkWin* win = window_of(view);
    pr.window_label = win ? win->label() : std::string();
    bridge_.handle(std::move(pr), std::make_unique<SchemeSink>(*this, req));
    return;
  }

  if (method != "GET" && method != "HEAD") {
    const std::string text = "method " + method + " is not served";
    finish(req, 405, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()), {});
    return;
  }

  // What follows "velmor://<host>" in the address, query and fragment included.
  const char* uri_c = webkit_uri_scheme_request_get_uri(req);
  std::string_view rest = uri_c ? uri_c : "";
  const auto scheme_end = rest.find("://");
  if (scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
    const auto slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  auto reply = setup_.assets->serve(rest);
  if (!reply) {
    const std::string text = "not found";
    finish(req, 404, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()), {});
    return;
  }
  finish(req, 200, reply->mime_type, reply->body, reply->headers);
}

#ifdef VELMOR_TEST_BUILD
void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->setup_.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(app->setup_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* GtkApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // The driver drives the window the configuration made; the shell opens no
  // other window.
  auto* app = static_cast<GtkApp*>(self);
  return app->windows_.empty() ? nullptr : app->windows_.front()->view();
}
#endif

}  // namespace

int run_application(AppSetup setup) {
  GtkApp app(std::move(setup));
  return app.run();
}

}  // namespace velmor::shell
