/*
 * Declares the window class that the GTK application looks up by label. The application's calls
 * come in through the Window overrides, while GTK and WebKit call the static handlers with the
 * object as self. Both sides share the pointers, the placement and the flags below, so a change to
 * one handler must respect the state the others rely on.
 */
#pragma once
// One window of the GTK backend: a GtkWindow holding a WebKitGTK webview.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "velmor/shell/app.hpp"

namespace velmor::shell {

class GtkApp;

class GtkWin final : public Window {
 public:
  GtkWin(GtkApp& app, const WindowConfig& cfg, WebKitWebContext* ctx, WebKitUserContentManager* ucm,
         GdkPixbuf* icon, bool automation);
  ~GtkWin() override;
  // Signal handlers hold the object's address, so it can be neither copied nor moved.
  GtkWin(const GtkWin&) = delete;
  GtkWin& operator=(const GtkWin&) = delete;

  const std::string& label() const override { return label_; }
  void set_title(const std::string& title) override;
  std::string title() const override;
  WindowState capture() const override;
  void apply(const WindowState& s, const StateFlags& flags) override;
  std::vector<Rect> monitors() const override;
  SizeLimits size_limits() const override { return limits_; }
  void present() override;
  void emit(std::string_view event, const Json& payload) override;
  void* native_handle() const override { return window_; }
  PageListeners& listeners() override { return listened_; }
  void close() override;
  void pass_file(const FileHandle& file, const std::string& ticket, std::function<void(bool)> done) override;

  void show();
  // Null once the GTK window has been destroyed.
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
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
  // Held with a reference of its own from the constructor to the destructor.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // What the present page listens for; cleared when a load starts or the web process ends.
  PageListeners listened_;
  Placement placement_;
  SizeLimits limits_;
  CrashReloads crash_reloads_;
  // Set on the first Closing and never reset, so the app hears it once.
  bool closing_told_ = false;
  // True from the first accepted motion of a file drag until its leave is confirmed or its data
  // arrives.
  bool drag_entered_ = false;
  // True between a drop and the arrival of its data; tells a drop from a plain leave.
  bool dropping_ = false;
  Json drop_position_;
};

}  // namespace velmor::shell
