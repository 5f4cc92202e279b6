#pragma once
// Shared states, one value per type, registered at start-up and kept until exit.
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace talvo {

class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;

  // Registers `state` as the one state of type T, unless one is already registered;
  // returns whether it was registered.
  template <class T>
  bool register_state(std::unique_ptr<T> state) {
    auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)), nullptr);
    if (inserted) it->second = std::shared_ptr<void>(std::move(state));
    return inserted;
  }

  // The registered state of type T, or null.
  template <class T>
  T* get() const {
    const auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace talvo
