#include "velmor/shell/services.hpp"

namespace velmor::shell {

void ServiceRegistry::add(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }

SetupOutcome ServiceRegistry::setup_all(Application& app) {
  for (; set_up_ < services_.size(); ++set_up_) {
    SetupOutcome outcome = services_[set_up_]->setup(app);
    if (outcome.kind != SetupOutcome::Kind::Continue) {
      // The service that ended the start-up counts as set up, so that it is
      // told of the exit and can release what it acquired.
      ++set_up_;
      return outcome;
    }
  }
  return SetupOutcome::proceed();
}

void ServiceRegistry::exit_all(Application& app) {
  for (size_t i = 0; i < set_up_; ++i) services_[i]->on_exit(app);
  set_up_ = 0;
}

std::vector<std::string> ServiceRegistry::names() const {
  std::vector<std::string> out;
  for (const auto& s : services_) out.push_back(s->name());
  return out;
}

}  // namespace velmor::shell
