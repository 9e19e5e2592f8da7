/*
 * Builds the GTK application and routes what its pages ask for. The constructor opens the display,
 * then prepares the webview context, its URI scheme and the script manager; run() adds the
 * commands, sets up the services and only then creates windows, so scripts added during setup are
 * in place first. A scheme request takes one of two paths: a POST to an invoke path becomes a
 * PageRequest for the bridge, which replies through a SchemeSink, while a GET or HEAD is served
 * from the assets. Closing the last window quits the loop, and the services' exit step follows.
 */
#include "app_gtk.hpp"

#include <cstdlib>
#include <optional>

#include "velmor/shell/core_commands.hpp"
#include "velmor/shell/page_address.hpp"
#include "velmor/shell/page_scripts.hpp"
#include "velmor/shell/process.hpp"
#include "velmor/shell/request_body.hpp"

namespace velmor::shell {

namespace {

void finish(WebKitURISchemeRequest* req, int status, const std::string& mime, Bytes body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  // The stream owns the body itself: a file's contents are not copied once more on their way.
  const auto size = static_cast<gint64>(body.size());
  auto* owned = new Bytes(std::move(body));
  // The free function receives the Bytes object rather than its data pointer, so delete gets
  // exactly what new returned, once the last reference to the GBytes is gone.
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // Each unref gives up only this function's own reference: the stream keeps the bytes, and the
  // response keeps the stream.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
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

void finish_text(WebKitURISchemeRequest* req, int status, const std::string& text) {
  finish(req, status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()), {});
}

/// Answers one invoke request over its webview request, on the main thread.
class SchemeSink final : public ReplySink {
 public:
  // Takes a reference of its own, because the answer may come long after the scheme callback has
  // returned.
  SchemeSink(GtkApp& app, WebKitURISchemeRequest* req) : app_(app), req_(GRef<WebKitURISchemeRequest>::ref(req)) {}
  SchemeSink(const SchemeSink&) = delete;
  SchemeSink& operator=(const SchemeSink&) = delete;

  // Moves the request out of the sink, so a sink can answer only once. The heap job carries
  // request and answer together and no longer depends on the sink's lifetime.
  void send(Answer answer) override {
    struct Job {
      GRef<WebKitURISchemeRequest> req;
      Answer answer;
    };
    auto* job = new Job{std::move(req_), std::move(answer)};
    auto deliver = [](gpointer data) -> gboolean {
      // Owning the job here also releases the request reference on the thread that delivers the
      // answer.
      std::unique_ptr<Job> j(static_cast<Job*>(data));
      finish(j->req.get(), j->answer.status(), j->answer.content_type(), std::move(j->answer).payload(),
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

  // Sends nothing: the reference moves to the application's parked queue, which keeps the request
  // open.
  void drop() override { app_.park(std::move(req_)); }

 private:
  GtkApp& app_;
  GRef<WebKitURISchemeRequest> req_;
};

std::filesystem::path app_folder(const char* base, const std::string& identifier) {
  return std::filesystem::path(base) / identifier;
}

// Gives an empty reference for a malformed icon, so callers test get() before use.
GRef<GdkPixbuf> make_pixbuf(const WindowIcon& icon) {
  if (!icon.well_formed()) return {};
  // Copies the pixels, so the pixbuf does not depend on the icon's buffer staying alive.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return GRef<GdkPixbuf>(pixbuf);
}

}  // namespace

// The bridge's initializer reads setup_, not the moved-from parameter, so setup_ has to stay
// declared before bridge_ in the class.
GtkApp::GtkApp(AppSetup setup) : setup_(std::move(setup)), bridge_(make_invoke_key(), setup_.authority) {
  if (!setup_.assets) throw BuildError("no asset source was given");
  if (setup_.identifier.empty()) throw BuildError("the application identifier is empty");
#ifndef VELMOR_TEST_BUILD
  if (setup_.automation) throw BuildError("automation is not available in this build");
  if (setup_.report_ready) throw BuildError("ready reports are not available in this build");
#endif
  // Unlike gtk_init, this call returns on failure instead of ending the process, so the caller
  // gets a BuildError. With DISPLAY set to ":7" the message ends in "display :7"; unset and empty
  // both give the "not set" text.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw BuildError(std::string("failed to open the display") +
                     (display && *display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  config_dir_ = app_folder(g_get_user_config_dir(), setup_.identifier);
  data_dir_ = app_folder(g_get_user_data_dir(), setup_.identifier);
  cache_dir_ = app_folder(g_get_user_cache_dir(), setup_.identifier);

  if (setup_.icon) {
    icon_ = make_pixbuf(*setup_.icon);
    // Also the icon of any window the toolkit opens for us (choosers).
    if (icon_.get()) gtk_window_set_default_icon(icon_.get());
  }

  bridge_.set_host_dispatcher(setup_.host_dispatcher);

  const std::string data = (data_dir_ / "webview").string();
  const std::string cache = (cache_dir_ / "webview").string();
  GRef<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  context_ = GRef<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
  // The shell's module for the page's process (page_module.cpp) lies beside the program; where it
  // is missing, file reads answer with the bytes.
  std::error_code no_program;
  // The link leads to the running program whatever the working directory is. The error_code form
  // keeps a failed read from throwing; the module folder is then left unset.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", no_program);
  if (!no_program) {
    webkit_web_context_set_web_extensions_directory(context_.get(),
                                                    (program.parent_path() / kPageModuleFolder).c_str());
  }

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  const std::string scheme(kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The context keeps a bare pointer to this object for its callbacks, so the application must not
  // move or go away while requests can arrive.
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, this, nullptr);

  ucm_ = GRef<WebKitUserContentManager>(webkit_user_content_manager_new());
  // Added before any service can add a script of its own. It brings the page the key that
  // handle_invoke looks for in the request headers.
  add_page_script(host_bootstrap_script(bridge_.invoke_key()));
#ifdef VELMOR_TEST_BUILD
  install_test_hooks(*this, setup_, context_.get(), ucm_.get());
#endif
}

// Windows go first, while the listeners and parked requests still exist. Left to member order,
// both of those would be destroyed before the windows.
GtkApp::~GtkApp() {
  windows_.clear();
  parked_.clear();
}

void GtkApp::emit(std::string_view event, const Json& payload) {
  for (auto& w : windows_) w->emit(event, payload);
}

Window* GtkApp::window(std::string_view label) {
  for (auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

// A returned string is the reason for refusal. With no checker configured, every path is refused.
std::optional<std::string> GtkApp::check_path(std::string_view path) const {
  if (!setup_.check_path) return "forbidden path: " + std::string(path);
  return setup_.check_path(path);
}

void GtkApp::park(GRef<WebKitURISchemeRequest> req) {
  parked_.push_back(std::move(req));
  // With 256 requests parked, the next one makes 257 and the oldest reference is released, leaving
  // 256.
  if (parked_.size() > kMaxParkedRequests) parked_.pop_front();
}

// The script runs in the top frame only, before the document's own scripts, and affects documents
// loaded after this call. The manager keeps its own reference, so the local one is dropped.
void GtkApp::add_page_script(std::string script) {
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm_.get(), us);
  webkit_user_script_unref(us);
}

// Runs fn once from the main loop. Even a delay of 0 waits for the loop, so the caller's stack has
// unwound by then. The destroy callback frees the function, which covers a source removed before
// it fires as well.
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

const Json& GtkApp::service_settings(std::string_view service) const {
  // Static, because the method returns a reference that must outlive the call when a service has
  // no settings.
  static const Json none;
  const auto it = setup_.service_settings.find(service);
  return it == setup_.service_settings.end() ? none : it->second;
}

// std::exit does not unwind the stack, so the application object in run_application is never
// destroyed this way; the services' exit step must run beforehand.
void GtkApp::end_process(int exit_code) {
  setup_.services.exit_all(*this);
  std::exit(exit_code);
}

std::optional<std::string> GtkApp::restart_process() {
  // A successful exec replaces the process and nothing after it would run, so the services exit
  // first.
  setup_.services.exit_all(*this);
  return exec_current_program();
}

int GtkApp::run() {
  add_core_commands(*this);
  const SetupOutcome outcome = setup_.services.setup_all(*this);
  // The exit step also runs when setup fails or asks to end the process, before any window has
  // been created.
  if (outcome.kind == SetupOutcome::Kind::Failed) {
    setup_.services.exit_all(*this);
    throw BuildError(outcome.error);
  }
  if (outcome.kind == SetupOutcome::Kind::EndProcess) {
    setup_.services.exit_all(*this);
    return outcome.exit_code;
  }

  for (const auto& cfg : setup_.windows) {
    windows_.push_back(
        std::make_unique<GtkWin>(*this, cfg, context_.get(), ucm_.get(), icon_.get(), setup_.automation));
    // The window is already in the list when Ready goes out, so a listener can find it by label.
    // Showing comes after, which lets listeners act while it is still hidden.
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
      // std::function needs a copyable closure and a unique_ptr is not one, so the owner is
      // wrapped in a shared_ptr.
      auto owned = std::make_shared<std::unique_ptr<GtkWin>>(std::move(*it));
      // Leaves the list at once, so lookups and events no longer reach the window although its
      // object still lives. The erased iterator is invalid, hence the break.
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

void GtkApp::handle_invoke(WebKitURISchemeRequest* req, std::string path) {
  PageRequest pr;
  pr.method = "POST";
  pr.path = std::move(path);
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
    // A missing stream leaves the body empty and is no error. The returned reference belongs to
    // this function and is released before the result is looked at.
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(req)) {
      std::optional<Bytes> read = read_request_body(body);
      g_object_unref(body);
      if (!read) {
        finish_text(req, 400, "cannot read the request's contents");
        return;
      }
      pr.body = std::move(*read);
    }
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  // The Origin header is set by the engine and cannot be forged by a page;
  // a request without one is judged by the document in the view.
  const char* document = view ? webkit_web_view_get_uri(view) : nullptr;
  // The header wins when present; otherwise the origin comes from the view's current address, or
  // from an empty string when there is none.
  pr.origin = pr.header("Origin").value_or(origin_of(document ? document : ""));
  const GtkWin* win = window_of(view);
  // A view that belongs to no listed window gives an empty label.
  pr.window_label = win ? win->label() : std::string();
  // The sink holds its own reference, so the bridge may answer now, later from another thread, or
  // not at all.
  bridge_.handle(std::move(pr), std::make_unique<SchemeSink>(*this, req));
}

void GtkApp::handle_scheme_request(WebKitURISchemeRequest* req) {
  const char* method_c = webkit_uri_scheme_request_get_http_method(req);
  const std::string method = method_c ? method_c : "GET";
  const char* path_c = webkit_uri_scheme_request_get_path(req);
  std::string path = path_c ? path_c : "/";

  // Must come before the method check below, which would answer every POST with 405.
  if (method == "POST" && CommandBridge::is_invoke_path(path)) {
    handle_invoke(req, std::move(path));
    return;
  }
  if (method != "GET" && method != "HEAD") {
    finish_text(req, 405, "method " + method + " is not served");
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  auto reply = setup_.assets->serve(request_target(uri ? uri : ""));
  if (!reply) {
    finish_text(req, 404, "not found");
    return;
  }
  finish(req, 200, reply->mime_type, std::move(reply->body), reply->headers);
}

// Errors thrown by the constructor or by run() pass through to the caller as BuildError.
int run_application(AppSetup setup) {
  GtkApp app(std::move(setup));
  return app.run();
}

}  // namespace velmor::shell
