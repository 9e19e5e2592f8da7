/*
 * Lets the page check for, download and install an update through three bridge commands, and
 * restart the program through a fourth. A check runs on a worker and stores the offer it finds
 * under a numeric handle. A download takes that handle, streams the package on a worker, verifies
 * it and stores the bytes under a second handle. The install needs both handles, writes the
 * installer to disk, starts it and ends the program. One mutex guards the handles and both stores,
 * because workers and the main thread use them.
 */
#include "velmor/shell/updater.hpp"

#include <cstdlib>

#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "velmor/minisign.hpp"
#include "velmor/shell/process.hpp"
#include "velmor/update_feed.hpp"
#include "velmor/shell/worker.hpp"

namespace velmor::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUserAgentProduct = "velmor-updater";

/// Page events go out on the main thread in the order they were sent: one
/// queue, drained by whichever main-thread turn comes first.
class OrderedMainThread {
 public:
  explicit OrderedMainThread(Application& app) : app_(app) {}
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    // Each post asks for its own main-thread turn, but the first turn to run takes the whole
    // queue. After three quick posts, the first turn may run all three functions and the other two
    // turns find nothing to do.
    app_.run_later(0, [this] { drain(); });
  }

 private:
  void drain() {
    std::deque<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      // Takes the queue under the lock but runs the functions after releasing it, so a function
      // may post again without deadlock and workers are not held up meanwhile. Whatever is posted
      // during the run waits for the next turn.
      due.swap(queue_);
    }
    for (auto& fn : due) fn();
  }
  Application& app_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// A verified package waiting for its install. The version is kept so that install can match it to
// the offer the page names.
struct Download {
  std::string version;
  Bytes bytes;
};

class UpdaterService final : public Service {
 public:
  explicit UpdaterService(UpdaterOptions o) : options_(std::move(o)) {}
  std::string name() const override { return "updater"; }

  SetupOutcome setup(Application& app) override {
    const Json& settings = app.service_settings("updater");
    // An endpoint given in the options replaces the configured list instead of adding to it.
    // Entries in the settings that are not strings are skipped.
    if (options_.endpoint) {
      endpoints_ = {*options_.endpoint};
    } else if (settings.contains("endpoints") && settings["endpoints"].is_array()) {
      for (const auto& e : settings["endpoints"])
        if (e.is_string()) endpoints_.push_back(e.get<std::string>());
    }
    if (auto refusal = check_update_endpoints(endpoints_)) return SetupOutcome::failed(*refusal);
    pubkey_ = options_.pubkey.value_or(settings.value("pubkey", std::string()));
    // A bad key does not fail the start here. The result is kept and judged below, so the program
    // still runs and can check for updates, though it cannot download them.
    const auto key = parse_minisign_public_key(pubkey_);
    const Json windows = settings.value("windows", Json::object());
    // A missing mode and an unrecognised one both end up as passive.
    install_mode_ = parse_install_mode(windows.value("installMode", std::string("passive"))).value_or(InstallMode::Passive);
    for (const auto& a : windows.value("installerArgs", Json::array()))
      if (a.is_string()) installer_args_.push_back(a.get<std::string>());
    try {
      // Each check compares the feed against this version, so a version that cannot be parsed ends
      // the start-up here instead of failing at the first check.
      running_ = SemVer::parse(app.version());
    } catch (const std::invalid_argument&) {
      return SetupOutcome::failed("the running version is not a semantic version: " + app.version());
    }
    // Fills in only what the caller left empty. The launcher must exist before the can_install
    // call below.
    if (!options_.http) options_.http = make_curl_http_client();
    if (!options_.launcher) options_.launcher = make_system_launcher();
    // Judged once: neither can change while the program runs, and the page
    // must hear of them in the offer, before anything is downloaded.
    if (!options_.launcher->can_install()) {
      // The system is judged before the key, so when both are unusable the page hears of the
      // system.
      cannot_install_ = {std::string(kCannotInstallSystem), "this system cannot install updates"};
    } else if (!key.ok()) {
      cannot_install_ = {std::string(kCannotInstallKey),
                         "this build has no usable update key (" + key.error + "), so no package can be verified"};
    }
    if (options_.temp_root.empty()) options_.temp_root = fs::temp_directory_path();
    user_agent_ = std::string(kUserAgentProduct) + "/" + app.version();
    // Must exist before the commands are registered, since a download posts its events and its
    // answer through it.
    main_ = std::make_unique<OrderedMainThread>(app);

    auto& bridge = app.bridge();
    bridge.add_command("plugin:updater|check", [this](Invocation& inv) { check(inv); });
    bridge.add_command("plugin:updater|download", [this, &app](Invocation& inv) { download(app, inv); });
    bridge.add_command("plugin:updater|install", [this, &app](Invocation& inv) { install(app, inv); });
    return SetupOutcome::proceed();
  }

 private:
  // Settles the request in one of three ways: rejected when the check fails, resolved with null
  // when there is no update, or resolved with a record describing the offer. An offer that cannot
  // be installed is still reported, with the reason's code in "cannotInstall".
  void check(Invocation& inv) {
    std::optional<std::chrono::milliseconds> timeout;
    // Milliseconds, with any fraction dropped: 1500.9 becomes 1500. A timeout that is missing, not
    // a number, zero or negative leaves the request without one.
    if (const auto t = inv.args.find("timeout"); t != inv.args.end() && t->is_number() && t->get<double>() > 0)
      timeout = std::chrono::milliseconds(static_cast<long long>(t->get<double>()));
    run_on_worker(std::move(inv.responder), "", [this, timeout](Responder& r) {
      const FeedFetcher fetch = [&](const std::string& url) {
        FeedResponse response;
        const auto result = options_.http->get(
            {url, "application/json", user_agent_, timeout, std::nullopt, true},
            [&](const HttpHead& head) {
              // A feed announced larger than any feed is refused unread.
              if (head.content_length && *head.content_length > kMaxFeedBytes) response.oversized = true;
              // Refusing the body does not hide the answer: the status is copied into the response
              // below either way, so check_for_update still sees a 204 or a 404.
              return head.status >= 200 && head.status <= 299 && head.status != 204 && !response.oversized;
            },
            [&](std::span<const std::uint8_t> piece) {
              // The announced length may be missing or wrong, so the real size is counted too. The
              // test comes before the append, which keeps the body within the limit. Once it is
              // exceeded, the part already read is dropped and later pieces are ignored.
              if (response.oversized || response.body.size() + piece.size() > kMaxFeedBytes) {
                response.oversized = true;
                response.body.clear();
                return;
              }
              response.body.append(piece.begin(), piece.end());
            });
        response.error = result.error;
        response.status = result.head.status;
        return response;
      };
      auto outcome = check_for_update(endpoints_, fetch, running_, this_platform());
      if (!outcome.ok()) return r.reject(outcome.error);
      if (!outcome.value->has_value()) return r.resolve(nullptr);
      UpdateOffer& offer = **outcome.value;
      Json record = {{"currentVersion", running_.to_string()},
                     {"version", offer.version},
                     {"date", offer.date ? Json(*offer.date) : Json(nullptr)},
                     {"body", offer.notes ? Json(*offer.notes) : Json(nullptr)},
                     {"rawJson", offer.raw},
                     {"cannotInstall", cannot_install_ ? Json(cannot_install_->first) : Json(nullptr)}};
      {
        // The handle in the record and the key in the map must be the same number, so both are
        // taken under one lock. The record has already copied what it needs, because the offer is
        // moved away here.
        std::lock_guard lock(mutex_);
        record["rid"] = next_rid_;
        offers_.emplace(next_rid_++, std::move(offer));
      }
      r.resolve(std::move(record));
    });
  }

  void download(Application& app, Invocation& inv) {
    const auto rid = handle_arg(inv, "rid");
    const auto channel = required_string_arg(inv, "onEvent");
    if (!rid || !channel) return;
    std::optional<UpdateOffer> offer;
    {
      std::lock_guard lock(mutex_);
      // Copies the offer out, so the worker has its own and needs no lock during a long download.
      if (const auto it = offers_.find(*rid); it != offers_.end()) offer = it->second;
    }
    if (!offer) return inv.responder.reject("no update with this handle");
    // Refused before any request goes out, since the package could not be installed anyway.
    if (cannot_install_) return inv.responder.reject(cannot_install_->second);
    run_on_worker(std::move(inv.responder), "", [this, &app, offer = std::move(*offer), channel = *channel](Responder& r) mutable {
      // Called on the worker; the event itself is emitted later, in a main-thread turn.
      const auto send = [this, &app, channel](Json event) {
        main_->post([&app, channel, event = std::move(event)] { app.emit(channel, event); });
      };
      Bytes bytes;
      HttpHead head;
      bool started = false;
      // There is no limit on the total time, because a large package on a slow line may take long.
      // Only the stall timeout from the options is passed.
      const auto result = options_.http->get(
          {offer.url, "application/octet-stream", user_agent_, std::nullopt, options_.download_stall_timeout, false},
          [&](const HttpHead& h) {
            head = h;
            return h.status >= 200 && h.status <= 299;
          },
          [&](std::span<const std::uint8_t> piece) {
            // "Started" waits for the first piece instead of the headers, so a refused status or
            // an empty body never announces a start. The length is null when the server did not
            // give one.
            if (!started) {
              started = true;
              send({{"event", "Started"},
                    {"data", {{"contentLength", head.content_length ? Json(*head.content_length) : Json(nullptr)}}}});
            }
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            // The size of this piece, not a running total: pieces of 1000 and 500 bytes send 1000
            // and then 500, and the page has to add them up.
            send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
          });
      // The answer goes the same way as the events, so the page has seen
      // every event when its request settles.
      const auto answer = [this](Responder responder, std::function<void(Responder&)> fn) {
        // std::function needs a callable that can be copied. The shared pointer makes the lambda
        // copyable without copying the responder.
        auto shared = std::make_shared<Responder>(std::move(responder));
        main_->post([shared, fn = std::move(fn)] { fn(*shared); });
      };
      if (!result.error.empty()) return answer(std::move(r), [e = result.error](Responder& x) { x.reject(e); });
      if (head.status < 200 || head.status > 299) {
        // The backquotes are part of the message, and the closing one is added in the reject call:
        // a 404 with the reason "Not Found" gives "`Download request failed with status: 404 Not
        // Found`".
        std::string text = "`Download request failed with status: " + std::to_string(head.status);
        if (!head.reason.empty()) text += " " + head.reason;
        return answer(std::move(r), [t = text + "`"](Responder& x) { x.reject(t); });
      }
      // Says only that all bytes have arrived. The signature is checked afterwards, so the page
      // must wait for the answer before it treats the download as good.
      send({{"event", "Finished"}});
      // Keep this ahead of the store below: install does not verify again, and relies on
      // downloads_ holding only packages that passed here.
      if (auto refusal = verify_update_package(pubkey_, offer.signature, bytes, offer.version))
        return answer(std::move(r), [e = *refusal](Responder& x) { x.reject(e); });
      std::uint32_t handle = 0;
      {
        std::lock_guard lock(mutex_);
        // Offers and downloads draw from one counter, so their handles differ: a first check gets
        // 1 and the download after it gets 2.
        handle = next_rid_++;
        downloads_.emplace(handle, Download{offer.version, std::move(bytes)});
      }
      answer(std::move(r), [handle](Responder& x) { x.resolve(handle); });
    });
  }

  // On the main thread: the installation is the last thing the program does.
  void install(Application& app, Invocation& inv) {
    const auto rid = handle_arg(inv, "rid");
    // Read only when the first handle was good, because handle_arg rejects the request itself and
    // it should be rejected once.
    const auto bytes_rid = rid ? handle_arg(inv, "bytesRid") : std::nullopt;
    if (!bytes_rid) return;
    const bool restart = inv.args.value("restartAfterInstall", false);
    Bytes package;
    {
      std::lock_guard lock(mutex_);
      const auto offer = offers_.find(*rid);
      const auto download = downloads_.find(*bytes_rid);
      // The versions must match as well: a package downloaded for 1.2.0 is turned down when the
      // page pairs it with an offer for 1.3.0.
      if (offer == offers_.end() || download == downloads_.end() || download->second.version != offer->second.version)
        return inv.responder.reject("no downloaded update with this handle");
      package = download->second.bytes;
    }
    auto staged = stage_installer(package, options_.temp_root);
    if (!staged.ok()) return inv.responder.reject(staged.error);
    // The current arguments are passed on only when the program is to be started again after the
    // install.
    InstallOptions how{install_mode_, restart, restart ? current_program_args() : std::vector<std::string>{},
                       installer_args_};
    const auto command = staged.value->windows_installer
                             ? windows_installer_command(staged.value->installer.string(), how, system_root())
                             : setup_program_command(staged.value->installer.string(), how);
    // Started first, so that a refused start leaves the program whole; the
    // program ends right after, and the installer waits for that.
    if (auto error = options_.launcher->launch(command)) {
      // Nothing will run the staged installer now, so its folder goes. The error code keeps a
      // failed removal from throwing and hiding the launch error. After a successful launch the
      // folder stays, because the installer runs from it.
      std::error_code ec;
      fs::remove_all(staged.value->folder, ec);
      return inv.responder.reject(*error);
    }
    std::cerr << "velmor: the installer has started; ending for the update\n";
    app.end_process(0);
  }

  static std::optional<std::string> system_root() {
    if (const char* root = std::getenv("SYSTEMROOT")) return std::string(root);
    return std::nullopt;
  }

  // Rejects the request itself when the handle is missing, negative, fractional or not a number,
  // so a caller that gets nothing just returns without answering.
  static std::optional<std::uint32_t> handle_arg(Invocation& inv, const char* key) {
    const auto it = inv.args.find(key);
    if (it == inv.args.end() || !it->is_number_unsigned()) {
      inv.responder.reject(std::string("missing handle argument: ") + key);
      return std::nullopt;
    }
    return it->get<std::uint32_t>();
  }

  UpdaterOptions options_;
  std::vector<std::string> endpoints_;
  std::string pubkey_;
  /// The code the check's record names and the download's refusal.
  std::optional<std::pair<std::string, std::string>> cannot_install_;
  InstallMode install_mode_ = InstallMode::Passive;
  std::vector<std::string> installer_args_;
  SemVer running_;
  std::string user_agent_;
  std::unique_ptr<OrderedMainThread> main_;
  // Guards the counter and the two maps below. The other fields are filled in by setup, before the
  // commands are registered, and are only read afterwards.
  std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, UpdateOffer> offers_;
  std::map<std::uint32_t, Download> downloads_;
};

class ProcessService final : public Service {
 public:
  std::string name() const override { return "process"; }
  SetupOutcome setup(Application& app) override {
    app.bridge().add_command("plugin:process|restart", [&app](Invocation& inv) {
      // Only a failed restart answers: a restarted program has a new page.
      if (auto error = app.restart_process()) inv.responder.reject(*error);
    });
    return SetupOutcome::proceed();
  }
};

}  // namespace

std::unique_ptr<Service> make_updater_service(UpdaterOptions options) {
  return std::make_unique<UpdaterService>(std::move(options));
}

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace velmor::shell
