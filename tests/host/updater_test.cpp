// The update service against a fake network and a fake launcher: what the
// page's three requests answer, which events the download sends and what
// would be started.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../config/support.hpp"
#include "fake_app.hpp"
#include "recording_sink.hpp"
#include "velmor/shell/updater.hpp"
#include "velmor/update_feed.hpp"

namespace {

using namespace velmor::shell;
using velmor::test::FakeApp;
using velmor::test::invoke;
using velmor_test::run_program;

/// Answers each address with a fixed response, in one piece per chunk.
class FakeHttp final : public HttpClient {
 public:
  // A non-empty `error` outranks the other fields, since `get` then returns before any handler
  // runs. `length` is only what the head announces and need not match `chunks`, so a test can
  // announce more or less than it sends.
  struct Reply {
    long status = 200;
    std::string reason;
    std::optional<std::uint64_t> length;
    std::vector<std::string> chunks;
    std::string error;
  };
  // The request is recorded before the lookup, so `requests` also holds those that fail. An
  // unknown address or a reply with `error` set gives an error and no handler call. When `on_head`
  // declines, the result has the head, no error, and no chunk was delivered.
  HttpResult get(const HttpGet& request, const HttpHeadHandler& on_head, const HttpChunkHandler& on_chunk) override {
    // Held while the handlers run too, so a handler must not call `get` on the same object. The
    // tests touch `replies` and `requests` without it, between calls that have been answered.
    std::lock_guard lock(mutex);
    requests.push_back(request);
    const auto it = replies.find(request.url);
    if (it == replies.end()) return {"Could not resolve host", {}};
    const Reply& r = it->second;
    if (!r.error.empty()) return {r.error, {}};
    const HttpHead head{r.status, r.reason, r.length};
    if (!on_head(head)) return {{}, head};
    // Once the head is accepted every chunk is delivered, whatever length was announced, so a
    // bound on the total has to be kept by the receiver.
    for (const auto& c : r.chunks) on_chunk({reinterpret_cast<const std::uint8_t*>(c.data()), c.size()});
    return {{}, head};
  }
  static Reply served(long status, std::string reason, std::optional<std::uint64_t> length,
                      std::vector<std::string> chunks) {
    return {status, std::move(reason), length, std::move(chunks), {}};
  }
  // The message must not be empty: `get` would then take the reply for a head with status 0.
  static Reply failed(std::string error) { return {0, {}, std::nullopt, {}, std::move(error)}; }
  std::mutex mutex;
  std::map<std::string, Reply> replies;
  std::vector<HttpGet> requests;
};

class FakeLauncher final : public InstallerLauncher {
 public:
  bool can_install() const override { return installs; }
  bool installs = true;
  // The command is recorded before the refusal is returned, so a refused launch still counts in
  // `launched`. An empty optional means the installer was started.
  std::optional<std::string> launch(const velmor::InstallerCommand& c) override {
    launched.push_back(c);
    return refusal;
  }
  std::vector<velmor::InstallerCommand> launched;
  std::optional<std::string> refusal;
};

constexpr const char* kFeedUrl = "https://updates.example/download/latest.json";
constexpr const char* kPackageUrl = "https://updates.example/velmor-1.4.0.exe";

class Updater : public ::testing::Test {
 protected:
  // One key pair serves the whole suite. `-W` leaves the secret key without a password, so signing
  // later needs no prompt.
  static void SetUpTestSuite() {
    keys_ = new velmor_test::TempDir;
    ASSERT_TRUE(run_program({"minisign", "-G", "-W", "-p", key_path("pub"), "-s", key_path("sec")}));
    pubkey_ = base64_of(key_path("pub"));
  }
  static void TearDownTestSuite() { delete keys_; }
  static std::string key_path(const char* ext) { return (keys_->path() / (std::string("k.") + ext)).string(); }
  // `-A` keeps the output on one line, so it can go into a JSON string as it is. A failed run
  // gives an empty string.
  static std::string base64_of(const std::string& file) {
    auto text = run_program({"openssl", "base64", "-A", "-in", file});
    return text ? *text : std::string();
  }
  // Signs with the suite's secret key and returns the whole signature file in base64. `trusted`
  // becomes the trusted comment, which minisign signs along with the data. The file names are
  // fixed, so each call overwrites the previous package and signature.
  static std::string signature_of(const std::string& package, const std::string& trusted) {
    const auto file = keys_->path() / "package";
    velmor_test::write_file(file, package);
    const auto sig = (keys_->path() / "package.minisig").string();
    EXPECT_TRUE(run_program({"minisign", "-S", "-s", key_path("sec"), "-m", file.string(), "-x", sig, "-t", trusted}));
    return base64_of(sig);
  }

  // Only prepares the settings and the fakes. The service is made in `start`, so a test can still
  // change the settings before that.
  void SetUp() override {
    app_.settings["updater"] = {{"endpoints", {kFeedUrl}}, {"pubkey", pubkey_}, {"windows", {{"installMode", "passive"}}}};
    http_ = std::make_shared<FakeHttp>();
    launcher_ = std::make_shared<FakeLauncher>();
  }
  // Can be called again within a test: the new service replaces the old one and is set up with the
  // settings as they are then. The same fakes and folder are passed on.
  SetupOutcome start() {
    service_ = make_updater_service({std::nullopt, std::nullopt, http_, launcher_, temp_.path()});
    return service_->setup(app_);
  }
  // Publishes version 1.4.0 with a signature over `package`, but does not serve the package
  // itself. The test sets the reply for `kPackageUrl`, and so can serve bytes that differ from the
  // signed ones.
  void serve_feed(const std::string& package, const std::string& trusted = "version:1.4.0") {
    http_->replies[kFeedUrl] = FakeHttp::served(200, "OK", std::nullopt,
                                {Json{{"version", "1.4.0"},
                                      {"notes", "Faster."},
                                      {"pub_date", "2026-03-01T12:00:00+00:00"},
                                      {"url", kPackageUrl},
                                      {"signature", signature_of(package, trusted)}}
                                     .dump()});
  }
  /// Runs the main thread's turns until the request is answered.
  std::shared_ptr<velmor::test::Outcome> call(const std::string& command, const Json& args) {
    auto out = invoke(app_.bridge(), command, args.dump());
    // The answer needs turns of the main thread, so the loop keeps running them and yields in
    // between. After 20 seconds it gives up, so a lost answer fails the caller's checks instead of
    // hanging the test.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         out->answers == 0 && std::chrono::steady_clock::now() < deadline;) {
      app_.run_timers();
      std::this_thread::yield();
    }
    // One more turn after the answer, so work still queued at that moment can run before the test
    // looks at the events or at `ended_with`.
    app_.run_timers();
    return out;
  }
  // A JSON null here means that there is no update. The status check does not stop the test, so a
  // failed request shows its text and the answer is still parsed.
  Json check() {
    const auto out = call("plugin:updater|check", {{"timeout", 30000}});
    EXPECT_EQ(out->status(), 200) << out->text();
    return out->json();
  }
  // Keeps the order of sending. `emitted` collects all channels, and a channel name used twice
  // would mix two downloads.
  std::vector<Json> events_on(const std::string& channel) {
    std::vector<Json> events;
    for (const auto& [name, payload] : app_.emitted)
      if (name == channel) events.push_back(payload);
    return events;
  }

  static inline velmor_test::TempDir* keys_ = nullptr;
  static inline std::string pubkey_;
  velmor_test::TempDir temp_;
  FakeApp app_;
  std::shared_ptr<FakeHttp> http_;
  std::shared_ptr<FakeLauncher> launcher_;
  // Declared last, so it is destroyed first, while the app, the fakes and the folder it was given
  // still exist.
  std::unique_ptr<Service> service_;
};

TEST_F(Updater, CheckAnswersTheRecordOrNothing) {
  ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
  // Status 204 is the feed's way to say that there is nothing newer.
  http_->replies[kFeedUrl] = FakeHttp::served(204, "No Content", std::nullopt, {});
  EXPECT_TRUE(check().is_null());

  serve_feed("MZ package");
  const Json record = check();
  EXPECT_EQ(record["currentVersion"], "1.3.1");
  EXPECT_EQ(record["version"], "1.4.0");
  // The date is rewritten on the way: `+00:00` in the feed comes back as `Z`.
  EXPECT_EQ(record["date"], "2026-03-01T12:00:00Z");
  EXPECT_EQ(record["body"], "Faster.");
  EXPECT_EQ(record["rawJson"]["url"], kPackageUrl);
  EXPECT_TRUE(record["rid"].is_number_unsigned());
  EXPECT_TRUE(record["cannotInstall"].is_null());

  // A reference into the vector, valid only until the next request is recorded, so these checks
  // come before the next `call`.
  const HttpGet& asked = http_->requests.back();
  EXPECT_EQ(asked.url, kFeedUrl);
  EXPECT_EQ(asked.accept, "application/json");
  EXPECT_EQ(asked.user_agent, "velmor-updater/1.3.1");
  EXPECT_EQ(asked.timeout, std::chrono::milliseconds(30000));
  EXPECT_TRUE(asked.https_only);

  // The transport's own message must reach the page unchanged.
  http_->replies[kFeedUrl] = FakeHttp::failed("Connection timed out after 30000 milliseconds");
  EXPECT_EQ(call("plugin:updater|check", {{"timeout", 30000}})->text(), "Connection timed out after 30000 milliseconds");
}

TEST_F(Updater, AFeedLargerThanAnyFeedIsRefusedUnread) {
  ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
  const std::string feed = Json{{"version", "1.4.0"}, {"url", kPackageUrl}, {"signature", "c2ln"}}.dump();
  // Spaces after a JSON value are valid, so only the size can cause the refusal. The padding alone
  // is exactly at the bound, and together with the feed it exceeds it by `feed.size()` bytes.
  const std::string padding(velmor::kMaxFeedBytes, ' ');
  struct Case {
    const char* what;
    FakeHttp::Reply reply;
  };
  // The first case sends just the small feed, so the announced length alone must be enough. In the
  // other two the head gives no reason to refuse, and the bytes have to be counted as they arrive.
  for (const Case& c : {Case{"announced larger", FakeHttp::served(200, "OK", velmor::kMaxFeedBytes + 1, {feed})},
                        Case{"larger than it said", FakeHttp::served(200, "OK", feed.size(), {feed, padding})},
                        Case{"of no stated size", FakeHttp::served(200, "OK", std::nullopt, {feed, padding})}}) {
    http_->replies[kFeedUrl] = c.reply;
    const auto out = call("plugin:updater|check", {{"timeout", 30000}});
    EXPECT_EQ(out->text(), "Could not fetch a valid release JSON from the remote") << c.what;
  }
  http_->replies[kFeedUrl] = FakeHttp::served(200, "OK", std::nullopt, {feed, std::string(1000, ' ')});
  EXPECT_EQ(check()["version"], "1.4.0") << "a feed within the bound";
}

TEST_F(Updater, AVerifiedDownloadIsHandedToTheInstaller) {
  ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
  serve_feed("MZ package body");
  // The announced 15 bytes are the two chunks of 7 and 8, which the two Progress events below must
  // report separately.
  http_->replies[kPackageUrl] = FakeHttp::served(200, "OK", 15, {"MZ pack", "age body"});
  const Json record = check();

  const auto downloaded = call("plugin:updater|download", {{"rid", record["rid"]}, {"onEvent", "update-1"}});
  ASSERT_EQ(downloaded->status(), 200) << downloaded->text();
  const std::vector<Json> expected = {{{"event", "Started"}, {"data", {{"contentLength", 15}}}},
                                      {{"event", "Progress"}, {"data", {{"chunkLength", 7}}}},
                                      {{"event", "Progress"}, {"data", {{"chunkLength", 8}}}},
                                      {{"event", "Finished"}}};
  EXPECT_EQ(events_on("update-1"), expected);
  EXPECT_EQ(http_->requests.back().accept, "application/octet-stream");
  // A download has no limit on its total time, unlike the check with its 30000 ms. Only the
  // silence between data is bounded.
  EXPECT_EQ(http_->requests.back().timeout, std::nullopt);
  // A server that stops sending ends the download instead of holding it.
  EXPECT_EQ(http_->requests.back().stall_timeout, kDownloadStallTimeout);
  EXPECT_EQ(kDownloadStallTimeout, std::chrono::seconds(30));

  // Downloading alone must not end the program; only the install below does, with code 0.
  EXPECT_EQ(app_.ended_with, std::nullopt);
  call("plugin:updater|install", {{"rid", record["rid"]}, {"bytesRid", downloaded->json()}});
  ASSERT_EQ(launcher_->launched.size(), 1u);
  const auto& started = launcher_->launched[0];
  // These are the arguments for the `passive` install mode set in `SetUp`.
  EXPECT_EQ(started.args, (std::vector<std::string>{"/P", "/UPDATE"}));
  EXPECT_TRUE(started.program.ends_with(".exe"));
  EXPECT_TRUE(started.program.starts_with(temp_.path().string()));
  // The file has to outlive the request, as the started installer runs from it.
  EXPECT_EQ(velmor_test::read_file(started.program), "MZ package body");
  EXPECT_EQ(app_.ended_with, 0);
}

TEST_F(Updater, DownloadsThatAreNotInstalled) {
  ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
  struct Case {
    const char* name;
    FakeHttp::Reply package;
    std::string error;
    std::vector<std::string> events;
  };
  // The changed package is as long as the signed one, so only the signature tells them apart, and
  // that is checked after the whole body has come: Finished is sent before the error. A 404 or a
  // broken connection fails before Started.
  const Case cases[] = {
      {"a flipped byte", FakeHttp::served(200, "OK", std::nullopt, {"MZ package bodx"}), "The signature verification failed",
       {"Started", "Progress", "Finished"}},
      {"a missing package", FakeHttp::served(404, "Not Found", std::nullopt, {"gone"}),
       "`Download request failed with status: 404 Not Found`", {}},
      {"a broken connection", FakeHttp::failed("Recv failure: Connection reset by peer"),
       "Recv failure: Connection reset by peer", {}},
  };
  serve_feed("MZ package body");
  // One record serves all three downloads, so a failed download must leave its `rid` usable.
  const Json record = check();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http_->replies[kPackageUrl] = c.package;
    // Events of earlier cases stay in `emitted`, so each case gets a channel of its own.
    const std::string channel = "update-" + std::to_string(++n);
    const auto out = call("plugin:updater|download", {{"rid", record["rid"]}, {"onEvent", channel}});
    EXPECT_EQ(out->status(), 400);
    EXPECT_EQ(out->text(), c.error);
    std::vector<std::string> names;
    for (const auto& e : events_on(channel)) names.push_back(e["event"]);
    EXPECT_EQ(names, c.events);
    // The only case that sends events announces no length, which must show as a null
    // `contentLength` in Started.
    EXPECT_EQ(events_on(channel).empty() || events_on(channel)[0]["data"]["contentLength"].is_null(), true);
  }
  // The update handle is valid here, so the error is about `bytesRid` alone.
  EXPECT_EQ(call("plugin:updater|install", {{"rid", record["rid"]}, {"bytesRid", 99}})->text(),
            "no downloaded update with this handle");
  EXPECT_TRUE(launcher_->launched.empty());
}

TEST_F(Updater, InstallFailuresKeepTheProgramRunning) {
  ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
  // Both packages are correctly signed, so both downloads succeed and the failure belongs to the
  // install. The first is turned down for its format before the launcher is asked; the second gets
  // as far as the launcher, which refuses.
  for (const auto& [package, refusal, error] : std::vector<std::tuple<std::string, std::optional<std::string>, std::string>>{
           {"ELF not an installer", std::nullopt, "invalid updater binary format"},
           {"MZ package body", "updates can only be installed on Windows", "updates can only be installed on Windows"}}) {
    SCOPED_TRACE(error);
    launcher_->refusal = refusal;
    launcher_->launched.clear();
    serve_feed(package);
    http_->replies[kPackageUrl] = FakeHttp::served(200, "OK", std::nullopt, {package});
    const Json record = check();
    const auto downloaded = call("plugin:updater|download", {{"rid", record["rid"]}, {"onEvent", "e"}});
    ASSERT_EQ(downloaded->status(), 200) << downloaded->text();
    EXPECT_EQ(call("plugin:updater|install", {{"rid", record["rid"]}, {"bytesRid", downloaded->json()}})->text(), error);
    // 0 launches for the wrong format, 1 for the refusal, because the fake records the command
    // before refusing.
    EXPECT_EQ(launcher_->launched.size(), refusal ? 1u : 0u);
    EXPECT_EQ(app_.ended_with, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));  // the written installer is gone again
  }
}

TEST_F(Updater, AnUpdateThisBuildCannotInstallIsOfferedWithTheReasonAndNeverDownloaded) {
  // The first case has a good key and the next two a launcher that can install, so each shows one
  // obstacle alone. With both present, the system's reason is the one reported.
  const struct {
    const char* name;
    bool installs;
    std::string pubkey;
    std::string code;
    std::string refusal;
  } cases[] = {
      {"no installer on this system", false, pubkey_, "system", "this system cannot install updates"},
      {"no key", true, "", "key",
       "this build has no usable update key (Invalid encoding in minisign data), so no package can be verified"},
      {"a key that is not one", true, "dW50cnVzdGVkIGNvbW1lbnQ6IG5vdCBhIGtleQpSV1Fub3RhbmtleQo=", "key",
       "this build has no usable update key (Invalid padding), so no package can be verified"},
      {"both: the system comes first", false, "", "system", "this system cannot install updates"},
  };
  serve_feed("MZ package body");
  http_->replies[kPackageUrl] = FakeHttp::served(200, "OK", std::nullopt, {"MZ package body"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launcher_->installs = c.installs;
    app_.settings["updater"]["pubkey"] = c.pubkey;
    // The channel `e` is used by every case, so older events have to go first.
    app_.emitted.clear();
    ASSERT_EQ(start().kind, SetupOutcome::Kind::Continue);
    const Json record = check();
    EXPECT_EQ(record["version"], "1.4.0");
    EXPECT_EQ(record["cannotInstall"], c.code);
    // Taken after the check, which makes a request of its own, so any increase would come from the
    // download.
    const size_t asked = http_->requests.size();
    const auto out = call("plugin:updater|download", {{"rid", record["rid"]}, {"onEvent", "e"}});
    EXPECT_EQ(out->status(), 400);
    EXPECT_EQ(out->text(), c.refusal);
    EXPECT_EQ(http_->requests.size(), asked) << "nothing was downloaded";
    EXPECT_TRUE(events_on("e").empty());
  }
  EXPECT_TRUE(launcher_->launched.empty());
}

// The address is refused during setup, before any request could be made.
TEST_F(Updater, SetUpRefusesAnEndpointWithoutHttps) {
  app_.settings["updater"]["endpoints"] = {"http://updates.example/download/latest.json"};
  const SetupOutcome outcome = start();
  EXPECT_EQ(outcome.kind, SetupOutcome::Kind::Failed);
  EXPECT_EQ(outcome.error, "The configured updater endpoint must use a secure protocol like `https`.");
}

}  // namespace
