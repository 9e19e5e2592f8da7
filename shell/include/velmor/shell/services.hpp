#pragma once
// The registry of the shell's services: set up one after another in
// registration order when the application is built, told of the exit in the
// same order. A service may end the process during its set-up (a second
// launch handing over to the first), and then no later service is set up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::shell {

class Application;

/// What a service's set-up decided.
struct SetupOutcome {
  enum class Kind { Continue, EndProcess, Failed } kind = Kind::Continue;
  int exit_code = 0;      ///< for EndProcess
  std::string error;      ///< for Failed

  static SetupOutcome proceed() { return {}; }
  static SetupOutcome end_process(int code) { return {Kind::EndProcess, code, {}}; }
  static SetupOutcome failed(std::string e) { return {Kind::Failed, 0, std::move(e)}; }
};

/// One service of the shell.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string name() const = 0;
  /// Called once when the application is built.
  virtual SetupOutcome setup(Application& app) = 0;
  /// Called once when the event loop has ended, for services that were set up.
  virtual void on_exit(Application&) {}
};

class ServiceRegistry {
 public:
  void add(std::unique_ptr<Service> service);

  /// Sets the services up in order; stops at the first that does not
  /// continue and returns its outcome.
  SetupOutcome setup_all(Application& app);
  /// Tells every service that was set up that the application exits.
  void exit_all(Application& app);

  std::vector<std::string> names() const;
  /// The service of this type, if registered.
  template <typename T>
  T* find() const {
    for (const auto& s : services_) {
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  size_t set_up_ = 0;
};

}  // namespace velmor::shell
