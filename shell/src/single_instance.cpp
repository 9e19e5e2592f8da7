/*
 * Makes a second launch pass its working directory and arguments to the instance already running,
 * then end. The service's setup tries to create the mutex. If that fails, it encodes the hand-over
 * and sends it to the running instance's message window. If it succeeds, it opens such a window
 * itself, and the window's receiver decodes later messages and calls the callback. Two wire
 * formats exist, and the platform layer's answer selects which one both ends use.
 */
#include "velmor/shell/single_instance.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "velmor/base/text.hpp"

namespace velmor::shell {

// Both launches must derive the same names from the identifier, or the second cannot find the
// first. An identifier of "app" gives "app-sim", "app-sic" and "app-siw".
InstanceNames instance_names(std::string_view identifier) {
  const std::string id(identifier);
  return {id + "-sim", id + "-sic", id + "-siw"};
}

// Joins everything with bars and closes with one NUL: a directory of "C:\w" with the arguments
// "app" and "a.txt" becomes "C:\w|app|a.txt" and a zero byte. Text that is not valid UTF-8 is
// repaired first.
Bytes encode_hand_over(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text = to_valid_utf8(cwd);
  for (const auto& a : args) {
    text += '|';
    text += to_valid_utf8(a);
  }
  Bytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::optional<HandOver> decode_hand_over(std::uint64_t tag, std::span<const std::uint8_t> data) {
  if (tag != kHandOverTag) return std::nullopt;
  // Bytes after the first NUL are ignored. Without a NUL, find returns the end and the whole
  // message is taken as text.
  const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
  const std::string text =
      to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(nul - data.begin())));
  HandOver out;
  const auto first = text.find('|');
  out.cwd = text.substr(0, first);
  // No bar means no arguments, while a trailing bar means one empty argument: "a" gives an empty
  // list and "a|" gives a list with one empty string, which mirrors the encoder.
  if (first == std::string::npos) return out;
  size_t start = first + 1;
  for (;;) {
    const auto bar = text.find('|', start);
    out.args.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Ends each piece with its own NUL and copies the bytes unconverted, so a bar inside an argument
// stays part of that argument.
Bytes encode_separated_hand_over(std::string_view cwd, const std::vector<std::string>& args) {
  Bytes out(cwd.begin(), cwd.end());
  out.push_back(0);
  for (const auto& a : args) {
    out.insert(out.end(), a.begin(), a.end());
    out.push_back(0);
  }
  return out;
}

std::optional<HandOver> decode_separated_hand_over(std::uint64_t tag, std::span<const std::uint8_t> data) {
  if (tag != kHandOverTag) return std::nullopt;
  std::vector<std::string> pieces;
  for (auto start = data.begin(); start != data.end();) {
    const auto nul = std::find(start, data.end(), std::uint8_t{0});
    pieces.emplace_back(start, nul);
    // Steps past the NUL, so the one that closes the message adds no empty piece: "a", NUL, "b",
    // NUL yields just "a" and "b". A last piece without its NUL is still kept, and stepping past
    // the end is avoided.
    start = nul == data.end() ? nul : nul + 1;
  }
  HandOver out;
  // An empty message still counts as a hand-over, with an empty directory and no arguments. This
  // check also protects the front() and begin() + 1 below.
  if (pieces.empty()) return out;
  out.cwd = std::move(pieces.front());
  out.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return out;
}

namespace {

class SingleInstanceService final : public Service {
 public:
  SingleInstanceService(SecondInstanceCallback cb, std::unique_ptr<InstancePlatform> platform)
      : callback_(std::move(cb)), platform_(std::move(platform)) {}
  std::string name() const override { return "single-instance"; }

  SetupOutcome setup(Application& app) override {
    if (!platform_) return SetupOutcome::failed("the single-instance service has no platform layer");
    const InstanceNames names = instance_names(app.identifier());
    // False means another launch already holds the name, so this one becomes the sender and does
    // not open a window of its own.
    if (!platform_->create_mutex(names)) {
      const Bytes data = separated() ? encode_separated_hand_over(platform_->current_directory(), platform_->arguments())
                                     : encode_hand_over(platform_->current_directory(), platform_->arguments());
      switch (platform_->send_to_running(names, kHandOverTag, data, kHandOverTimeout)) {
        case InstancePlatform::Sent::Delivered:
          return SetupOutcome::end_process(kHandedOverExitCode);
        case InstancePlatform::Sent::NotAnswered:
          // It may still open them: a second window on the same files would be worse.
          std::fputs("velmor: the running instance did not answer in time; the files given may not open\n", stderr);
          return SetupOutcome::end_process(kHandedOverExitCode);
        case InstancePlatform::Sent::TurnedAway:
          std::fputs("velmor: the running instance turned the hand-over away; this launch opens its files itself\n",
                     stderr);
          return SetupOutcome::proceed();
        case InstancePlatform::Sent::NoWindow:
          break;
      }
      // The running instance has no message window (yet, or any more): this
      // launch runs on its own, without hand-overs either way.
      return SetupOutcome::proceed();
    }
    // Once created, the window keeps the application and the callback until
    // it is destroyed.
    const bool listening = platform_->create_window(
        names, [this, &app](std::uint64_t tag, std::span<const std::uint8_t> data) {
          auto hand_over = separated() ? decode_separated_hand_over(tag, data) : decode_hand_over(tag, data);
          if (hand_over) {
            callback_(app, std::move(hand_over->args), std::move(hand_over->cwd));
          }
          return kHandOverAnswer;
        });
    // A missing window does not stop the start. The mutex stays held, so later launches still take
    // the sending path, but they have no window here to reach.
    if (!listening) std::fputs("velmor: no second launch can hand its files over to this one\n", stderr);
    return SetupOutcome::proceed();
  }

  void on_exit(Application&) override { release(); }

 private:
  // Sender and receiver both ask this, so that encoding and decoding agree. It needs platform_,
  // which setup checks before the first call.
  bool separated() const { return platform_->hand_over_format() == HandOverFormat::Separated; }

  void release() {
    if (released_) return;
    released_ = true;
    platform_->release();
  }

  SecondInstanceCallback callback_;
  std::unique_ptr<InstancePlatform> platform_;
  bool released_ = false;
};

}  // namespace

std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback cb,
                                                      std::unique_ptr<InstancePlatform> platform) {
  return std::make_unique<SingleInstanceService>(std::move(cb), std::move(platform));
}

}  // namespace velmor::shell
