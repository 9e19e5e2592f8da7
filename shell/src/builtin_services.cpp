#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <iostream>
#include <memory>
#include <thread>

#include "velmor/shell/builtin_services.hpp"
#include "velmor/shell/file_access.hpp"
#include "velmor/shell/page_path.hpp"
#include "velmor/shell/worker.hpp"

namespace velmor::shell {

namespace {
// Moves and resizes come in bursts while the user drags; the file is written
// once the burst has settled.
constexpr unsigned kWindowStateSaveDelayMs = 500;

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class WindowStateService : public Service {
 public:
  explicit WindowStateService(WindowStateOptions o) : options_(std::move(o)) {}
  std::string name() const override { return "window-state"; }

  SetupOutcome setup(Application& app) override {
    file_ = app.config_dir() / options_.file_name;
    states_ = load_window_states(file_);
    app.on_window_event([this, &app](Window& w, WindowEvent e) { on_event(app, w, e); });
    return SetupOutcome::proceed();
  }

  void on_exit(Application&) override { save(); }

 private:
  void on_event(Application& app, Window& w, WindowEvent e) {
    if (contains(options_.denylist, w.label())) return;
    switch (e) {
      case WindowEvent::Ready: {
        if (contains(options_.skip_initial_restore, w.label())) return;
        const auto it = states_.find(w.label());
        if (it == states_.end()) return;
        w.apply(restorable_state(it->second, w.capture(), w.monitors(), w.size_limits()), options_.flags);
        return;
      }
      case WindowEvent::Changed:
        states_[w.label()] = w.capture();
        if (!save_pending_) {
          save_pending_ = true;
          app.run_later(kWindowStateSaveDelayMs, [this] {
            save_pending_ = false;
            save();
          });
        }
        return;
      case WindowEvent::Closing:
        states_[w.label()] = w.capture();
        save();
        return;
    }
  }

  void save() {
    if (!save_window_states(file_, states_)) {
      std::cerr << "velmor: could not write the window state to " << file_.string() << "\n";
    }
  }

  WindowStateOptions options_;
  std::filesystem::path file_;
  WindowStates states_;
  bool save_pending_ = false;
};
/// Writes to one path are applied one after another in the order they were asked, each off the
/// main thread: a large save followed by a small one must leave the small one's text. Writes to
/// different paths run side by side.
class WriteQueues : public std::enable_shared_from_this<WriteQueues> {
 public:
  struct Write {
    std::string path;
    Bytes bytes;
    Responder responder;
  };

  void add(Write write) {
    const std::string path = write.path;
    {
      std::lock_guard lock(mutex_);
      auto& queue = queues_[path];
      queue.push_back(std::move(write));
      if (queue.size() > 1) return;  // the path's worker takes it in turn
    }
    try {
      std::thread([self = shared_from_this(), path] { self->drain(path); }).detach();
    } catch (...) {
      // No thread to be had: what waits for the path is answered now, and the path is free.
      std::unique_lock lock(mutex_);
      auto queue = queues_.find(path);
      std::deque<Write> lost = std::move(queue->second);
      queues_.erase(queue);
      lock.unlock();
      for (auto& w : lost) reject_current_exception(w.responder, "cannot write " + path);
    }
  }

 private:
  void drain(const std::string& path) {
    for (;;) {
      Write* next = nullptr;
      {
        std::lock_guard lock(mutex_);
        next = &queues_[path].front();  // stays put: a deque does not move what it holds when it grows at the back
      }
      try {
        auto result = write_whole_file(next->path, next->bytes);
        if (result.value) {
          next->responder.resolve(nullptr);
        } else {
          next->responder.reject(std::move(result.error));
        }
      } catch (...) {
        reject_current_exception(next->responder, "cannot write " + path);
      }
      std::lock_guard lock(mutex_);
      auto queue = queues_.find(path);
      queue->second.pop_front();
      if (queue->second.empty()) {
        queues_.erase(queue);
        return;
      }
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::deque<Write>> queues_;
};

/// Reading and writing whole files within the scope. The work runs off the
/// main thread, so a slow disk never stalls the window.
class FileAccessService : public Service {
 public:
  std::string name() const override { return "fs"; }

  SetupOutcome setup(Application& app) override {
    auto& bridge = app.bridge();
    bridge.add_command("plugin:fs|read_file", [&app](Invocation& inv) {
      auto path = checked_path(app, inv);
      if (!path) return;
      auto file = open_regular_file(*path);
      if (!file.value) {
        inv.responder.reject(std::move(file.error));
        return;
      }
      // A large file goes to a page that can take it by descriptor; when passing fails, its
      // bytes travel as the answer after all.
      const auto pass = inv.args.find(kPassArg);
      Window* window = app.window(inv.window_label);
      const std::optional<std::uint64_t> size = open_file_size(*file.value);
      if (window && pass != inv.args.end() && *pass == true && size && *size >= kPassMinBytes) {
        struct Passing {
          Responder responder;
          FileHandle file;
          std::string path, ticket;
        };
        auto passing = std::make_shared<Passing>(
            Passing{std::move(inv.responder), std::move(*file.value), std::move(*path), make_invoke_key()});
        window->pass_file(passing->file, passing->ticket, [passing](bool taken) {
          if (taken) {
            passing->responder.resolve(Json{{std::string(kPassedKey), passing->ticket}});
          } else {
            answer_bytes(std::move(passing->file), std::move(passing->path), std::move(passing->responder));
          }
        });
        return;
      }
      answer_bytes(std::move(*file.value), std::move(*path), std::move(inv.responder));
    });
    const auto write = [&app, writes = writes_](Invocation& inv) {
      auto path = checked_path(app, inv);
      if (!path) return;
      // The contents travel only as the raw body; without one there is
      // nothing to write, and an empty file would replace the user's.
      if (!inv.has_raw_body) {
        inv.responder.reject("cannot write " + *path + ": the request carries no file contents");
        return;
      }
      writes->add(WriteQueues::Write{std::move(*path), std::move(inv.body), std::move(inv.responder)});
    };
    bridge.add_command("plugin:fs|write_file", write);
    bridge.add_command("plugin:fs|write_text_file", write);
    return SetupOutcome::proceed();
  }

 private:
  /// Reads the open file off the main thread and answers its bytes.
  static void answer_bytes(FileHandle file, std::string path, Responder r) {
    std::string what = "cannot read " + path;
    run_on_worker(std::move(r), std::move(what), [file = std::move(file), path = std::move(path)](Responder& r) {
      auto result = read_open_file(file, path);
      if (result.value) {
        r.resolve_bytes(std::move(*result.value));
      } else {
        r.reject(std::move(result.error));
      }
    });
  }

  static std::optional<std::string> checked_path(Application& app, Invocation& inv) {
    auto path = required_string_arg(inv, "path");
    if (!path) return std::nullopt;
    if (auto refusal = app.check_path(*path)) {
      inv.responder.reject(std::move(*refusal));
      return std::nullopt;
    }
    // The page names bytes that are not UTF-8 by escapes (page_path.hpp).
    auto file = path_from_page(*path);
    if (!file) inv.responder.reject(uncarried_path_error(*path));
    return file;
  }

  // Shared with the workers, which may outlive the service at exit.
  std::shared_ptr<WriteQueues> writes_ = std::make_shared<WriteQueues>();
};
}  // namespace

WindowState restorable_state(WindowState saved, const WindowState& current, const std::vector<Rect>& monitors,
                             const SizeLimits& limits) {
  saved.visible = true;
  const bool zoomed = saved.maximized || saved.fullscreen;
  const auto normal = [&saved, zoomed] {
    return zoomed ? Rect{saved.prev_x, saved.prev_y, saved.width, saved.height}
                  : Rect{saved.x, saved.y, saved.width, saved.height};
  };
  if (!monitors.empty() && !placement_visible(normal(), monitors)) {
    saved.x = saved.prev_x = current.x;
    saved.y = saved.prev_y = current.y;
  }
  limit_size(saved.width, saved.height, monitor_of(normal(), monitors), limits);
  return saved;
}

std::unique_ptr<Service> make_window_state_service(WindowStateOptions o) {
  return std::make_unique<WindowStateService>(std::move(o));
}
std::unique_ptr<Service> make_file_access_service() { return std::make_unique<FileAccessService>(); }

}  // namespace velmor::shell
