/*
 * Builds a GTK window around a WebKitGTK view and carries traffic between the application, the
 * desktop and the page. GTK and WebKit signals arrive in static handlers, which get the object
 * back from their data pointer, update the placement, the page's listeners or the drag flags, and
 * notify the app or emit an event to the page. The ways of closing meet in closing() and
 * on_destroy, after which view_ is null and emit does nothing. A file drag passes through motion,
 * leave, drop and data, with drag_entered_, dropping_ and drop_position_ shared between the steps.
 */
#include "window_gtk.hpp"

#include <gio/gunixfdlist.h>

#include <chrono>
#include <iostream>

#include "app_gtk.hpp"
#include "velmor/shell/page_path.hpp"
#include "velmor/shell/page_scripts.hpp"
#include "velmor/shell/rendering.hpp"
#include "velmor/base/text.hpp"

namespace velmor::shell {

GtkWin::GtkWin(GtkApp& app, const WindowConfig& cfg, WebKitWebContext* ctx, WebKitUserContentManager* ucm,
               GdkPixbuf* icon, bool automation)
    : app_(app), label_(cfg.label), placement_(cfg.width, cfg.height) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK keeps a reference of its own to a toplevel; this one keeps window_ a valid pointer after
  // GTK has destroyed the window, until the destructor gives it back.
  g_object_ref_sink(window_);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, cfg.title.c_str());
  if (icon) gtk_window_set_icon(win, icon);
  gtk_window_set_default_size(win, cfg.width, cfg.height);
  // One minimum is enough to set the hint, and the missing one counts as 1: a min_width of 400
  // alone gives limits_ of 400 by 1.
  if (cfg.min_width || cfg.min_height) {
    GdkGeometry hints{};
    hints.min_width = cfg.min_width.value_or(1);
    hints.min_height = cfg.min_height.value_or(1);
    limits_ = {hints.min_width, hints.min_height};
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
  if (!composite_through_gl("/dev/dri", g_getenv("LIBGL_ALWAYS_SOFTWARE")))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation",
                                       automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Each handler gets this as a bare pointer. They are connected before the load below, so that
  // on_load_changed sees the first page start too.
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);

  const std::string url = std::string(kAppOrigin) + "/" + cfg.url;
  webkit_web_view_load_uri(view_, url.c_str());
}

GtkWin::~GtkWin() {
  if (window_) {
    // With the window's handlers disconnected first, gtk_widget_destroy cannot come back through
    // on_destroy to an object that is being destructed.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

void GtkWin::set_title(const std::string& title) {
  if (window_) gtk_window_set_title(GTK_WINDOW(window_), to_valid_utf8(title).c_str());
}

std::string GtkWin::title() const {
  const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return to_valid_utf8(t ? t : "");
}

void GtkWin::present() {
  if (!window_) return;
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_deiconify(win);
  gtk_widget_show(window_);
  gtk_window_present(win);
}

void GtkWin::emit(std::string_view event, const Json& payload) {
  // on_destroy clears view_, so an event sent after that is dropped. No callback is passed below,
  // so a script that fails in the page goes unnoticed here.
  if (!view_) return;
  const std::string script = event_dispatch_script(event, payload);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkWin::close() {
  // Closing is told while the window still stands, so that its state can still be captured; the
  // call that on_destroy makes later then does nothing.
  closing();
  if (window_) gtk_widget_destroy(window_);
}

void GtkWin::show() {
  gtk_widget_show_all(window_);
  // The window manager has a say in where the window lands, so the position is read back after
  // showing; the size in placement_ is kept.
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  placement_.applied({x, y, placement_.normal().width, placement_.normal().height});
}

WindowState GtkWin::capture() const {
  int x = placement_.normal().x, y = placement_.normal().y;
  if (window_ && gtk_widget_get_realized(window_)) gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return placement_.capture(x, y, window_ && gtk_widget_get_visible(window_),
                            window_ && gtk_window_get_decorated(GTK_WINDOW(window_)));
}

void GtkWin::apply(const WindowState& s, const StateFlags& flags) {
  GtkWindow* win = GTK_WINDOW(window_);
  // Starts from the present rectangle, so that parts without a flag keep their values: with only
  // size flagged, x and y stay as they were.
  Rect normal = placement_.normal();
  if (flags.decorations) gtk_window_set_decorated(win, s.decorated);
  // A size counts only when both sides are positive: 0 by 600 leaves the window and normal alone.
  // The default size serves the first showing, the resize a window already on screen.
  if (flags.size && s.width > 0 && s.height > 0) {
    gtk_window_set_default_size(win, s.width, s.height);
    gtk_window_resize(win, s.width, s.height);
    normal.width = s.width;
    normal.height = s.height;
  }
  if (flags.position) {
    const auto [x, y] = position_to_apply(s);
    // Takes back the centring the constructor may have asked for, which would compete with the
    // move.
    gtk_window_set_position(win, GTK_WIN_POS_NONE);
    gtk_window_move(win, x, y);
    normal.x = x;
    normal.y = y;
  }
  placement_.applied(normal);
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
    // The work area leaves out panels and docks that the desktop reports, unlike the monitor's
    // full geometry.
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &r);
    out.push_back({r.x, r.y, r.width, r.height});
  }
  return out;
}

gboolean GtkWin::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  Rect frame;
  // Size and position are asked of GTK instead of read from the event, because these are the
  // values that gtk_window_resize and gtk_window_move take back in apply.
  gtk_window_get_size(GTK_WINDOW(w->window_), &frame.width, &frame.height);
  gtk_window_get_position(GTK_WINDOW(w->window_), &frame.x, &frame.y);
  w->placement_.configured(frame);
  w->app_.notify(*w, WindowEvent::Changed);
  return FALSE;
}

gboolean GtkWin::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  w->placement_.zoom((e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0,
                     (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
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
  // What the page listens for decides. TRUE below keeps GTK from its default handling, which would
  // destroy the window before the page has answered.
  if (close_action(w->listened_) == CloseAction::AskPage) {
    // The page decides: it destroys the window when it may close.
    w->emit(kCloseRequestedEvent, nullptr);
    return TRUE;
  }
  w->closing();
  return FALSE;  // let GTK destroy the window
}

void GtkWin::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  // The page is gone with its listeners: a close request now closes the
  // window instead of waiting for an answer that cannot come.
  w->listened_.clear();
  // The program ended the web process itself, so nothing is reloaded; the listeners are cleared
  // all the same.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Loaded again, the page restores its tabs from its store.
  const bool reload = w->crash_reloads_.reload_now(std::chrono::steady_clock::now());
  std::cerr << "velmor: the page of window \"" << w->label_ << "\" lost its web process ("
            << (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed") << "); "
            << (reload ? "it is loaded again" : "the window stays empty") << "\n";
  if (reload) webkit_web_view_reload(view);
}

gboolean GtkWin::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The dialog service's page script answers alert and confirm itself; one
  // that still reaches the engine (a frame the script did not run in) gets
  // no blocking dialog of the engine's own: confirm answers false.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return TRUE;
    default:
      return FALSE;
  }
}

// Without a listener for file drops in the page, or without a text/uri-list target, the drag is
// left to the webview.
bool GtkWin::takes_file_drag(GdkDragContext* context) const {
  if (!listened_.listens(kFileDropEvent)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    const bool uris = name && std::string_view(name) == "text/uri-list";
    g_free(name);
    if (uris) return true;
  }
  return false;
}

Json GtkWin::position(gint x, gint y) const {
  // GTK counts in logical pixels and the page gets device pixels: (120, 40) at a scale factor of 2
  // becomes (240, 80).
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
  // Keeps the webview's own handler from seeing a leave for a drag whose motion it was not shown.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK says "leave" just before every drop: only a leave without a drop
  // that follows at once is one.
  w->app_.run_later(0, [app = &w->app_, label = w->label()] {
    // By now the window may have gone, so it is looked up by label; a captured pointer could
    // dangle.
    auto* win = static_cast<GtkWin*>(app->window(label));
    // A drop has either set dropping_ by now or, with its data already received, cleared
    // drag_entered_; in both cases the page must not be told "leave".
    if (!win || win->dropping_ || !win->drag_entered_) return;
    win->drag_entered_ = false;
    win->emit(kFileDropEvent, {{"type", "leave"}});
  });
}

gboolean GtkWin::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                              gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  if (!w->takes_file_drag(context)) return FALSE;
  // Set before the data is asked for: on_drag_data takes only data that arrives while dropping_
  // stands. The position is kept as well, to be sent with the paths.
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
      // A URI that cannot be turned into a file name gives null and is left out; in the others,
      // escapes such as %20 are decoded before page_path_of makes the text for the page.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(page_path_of(path));
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  // Success is reported only if at least one path came through, and FALSE tells the source not to
  // delete its data, since this was a copy. The page gets its "drop" even with no paths, which
  // ends the drag it saw enter.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  w->emit(kFileDropEvent, {{"type", "drop"}, {"paths", paths}, {"position", w->drop_position_}});
}

void GtkWin::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new page has none of the old page's listeners.
  if (event == WEBKIT_LOAD_STARTED) static_cast<GtkWin*>(self)->listened_.clear();
}

// A page that calls window.close() has made its decision, so this destroys the window without the
// question on_delete may ask.
void GtkWin::on_view_close(WebKitWebView*, gpointer self) { static_cast<GtkWin*>(self)->close(); }

// Sends a duplicate of an open file descriptor to the page's process, with the ticket as the
// message's text. done hears true only if the reply bears the same message name; a failed append
// or an error in place of a reply gives false.
void GtkWin::pass_file(const FileHandle& file, const std::string& ticket, std::function<void(bool)> done) {
  GError* error = nullptr;
  GRef<GUnixFDList> fds(g_unix_fd_list_new());
  // The list keeps a duplicate of its own; the caller's descriptor stays open.
  if (g_unix_fd_list_append(fds.get(), file.get(), &error) < 0) {
    std::cerr << "velmor: cannot pass a file to the page: " << error->message << "\n";
    g_error_free(error);
    done(false);
    return;
  }
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      std::string(kPassFileMessage).c_str(), g_variant_new_string(ticket.c_str()), fds.get());
  // The answer may come after this window has gone: the callback holds only what it needs.
  auto* pending = new std::function<void(bool)>(std::move(done));
  webkit_web_view_send_message_to_page(
      view_, message, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Takes back the function handed to WebKit as a raw pointer, so that it is freed when this
        // callback ends.
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
        // No page module (or a page that has gone) answers with an error: the bytes go the usual way.
        if (error) g_error_free(error);
        const bool taken = reply && std::string_view(webkit_user_message_get_name(reply)) == kPassFileMessage;
        if (reply) g_object_unref(reply);
        (*done)(taken);
      },
      pending);
}

void GtkWin::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<GtkWin*>(self);
  // The order counts: Closing is told while view_ is still set, then view_ is cleared so that emit
  // does nothing, and window_destroyed comes last so that w is not used after the app has been
  // told.
  w->closing();
  w->view_ = nullptr;
  w->app_.window_destroyed(w);
}

}  // namespace velmor::shell
