#pragma once
// A reply sink that records what the bridge did with one request.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "velmor/shell/invoke.hpp"

namespace velmor::test {

struct Outcome {
  std::atomic<int> answers = 0;
  bool dropped = false;
  std::optional<shell::Answer> answer;

  int status() const { return answer ? answer->status() : 0; }
  std::string text() const {
    if (!answer) return {};
    const auto bytes = answer->payload();
    return std::string(bytes.begin(), bytes.end());
  }
  shell::Json json() const { return shell::Json::parse(text()); }
};

class RecordingSink final : public shell::ReplySink {
 public:
  explicit RecordingSink(std::shared_ptr<Outcome> out) : out_(std::move(out)) {}
  void send(shell::Answer a) override {
    ++out_->answers;
    out_->answer = std::move(a);
  }
  void drop() override { out_->dropped = true; }

 private:
  std::shared_ptr<Outcome> out_;
};

/// A responder whose answer lands in `out`.
inline shell::Responder recording_responder(const std::string& command, std::shared_ptr<Outcome> out) {
  return shell::Responder(command, std::make_unique<RecordingSink>(std::move(out)));
}

/// Sends one command call through the bridge as the page of the window "main"
/// does, with the launch's key "k": raw bytes beside the arguments' JSON text,
/// or (`raw` false) the arguments alone as the JSON body.
inline std::shared_ptr<Outcome> invoke(shell::CommandBridge& bridge, const std::string& command,
                                       const std::string& args, shell::Bytes body = {}, bool raw = true) {
  shell::PageRequest r;
  r.method = "POST";
  r.path = std::string(shell::kInvokePathPrefix) + command;
  r.headers = {{std::string(shell::kInvokeKeyHeader), "k"}};
  if (raw) {
    r.headers.emplace_back(std::string(shell::kArgsHeader), args);
    r.body = std::move(body);
  } else {
    r.body.assign(args.begin(), args.end());
  }
  r.origin = std::string(shell::kAppOrigin);
  r.window_label = "main";
  auto out = std::make_shared<Outcome>();
  bridge.handle(std::move(r), std::make_unique<RecordingSink>(out));
  return out;
}

}  // namespace velmor::test
