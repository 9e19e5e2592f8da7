#pragma once
// A reply sink that records what the bridge did with one request.

#include <atomic>
#include <memory>
#include <optional>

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

}  // namespace velmor::test
