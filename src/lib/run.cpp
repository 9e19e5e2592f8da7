#include <filesystem>
#include <optional>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "velmor/host/adapters.hpp"
#include "velmor/host/commands.hpp"
#include "velmor/host/run.hpp"
#include "velmor/shell/builtin_services.hpp"

namespace velmor::host {

namespace {
// The configuration builds large tables on the stack of its thread.
constexpr size_t kConfigThreadStackBytes = 8u * 1024u * 1024u;

struct ConfigJob {
  std::optional<HostContext> context;
  std::string error;
};

void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->context.emplace(make_host_context());
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void fail(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(kStartupFailureExitCode);
}

HostContext build_config_on_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, build_config, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.context) fail("failed to create the compiled-in configuration: " + job.error);
  return std::move(*job.context);
}

}  // namespace

void on_second_instance(shell::Application& app, std::vector<std::string> args, std::string cwd) {
  if (shell::Window* main = app.window(kMainWindowLabel)) main->present();
  // The base is given even when the sender could not read its directory.
  std::vector<std::string> files = collect_open_files(args, cwd);
  // Nothing is kept: a page that does not listen yet misses these files.
  if (!files.empty()) app.emit(kOpenFilesEvent, shell::Json(std::move(files)));
}

shell::ServiceRegistry register_services(const ServiceOptions& options) {
  shell::ServiceRegistry services;
  services.add(shell::make_single_instance_service(on_second_instance));
  services.add(shell::make_updater_service(options.updater));
  services.add(shell::make_process_service());
  // Every kind of state, every window, labels as they are.
  services.add(shell::make_window_state_service(shell::WindowStateOptions{}));
  services.add(shell::make_dialog_service(options.scripted_dialogs));
  services.add(shell::make_file_access_service());
  return services;
}

void run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  // Start-up paths are taken against the working directory now: the workspace remembers a tab's
  // path, and a relative one would later read or write another file when started elsewhere.
  std::optional<std::string> cwd;
  std::error_code cwd_error;
  if (auto here = std::filesystem::current_path(cwd_error); !cwd_error) cwd = here.string();
  std::vector<std::string> files = collect_open_files(args, cwd);

  ServiceOptions service_options;
  shell::AppSetup setup;
#ifdef VELMOR_TEST_BUILD
  const auto has_flag = [&args](std::string_view flag) {
    return std::find(args.begin() + std::min<size_t>(1, args.size()), args.end(), flag) != args.end();
  };
  setup.automation = has_flag("--automation");
  setup.report_ready = has_flag("--report-ready");
  // The last of an option counts, so a caller can override what a harness passes.
  const auto option = [&args](std::string_view prefix) -> std::optional<std::string> {
    for (auto a = args.rbegin(); a != args.rend(); ++a)
      if (a->rfind(prefix, 0) == 0) return a->substr(prefix.size());
    return std::nullopt;
  };
  service_options.scripted_dialogs = option("--scripted-dialogs=").value_or("");
  // A check from outside serves its own feed, key and package over HTTPS
  // with a test authority; certificates are still checked.
  auto& updater = service_options.updater;
  updater.endpoint = option("--update-endpoint=");
  updater.pubkey = option("--update-pubkey=");
  if (auto ca = option("--update-ca=")) updater.http = shell::make_curl_http_client(*ca);
  if (auto record = option("--installer-record=")) updater.launcher = shell::make_recording_launcher(*record);
  // A stalled download is failed after a shorter wait, so a test sees it without waiting the real one.
  if (auto stall = option("--update-stall-ms=")) updater.download_stall_timeout = std::chrono::milliseconds(std::stoll(*stall));
#endif
  setup.services = register_services(service_options);

  auto open_files = std::make_shared<OpenFiles>(std::move(files));
  std::shared_ptr<FileManager> file_manager = make_desktop_file_manager();
  setup.host_dispatcher = [open_files, file_manager](shell::Invocation& inv) {
    return app_invoke_handler(inv, *open_files, *file_manager);
  };

  auto context = std::make_shared<const HostContext>(build_config_on_thread());
  setup.identifier = context->config.identifier;
  setup.product_name = context->config.product_name;
  setup.version = context->config.version;
  setup.windows = window_configs(context->config);
  if (const auto& icon = context->default_window_icon) {
    setup.icon = shell::WindowIcon{icon->rgba, static_cast<int>(icon->width), static_cast<int>(icon->height)};
  }
  for (const auto& [name, value] : context->config.service_settings) setup.service_settings.emplace(name, value);
  setup.assets = make_asset_source(context);
  auto authority = std::make_shared<const Authority>(context->permissions, std::string(shell::kAppOrigin));
  setup.authority = make_command_authority(authority);
  setup.check_path = [authority](std::string_view path) { return authority->check_path(path); };

  int code = 0;
  try {
    code = shell::run_application(std::move(setup));
  } catch (const std::exception& e) {
    fail(std::string("error while building Velmor: ") + e.what());
  }
  std::exit(code);
}

}  // namespace velmor::host
