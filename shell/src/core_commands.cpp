/*
 * Registers the built-in app, event and window commands on the application's command bridge.
 * Handlers answer through the invocation's responder, either with a value or null, or with a
 * rejection when a required argument is absent or no window matches. Window commands pass through
 * on_target, which looks the window up when the call arrives, while event commands act on the
 * calling window.
 */
#include "velmor/shell/core_commands.hpp"

namespace velmor::shell {

namespace {
/// The window a window command names ("label"), else the caller's own.
Window* target_window(Application& app, const Invocation& inv) {
  // A "label" that is present but not a string counts as absent: {"label": 5} sent from window
  // "main" still targets "main".
  const auto label = inv.args.find("label");
  const bool named = label != inv.args.end() && label->is_string();
  return app.window(named ? label->get_ref<const std::string&>() : inv.window_label);
}

/// Runs `fn` on the window the command names, or answers that there is none.
template <typename Fn>
CommandHandler on_target(Application& app, Fn fn) {
  // The application is held by reference and must outlive the stored handler; fn is copied into
  // it.
  return [&app, fn](Invocation& inv) {
    Window* w = target_window(app, inv);
    if (!w) {
      inv.responder.reject("window not found");
      return;
    }
    fn(*w, inv);
  };
}
}  // namespace

void add_core_commands(Application& app) {
  CommandBridge& bridge = app.bridge();
  bridge.add_command("plugin:app|version", [&app](Invocation& inv) { inv.responder.resolve(app.version()); });
  bridge.add_command("plugin:app|name", [&app](Invocation& inv) { inv.responder.resolve(app.product_name()); });
  bridge.add_command("plugin:event|listen", [&app](Invocation& inv) {
    const auto event = required_string_arg(inv, "event");
    if (!event) return;
    // A caller whose window is already gone is still answered with null.
    if (Window* w = app.window(inv.window_label)) w->listeners().listen(*event);
    inv.responder.resolve(nullptr);
  });
  bridge.add_command("plugin:event|unlisten", [&app](Invocation& inv) {
    const auto event = required_string_arg(inv, "event");
    if (!event) return;
    if (Window* w = app.window(inv.window_label)) w->listeners().unlisten(*event);
    inv.responder.resolve(nullptr);
  });
  bridge.add_command("plugin:window|set_title", [&app](Invocation& inv) {
    const auto title = required_string_arg(inv, "value");
    if (!title) return;
    // The wrapper runs within this statement, so borrowing title by reference is enough.
    on_target(app, [&title](Window& w, Invocation& i) {
      w.set_title(*title);
      i.responder.resolve(nullptr);
    })(inv);
  });
  bridge.add_command("plugin:window|title", on_target(app, [](Window& w, Invocation& inv) {
                       inv.responder.resolve(w.title());
                     }));
  bridge.add_command("plugin:window|destroy", on_target(app, [&app](Window& w, Invocation& inv) {
                       // Answered first: the page goes with the window.
                       inv.responder.resolve(nullptr);
                       // The label is copied and looked up again because w may no longer exist
                       // when the task runs.
                       app.run_later(0, [&app, label = w.label()] {
                         if (Window* win = app.window(label)) win->close();
                       });
                     }));
}

}  // namespace velmor::shell
