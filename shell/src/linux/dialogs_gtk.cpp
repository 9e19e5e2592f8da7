// The dialog service on GTK: native open and save choosers for the page.

#include <gtk/gtk.h>

#include "app_gtk.hpp"
#include "velmor/shell/builtin_services.hpp"
#include "velmor/shell/page_path.hpp"
#include "velmor/shell/page_scripts.hpp"
#include "velmor/base/text.hpp"

namespace velmor::shell {

namespace {

/// "*.json" matching any letter case: GTK 3 patterns are case-sensitive.
std::string any_case_pattern(const std::string& ext) {
  // For example, "mp3" becomes "*.[mM][pP]3": letters turn into a two-letter set, digits stay as
  // they are.
  std::string out = "*.";
  for (const char c : ext) {
    // Only ASCII letters get both cases; the bytes of other UTF-8 characters are copied unchanged.
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      out += '[';
      out += static_cast<char>(lower ? c : c - 'A' + 'a');
      out += static_cast<char>(lower ? c - 'a' + 'A' : c);
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // A wildcard character inside an extension is put in a set of its own so that it matches
      // only itself: "a*" gives "*.[aA][*]".
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The filters come from the page, so entries of the wrong type are skipped and the rest still
// apply.
void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, to_valid_utf8(f.value("name", "")).c_str());
    const auto exts = f.find("extensions");
    if (exts != f.end() && exts->is_array()) {
      for (const auto& e : *exts) {
        if (!e.is_string()) continue;
        const std::string ext = e.get<std::string>();
        // A lone "*" means all files and must bypass the escaping, which would turn it into
        // "*.[*]" and match only names ending in ".*".
        gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : any_case_pattern(ext).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// The shape of the result follows the request, not the number of files: with multiple set, one
// choice is still an array of one; without it, the path stands alone. No choice is null either
// way.
Json chosen_paths(GtkFileChooser* chooser, bool multiple) {
  // The list and each string in it belong to the caller, so both are freed here once the paths are
  // converted.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  Json out = Json::array();
  for (GSList* n = names; n; n = n->next) {
    out.push_back(page_path_of(static_cast<const char*>(n->data)));
    g_free(n->data);
  }
  g_slist_free(names);
  if (multiple) return out.empty() ? Json(nullptr) : out;
  return out.empty() ? Json(nullptr) : out[0];
}

// What on_response needs after show() has returned; it lives on the heap and travels as the
// signal's data.
struct PendingDialog {
  Responder responder;
  bool multiple = false;
};

// Takes ownership of the pending data, so it can handle one response per dialog. The dialog is
// released last, since the chosen paths are read from it.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Cancelling or closing the chooser is not an error: the page's call resolves with null.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen_paths(GTK_FILE_CHOOSER(dialog), pending->multiple);
  pending->responder.resolve(std::move(answer));
  g_object_unref(dialog);
}

class DialogService : public Service {
 public:
  explicit DialogService(std::string scripted) : scripted_(std::move(scripted)) {}
  std::string name() const override { return "dialog"; }

  SetupOutcome setup(Application& app) override {
    // The handlers keep a pointer to this service and a reference to the application, so both must
    // outlive the registered commands.
    app.bridge().add_command("plugin:dialog|open", [this, &app](Invocation& inv) { show(app, inv, false); });
    app.bridge().add_command("plugin:dialog|save", [this, &app](Invocation& inv) { show(app, inv, true); });
    app.add_page_script(dialog_page_script());
    return SetupOutcome::proceed();
  }

 private:
  void show(Application& app, Invocation& inv, bool save) {
    const Json options = inv.args.value("options", Json::object());
    if (!options.is_object()) {
      inv.responder.reject("invalid args `options` for command `" + inv.command + "`: expected an object");
      return;
    }
#ifdef VELMOR_TEST_BUILD
    if (!scripted_.empty()) {
      answer_dialog_from_script(inv, options, scripted_);
      return;
    }
#endif
    // Saving ignores both options: it always names a single file.
    const bool multiple = !save && options.value("multiple", false);
    const bool directory = !save && options.value("directory", false);
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    // An unknown label gives no parent, and the chooser then opens without one.
    Window* parent = app.window(inv.window_label);
    const std::string title = to_valid_utf8(options.value("title", ""));
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent ? GTK_WINDOW(parent->native_handle()) : nullptr, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    add_filters(chooser, options.value("filters", Json::array()));
    // The folder is the page's form of a byte path; the proposed name is only shown.
    const std::string default_text = options.value("defaultPath", "");
    const std::string default_path = path_from_page(default_text).value_or(to_valid_utf8(default_text));
    if (!default_path.empty()) {
      // "/tmp/a.json" splits into "/tmp/" and "a.json". The slash stays with the folder, so
      // "/a.json" still yields "/" and not an empty folder. Text without a slash is only a name.
      const auto slash = default_path.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : default_path.substr(0, slash + 1);
      const std::string name = slash == std::string::npos ? default_path : default_path.substr(slash + 1);
      if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      // Only a save chooser has a name to fill in, and GTK expects it as UTF-8, whereas the folder
      // above is passed as raw bytes.
      if (save && !name.empty()) gtk_file_chooser_set_current_name(chooser, to_valid_utf8(name).c_str());
    }
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // From here the command stays unanswered until on_response resolves it, so the responder is
    // moved only after the rejections above.
    auto* pending = new PendingDialog{std::move(inv.responder), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    // Returns without waiting for the user; the answer arrives through the main loop.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  // Consulted in test builds only; elsewhere make_dialog_service refuses a non-empty value.
  std::string scripted_;
};

}  // namespace

std::unique_ptr<Service> make_dialog_service(std::string scripted_answers_file) {
#ifndef VELMOR_TEST_BUILD
  if (!scripted_answers_file.empty()) throw BuildError("scripted dialogs are not available in this build");
#endif
  return std::make_unique<DialogService>(std::move(scripted_answers_file));
}

}  // namespace velmor::shell
