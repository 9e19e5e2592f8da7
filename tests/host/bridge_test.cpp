// The command bridge over requests as the webview hands them over, with the
// real permission table of this build.
#include <gtest/gtest.h>

#include "recording_sink.hpp"
#include "velmor/host/adapters.hpp"
#include "velmor/host/commands.hpp"

using namespace velmor;
using test::Outcome;

namespace {

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// The defaults form a call the bridge accepts, so a test changes just the part it is about. The
// command goes into the path as given; a test that wants percent-encoding writes it itself.
shell::PageRequest request(std::string command, std::string body = "{}", std::string key = kKey,
                           std::string origin = std::string(shell::kAppOrigin)) {
  shell::PageRequest r;
  r.method = "POST";
  r.path = std::string(shell::kInvokePathPrefix) + command;
  // The key header stays last: the test for a missing key removes it with pop_back.
  r.headers = {{"content-type", "application/json"}, {"x-velmor-invoke-key", key}};
  r.body.assign(body.begin(), body.end());
  r.origin = std::move(origin);
  r.window_label = "main";
  return r;
}

class Bridge : public ::testing::Test {
 protected:
  Bridge()
      : context_(std::make_shared<HostContext>(make_host_context())),
        bridge_(kKey, host::make_command_authority(*context_)),
        files_({"a.json", "b.json"}) {
    // The result tells the bridge whether the name was known; an unknown one ends as the 404
    // checked below.
    bridge_.set_host_dispatcher([this](shell::Invocation& inv) {
      return host::app_invoke_handler(inv, files_, no_file_manager_);
    });
    bridge_.add_command("plugin:window|set_title", [this](shell::Invocation& inv) {
      titles_.push_back(inv.args.value("value", ""));
      inv.responder.resolve(nullptr);
    });
    // Keeps the body and echoes the arguments, so one call shows both halves of a raw request.
    bridge_.add_command("plugin:fs|write_file", [this](shell::Invocation& inv) {
      written_ = inv.body;
      inv.responder.resolve(inv.args);
    });
    bridge_.add_command("plugin:app|version", [](shell::Invocation&) {
      // Forgets to answer: the page must still get one.
    });
  }

  // The outcome is shared with the sink because the bridge takes ownership of the sink, and the
  // test reads the result afterwards. The commands here answer before handle returns, so no
  // waiting is needed.
  std::shared_ptr<Outcome> send(shell::PageRequest r) {
    auto out = std::make_shared<Outcome>();
    bridge_.handle(std::move(r), std::make_unique<test::RecordingSink>(out));
    return out;
  }

  struct NoFileManager final : host::FileManager {
    void show_item(const std::string&, std::function<void(std::optional<std::string>)> done) override {
      done(std::string("no file manager in this test"));
    }
  } no_file_manager_;
  // Must stay declared before bridge_: members are built in declaration order, and the bridge's
  // authority is made from *context_.
  std::shared_ptr<HostContext> context_;
  shell::CommandBridge bridge_;
  host::OpenFiles files_;
  std::vector<std::string> titles_;
  shell::Bytes written_;
};

TEST_F(Bridge, WrongKeyIsDroppedUnansweredWithALine) {
  // Besides a plainly wrong key, these are an empty one, the right key with one character too
  // many, and the right key with its first character missing, so a match on a part of the key
  // would show.
  for (const std::string& key : {std::string("wrong"), std::string(), std::string(kKey) + "0",
                                std::string(kKey).substr(1)}) {
    // Captured anew for each key, so every dropped call has to write its own line.
    testing::internal::CaptureStderr();
    auto out = send(request("take_open_files", "{}", key));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out->dropped) << key;
    EXPECT_EQ(out->answers, 0) << key;
    EXPECT_NE(err.find("wrong invoke key"), std::string::npos) << err;
  }
  auto no_header = request("take_open_files");
  no_header.headers.pop_back();
  EXPECT_TRUE(send(no_header)->dropped);
  // take() empties the list, so finding both files proves that none of the calls above ran the
  // command.
  EXPECT_EQ(files_.take().size(), 2u) << "a dropped call must not take the list";
}

TEST_F(Bridge, HostCommandsPassForTheOwnOriginOnly) {
  auto own = send(request("take_open_files"));
  EXPECT_EQ(own->json(), (shell::Json{"a.json", "b.json"}));
  // Unlike a wrong key, a foreign origin is answered: one 403 that names the command.
  for (const char* origin : {"https://example.com", "null", "velmor://evil", "http://localhost"}) {
    auto out = send(request("take_open_files", "{}", kKey, origin));
    EXPECT_EQ(out->answers, 1);
    EXPECT_EQ(out->status(), 403) << origin;
    EXPECT_EQ(out->text(), "Command take_open_files not allowed by ACL") << origin;
  }
}

TEST_F(Bridge, ServiceCommandsFollowThePermissionTable) {
  // %3A and %7C stand for ":" and "|"; the refusal shows the decoded name.
  auto denied = send(request("plugin%3Adialog%7Cmessage"));
  EXPECT_EQ(denied->status(), 403);
  EXPECT_EQ(denied->text(), "Command plugin:dialog|message not allowed by ACL");
  // This command is not registered in the fixture, yet the answer is a refusal and not "not
  // found": permission is checked before the lookup.
  EXPECT_EQ(send(request("plugin:window|set_size"))->text(), "Command plugin:window|set_size not allowed by ACL");

  auto allowed = send(request("plugin%3Awindow%7Cset_title", R"({"value":"T"})"));
  EXPECT_EQ(allowed->status(), 200);
  EXPECT_EQ(titles_, std::vector<std::string>{"T"});

  // The same command was granted just above, so only the origin can cause this refusal. The
  // unchanged title count shows the handler did not run.
  auto foreign = send(request("plugin:window|set_title", R"({"value":"X"})", kKey, "https://example.com"));
  EXPECT_EQ(foreign->text(), "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(titles_.size(), 1u);

  // Granted but not built: an answer, never a hang.
  auto unbuilt = send(request("plugin:path|join"));
  EXPECT_EQ(unbuilt->status(), 404);
  EXPECT_EQ(unbuilt->text(), "Command plugin:path|join not found");
}

TEST_F(Bridge, EveryOtherRequestGetsExactlyOneAnswer) {
  // An empty `text` means the wording is not compared, as for the JSON parser's own message. The
  // last case reaches the handler that returns without answering, and the bridge must answer in
  // its place.
  const struct {
    shell::PageRequest req;
    int status;
    std::string text;
  } cases[] = {
      {request("Take_open_files"), 404, "Command Take_open_files not found"},
      {request("no_such_command"), 404, "Command no_such_command not found"},
      {request("take_open_files", "{not json"), 400, ""},
      {request("take_open_files", "[1,2]"), 400, "invalid args for command take_open_files: expected a JSON object"},
      {request(""), 400, "the request names no command"},
      {request("plugin:app|version"), 400, "Command plugin:app|version gave no answer"},
  };
  for (const auto& c : cases) {
    // send takes its request by value, so c.req is copied and its path is still there for the
    // failure messages.
    auto out = send(c.req);
    EXPECT_EQ(out->answers, 1) << c.req.path;
    EXPECT_FALSE(out->dropped);
    EXPECT_EQ(out->status(), c.status) << c.req.path;
    if (!c.text.empty()) {
      EXPECT_EQ(out->text(), c.text);
    }
  }
  auto get = request("take_open_files");
  get.method = "GET";
  EXPECT_EQ(send(get)->status(), 400);
}

TEST_F(Bridge, RawBodiesTravelUntouchedBesideTheirArguments) {
  auto r = request("plugin:fs|write_file");
  // Header names are written in another case than in request(), so their lookup must ignore case.
  // The arguments are percent-encoded JSON and decode to {"path":"/tmp/a b.json"}.
  r.headers = {{"X-Velmor-Invoke-Key", kKey},
               {"Content-Type", "application/octet-stream"},
               {"X-Velmor-Args", "%7B%22path%22%3A%22%2Ftmp%2Fa%20b.json%22%7D"}};
  // A zero byte, bytes that are not UTF-8 and a lone brace: treating the body as text or JSON
  // would damage or reject it.
  r.body = {0x00, 0xFF, '{', 0x80, '\n'};
  auto out = send(r);
  EXPECT_EQ(out->status(), 200);
  EXPECT_EQ(out->json(), (shell::Json{{"path", "/tmp/a b.json"}}));
  EXPECT_EQ(written_, (shell::Bytes{0x00, 0xFF, '{', 0x80, '\n'}));
}

TEST(Answer, WireForm) {
  // Status and content type follow from which alternative the answer holds; nothing sets them
  // separately.
  const shell::Answer value{shell::Answer::Value{shell::Json{{"a", 1}}}};
  const shell::Answer raw{shell::Answer::Raw{{1, 2}}};
  EXPECT_EQ(value.content_type(), "application/json");
  EXPECT_EQ(raw.content_type(), "application/octet-stream");
  const shell::Answer refused{shell::Answer::Error{"no", shell::ErrorKind::Refused}};
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(refused.content_type(), "text/plain; charset=utf-8");
}

}  // namespace
