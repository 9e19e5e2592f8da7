// Revealing a file on a Linux desktop. Programs are started from argument
// arrays, never through a shell, so no path can change what runs.

#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>

#include "velmor/base/os_error.hpp"
#include "velmor/host/commands.hpp"
#include "velmor/shell/page_path.hpp"

extern char** environ;

namespace velmor::host {

namespace {
// The file manager answers ShowItems at once; a bus that does not answer in
// this time has no usable file manager behind it.
constexpr int kShowItemsTimeoutMs = 5000;

/// Opens the folder of `path` with the desktop's opener; nothing or the
/// start failure's text.
std::optional<std::string> open_folder(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  char* folder = g_file_get_path(parent ? parent : file);
  std::string dir = folder ? folder : path;
  g_free(folder);
  if (parent) g_object_unref(parent);
  g_object_unref(file);

  const char* argv[] = {"xdg-open", dir.c_str(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) return os_error(rc);
  // Reaped when it ends, without waiting for it here.
  g_child_watch_add(pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
  return std::nullopt;
}

struct ShowJob {
  std::string path;
  std::function<void(std::optional<std::string>)> done;
};

void fall_back(std::unique_ptr<ShowJob> job) { job->done(open_folder(job->path)); }

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowJob> job(static_cast<ShowJob*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    job->done(std::nullopt);
    return;
  }
  g_clear_error(&error);
  fall_back(std::move(job));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowJob> job(static_cast<ShowJob*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_clear_error(&error);
    fall_back(std::move(job));
    return;
  }
  GFile* file = g_file_new_for_path(job->path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, on_show_items,
                         job.release());
  g_object_unref(bus);
}

class DesktopFileManager final : public FileManager {
 public:
  void show_item(const std::string& path, std::function<void(std::optional<std::string>)> done) override {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new ShowJob{path, std::move(done)});
  }
};
}  // namespace

std::unique_ptr<FileManager> make_desktop_file_manager() { return std::make_unique<DesktopFileManager>(); }

std::optional<std::string> existing_file_of(const std::string& page_path) {
  // The page's text for the file's bytes; a text that names no byte path names no file.
  std::optional<std::string> file = shell::path_from_page(page_path);
  if (!file || file->empty() || file->find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(file->c_str(), &st) != 0) return std::nullopt;
  return file;
}

}  // namespace velmor::host
