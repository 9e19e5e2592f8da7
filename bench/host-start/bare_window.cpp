// The least a WebKitGTK program must do to show the embedded page: one
// window, one webview, the "velmor" scheme answering from the asset table.
// Prints "ready" when the page sets body data-ready="1", by the same script
// as the host's test build with --report-ready.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "velmor/assets.hpp"
#include "velmor/shell/page_scripts.hpp"

namespace {
// Has no trailing slash, as serve_asset expects; the start address below adds "/index.html" to it.
constexpr const char* kOrigin = "velmor://localhost";

void serve(WebKitURISchemeRequest* req, gpointer) {
  const auto reply = velmor::serve_asset(velmor::embedded_assets(), webkit_uri_scheme_request_get_uri(req), kOrigin);
  if (!reply) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
    return;
  }
  // g_bytes_new copies the body, because WebKit may still read the stream after this function
  // returns and reply is gone.
  GBytes* bytes = g_bytes_new(reply->body.data(), reply->body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply->body.size()));
  webkit_uri_scheme_response_set_content_type(resp, reply->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(req, resp);
  // The objects hold their own references to what they use, so these calls drop only the local
  // ones.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}
}  // namespace

int main() {
  // Unlike gtk_init, this returns false when no display opens instead of ending the process, so
  // the exit code is chosen here.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  // Directories of its own keep this program's web storage and cache apart from those of other
  // programs.
  const std::string data = std::string(g_get_user_data_dir()) + "/velmor-bare-window";
  const std::string cache = std::string(g_get_user_cache_dir()) + "/velmor-bare-window";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The scheme's marks and its handler are set on the context before the first load, which already
  // depends on them.
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmor");
  webkit_web_context_register_uri_scheme(context, "velmor", serve, nullptr, nullptr);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The detail after
  // "::" must equal the registered name.
  g_signal_connect(ucm, "script-message-received::velmorReady",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     std::fputs("ready\n", stdout);
                     // A piped stdout is normally fully buffered; without the flush a waiting
                     // reader would see the line only at exit.
                     std::fflush(stdout);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, "velmorReady");
  // Injected at document start, so it runs before the page's own scripts, and in the top frame
  // only.
  WebKitUserScript* script = webkit_user_script_new(velmor::shell::ready_report_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  // Both properties can be set only at construction, hence g_object_new; the scheme and the script
  // reach the page through them.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, after which the program returns 0; reporting "ready" does
  // not end it.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/index.html").c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
