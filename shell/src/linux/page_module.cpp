// The shell's module in the page's process (a WebKitGTK web process
// extension): it holds the files the host passes by descriptor and gives the
// page of the application's origin their bytes, by ticket, once
// (passed_files.hpp). Without it the host answers reads with the bytes.

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "velmor/shell/invoke.hpp"
#include "velmor/shell/page_address.hpp"
#include "velmor/shell/passed_files.hpp"

namespace velmor::shell {
namespace {

PassedFiles& held() {
  static PassedFiles files;
  return files;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != kPassFileMessage) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING) && fds && g_unix_fd_list_get_length(fds) == 1) {
    // The list's own descriptor stays with the message; ours is a duplicate.
    FileHandle file(g_unix_fd_list_get(fds, 0, nullptr));
    if (file) {
      held().put(g_variant_get_string(params, nullptr), std::move(file));
      webkit_user_message_send_reply(message, webkit_user_message_new(std::string(kPassFileMessage).c_str(), nullptr));
      return TRUE;
    }
  }
  // Unusable: the host hears that nothing was taken and answers with the bytes.
  webkit_user_message_send_reply(message, webkit_user_message_new("velmor:refused", nullptr));
  return TRUE;
}

// take(ticket): the file's bytes as a Uint8Array, or null for a ticket not held; a file that
// cannot be read throws its error.
JSCValue* take(GPtrArray* args, gpointer) {
  JSCContext* context = jsc_context_get_current();
  if (args->len < 1 || !jsc_value_is_string(static_cast<JSCValue*>(g_ptr_array_index(args, 0)))) {
    return jsc_value_new_null(context);
  }
  char* ticket = jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  auto file = held().take(ticket);
  g_free(ticket);
  if (!file) return jsc_value_new_null(context);
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) {
    jsc_context_throw(context, (std::string("cannot read the file: ") + std::strerror(errno)).c_str());
    return jsc_value_new_undefined(context);
  }
  // Read straight into the page's own buffer: the engine keeps array buffers in memory of its
  // own, so a mapping of the file cannot back one.
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(st.st_size));
  gsize size = 0;
  auto* data = static_cast<unsigned char*>(jsc_value_typed_array_get_data(bytes, &size));
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(file->get(), data + filled, size - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      g_object_unref(bytes);
      jsc_context_throw(context, n < 0 ? (std::string("cannot read the file: ") + std::strerror(errno)).c_str()
                                       : "cannot read the file: it became shorter while it was read");
      return jsc_value_new_undefined(context);
    }
    filled += static_cast<size_t>(n);
  }
  return bytes;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || origin_of(uri) != kAppOrigin) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* files = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* fn = jsc_value_new_function_variadic(context, "take", G_CALLBACK(take), nullptr, nullptr, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(files, "take", JSCValuePropertyFlags(0), fn);
  jsc_value_object_define_property_data(global, std::string(kFilesGlobal).c_str(), JSCValuePropertyFlags(0), files);
  g_object_unref(global);
  g_object_unref(fn);
  g_object_unref(files);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace
}  // namespace velmor::shell

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  using namespace velmor::shell;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
