// The shell's module in the page's process (a WebKitGTK web process
// extension): it holds the files the host passes by descriptor and gives the
// page of the application's origin their bytes, by ticket, once
// (passed_files.hpp). Without it the host answers reads with the bytes.

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "velmor/shell/invoke.hpp"
#include "velmor/shell/page_address.hpp"
#include "velmor/shell/passed_files.hpp"
#include "velmor/base/text.hpp"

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

// Fills `data` with the file's first `size` bytes; false after throwing the error.
bool read_into(JSCContext* context, const FileHandle& file, unsigned char* data, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(file.get(), data + filled, size - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      jsc_context_throw(context, n < 0 ? (std::string("cannot read the file: ") + std::strerror(errno)).c_str()
                                       : "cannot read the file: it became shorter while it was read");
      return false;
    }
    filled += static_cast<size_t>(n);
  }
  return true;
}

// Answers a call that names a ticket: null for a ticket not held, else what `read` makes of the
// file and its size (null from it once it has thrown). A file that cannot be looked at throws.
template <typename Read>
JSCValue* with_held_file(GPtrArray* args, Read read) {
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
  JSCValue* result = read(context, *file, static_cast<size_t>(st.st_size));
  return result ? result : jsc_value_new_undefined(context);
}

// A new Uint8Array of `size` bytes, and where they are; null, with the page's error thrown, when
// the engine could not make it (it has no memory that large).
JSCValue* new_bytes(JSCContext* context, size_t size, unsigned char** data) {
  JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  *data = bytes && jsc_value_is_typed_array(bytes)
              ? static_cast<unsigned char*>(jsc_value_typed_array_get_data(bytes, &length))
              : nullptr;
  if (length < size || (size && !*data)) {
    if (bytes) g_object_unref(bytes);
    jsc_context_clear_exception(context);
    jsc_context_throw(context, "cannot read the file: not enough memory");
    return nullptr;
  }
  return bytes;
}

// Memory for a whole file, in large pages where the system gives them: first touching a large
// buffer page by page costs more than reading the file into it. Owned by the bytes it returns.
GBytes* file_buffer(size_t size, unsigned char** data) {
  constexpr size_t kLargePage = size_t{2} << 20;
  struct Mapping {
    void* base;
    size_t length;
  };
  const size_t length = size + kLargePage;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  const auto start = (reinterpret_cast<uintptr_t>(base) + kLargePage - 1) & ~(kLargePage - 1);
  *data = reinterpret_cast<unsigned char*>(start);
  ::madvise(*data, size, MADV_HUGEPAGE);
  return g_bytes_new_with_free_func(*data, size, [](gpointer m) {
    const auto* mapping = static_cast<Mapping*>(m);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
  }, new Mapping{base, length});
}

// take(ticket): the file's bytes as a Uint8Array, or null for a ticket not held; a file that
// cannot be read throws its error.
JSCValue* take(GPtrArray* args, gpointer) {
  return with_held_file(args, [](JSCContext* context, const FileHandle& file, size_t size) -> JSCValue* {
    // Read straight into the page's own buffer: the engine keeps array buffers in memory of its
    // own, so a mapping of the file cannot back one.
    unsigned char* data = nullptr;
    JSCValue* bytes = new_bytes(context, size, &data);
    if (!bytes) return nullptr;
    if (read_into(context, file, data, size)) return bytes;
    g_object_unref(bytes);
    return nullptr;
  });
}

// The file's text when its bytes are well-formed UTF-8, without a leading byte-order mark (as the
// page's own decoder gives it); any other file as take gives it, for the page to decode. Decoding
// here spares the page a pass of its decoder over the bytes and the bytes' array, which would stay
// in its heap until a collection. With `limit`, a text comes as {text, tooDeep}: whether it nests
// deeper than that, read from the bytes while they are at hand (the page's own scan of the text
// takes several times longer).
JSCValue* read_text(JSCContext* context, const FileHandle& file, size_t size, std::optional<int> limit) {
  unsigned char* data = nullptr;
  GBytes* all = file_buffer(size, &data);
  if (!all) {
    jsc_context_throw(context, "cannot read the file: not enough memory");
    return nullptr;
  }
  JSCValue* result = nullptr;
  if (read_into(context, file, data, size)) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool utf16_mark = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    const size_t mark = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view text = bytes.substr(mark);
    if (!utf16_mark && is_valid_utf8(text)) {
      GBytes* body = g_bytes_new_from_bytes(all, mark, size - mark);
      result = jsc_value_new_string_from_bytes(context, body);
      g_bytes_unref(body);
      if (limit) {
        JSCValue* string = result;
        JSCValue* deep = jsc_value_new_boolean(context, nests_deeper_than(text, *limit));
        result = jsc_value_new_object(context, nullptr, nullptr);
        jsc_value_object_set_property(result, "text", string);
        jsc_value_object_set_property(result, "tooDeep", deep);
        g_object_unref(deep);
        g_object_unref(string);
      }
    } else {
      unsigned char* copy = nullptr;
      result = new_bytes(context, size, &copy);
      if (result && size) std::memcpy(copy, data, size);
    }
  }
  g_bytes_unref(all);
  return result;
}

// takeText(ticket): the file's text (see read_text), or null for a ticket not held.
JSCValue* take_text(GPtrArray* args, gpointer) {
  return with_held_file(args, [](JSCContext* context, const FileHandle& file, size_t size) {
    return read_text(context, file, size, std::nullopt);
  });
}

// takeDocument(ticket, limit): as takeText, a text coming as {text, tooDeep} (see read_text). A
// limit that is not a number is none: no text nests deeper.
JSCValue* take_document(GPtrArray* args, gpointer) {
  int limit = std::numeric_limits<int>::max();
  if (args->len >= 2) {
    JSCValue* given = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
    if (jsc_value_is_number(given)) limit = jsc_value_to_int32(given);
  }
  return with_held_file(args, [limit](JSCContext* context, const FileHandle& file, size_t size) {
    return read_text(context, file, size, limit);
  });
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || origin_of(uri) != kAppOrigin) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* files = jsc_value_new_object(context, nullptr, nullptr);
  using Call = JSCValue* (*)(GPtrArray*, gpointer);
  for (const auto& [name, call] : {std::pair<const char*, Call>{"take", take}, {"takeText", take_text},
                                   {"takeDocument", take_document}}) {
    JSCValue* fn = jsc_value_new_function_variadic(context, name, G_CALLBACK(call), nullptr, nullptr, JSC_TYPE_VALUE);
    jsc_value_object_define_property_data(files, name, JSCValuePropertyFlags(0), fn);
    g_object_unref(fn);
  }
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, std::string(kFilesGlobal).c_str(), JSCValuePropertyFlags(0), files);
  g_object_unref(global);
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
