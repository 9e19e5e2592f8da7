#pragma once
// The second-launch hand-over: the names, the message and its data, shared
// by every platform, and the single-instance service over a small platform
// layer (a named mutex and a message window on Windows; a file lock and a
// Unix-domain socket on Linux).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/shell/app.hpp"
#include "velmor/shell/builtin_services.hpp"

namespace velmor::shell {

/// `dwData` of the hand-over message.
inline constexpr std::uint64_t kHandOverTag = 1542;
/// How long a second launch waits for the running instance's answer.
inline constexpr std::chrono::milliseconds kHandOverTimeout{10000};
/// The running instance's answer to every hand-over message (TRUE).
inline constexpr std::int64_t kHandOverAnswer = 1;
/// How long the running instance waits for the rest of a hand-over that has
/// begun; a sender sends its message at once, so one this late is given up.
inline constexpr std::chrono::milliseconds kPendingHandOverLimit{5000};
/// The exit code of a launch that handed over.
inline constexpr int kHandedOverExitCode = 0;

/// The names of the objects the instances share, formed from the
/// application identifier.
struct InstanceNames {
  std::string mutex;         ///< identifier + "-sim"
  std::string window_class;  ///< identifier + "-sic"
  std::string window_title;  ///< identifier + "-siw"
};
InstanceNames instance_names(std::string_view identifier);

/// What a second launch hands over.
struct HandOver {
  std::string cwd;
  std::vector<std::string> args;  ///< the program path first

  bool operator==(const HandOver&) const = default;
};

/// The message's data: "cwd|arg0|arg1…" as UTF-8 (ill-formed text becomes
/// U+FFFD) and one NUL byte, which the length counts. Nothing is escaped.
Bytes encode_hand_over(std::string_view cwd, const std::vector<std::string>& args);

/// Reads a received message: nothing when `tag` is not kHandOverTag. The
/// data is read up to its first NUL, never past its length, decoded as UTF-8
/// with U+FFFD for ill-formed sequences, and split at every "|": the first
/// piece is the working directory, the others the arguments (empty pieces
/// stay). A text without "|" is all working directory.
std::optional<HandOver> decode_hand_over(std::uint64_t tag, std::span<const std::uint8_t> data);

/// How a platform lays out the hand-over's data.
enum class HandOverFormat {
  /// The Windows message's: `encode_hand_over`.
  Joined,
  /// Where a path is bytes and may hold "|" (Linux): `encode_separated_hand_over`.
  Separated,
};

/// The directory and every argument exactly as given, each followed by one
/// NUL byte (no argument can hold a NUL), so that any byte, "|" included,
/// arrives as it left.
Bytes encode_separated_hand_over(std::string_view cwd, const std::vector<std::string>& args);

/// Reads `encode_separated_hand_over`'s data: nothing when `tag` is not
/// kHandOverTag. A last piece without its NUL counts all the same; no data at
/// all is an empty directory and no arguments.
std::optional<HandOver> decode_separated_hand_over(std::uint64_t tag, std::span<const std::uint8_t> data);

/// The platform's part of the exchange.
class InstancePlatform {
 public:
  virtual ~InstancePlatform() = default;

  /// Creates the mutex by its name with initial ownership: true when this
  /// launch created it, false when it already existed.
  virtual bool create_mutex(const InstanceNames& names) = 0;

  enum class Sent {
    Delivered,    ///< the running instance answered
    NoWindow,     ///< no running instance listens
    NotAnswered,  ///< it did not answer within the time-out: it may still handle the message
    TurnedAway,   ///< it let go of the message unread and unanswered
  };
  /// Looks for the running instance's message window; when there is one,
  /// lets its process take the foreground and sends it the message, waiting
  /// at most `timeout` for the answer, whatever it is.
  virtual Sent send_to_running(const InstanceNames& names, std::uint64_t tag, const Bytes& data,
                               std::chrono::milliseconds timeout) = 0;

  /// Receives one message on the main thread and answers it.
  using Receiver = std::function<std::int64_t(std::uint64_t tag, std::span<const std::uint8_t> data)>;
  /// Creates the message window; `receive` runs on the main thread for each
  /// message, one at a time. False when the window cannot be created.
  virtual bool create_window(const InstanceNames& names, Receiver receive) = 0;

  /// Destroys the message window and releases and closes the mutex. Called
  /// once, at exit or before a restart starts the new process.
  virtual void release() = 0;

  /// This launch's working directory (empty when it cannot be read) and its
  /// arguments, the program path first.
  virtual std::string current_directory() const = 0;
  virtual std::vector<std::string> arguments() const = 0;

  /// The layout of the data this platform's launches exchange.
  virtual HandOverFormat hand_over_format() const { return HandOverFormat::Joined; }
};

/// The system's layer (single_instance_linux.cpp, single_instance_windows.cpp).
std::unique_ptr<InstancePlatform> make_instance_platform();

/// The service over a given layer (tests give a fake one).
std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback on_second_instance,
                                                      std::unique_ptr<InstancePlatform> platform);

}  // namespace velmor::shell
