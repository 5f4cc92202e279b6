#include "library/id_generator.hpp"

#include "text/uuid.hpp"

namespace talvo {
namespace {

class RandomIdGenerator final : public IdGenerator {
 public:
  // Without randomness there is no id: the empty text fails the store's id check.
  std::string new_document_id() override {
    auto id = text::random_uuid_v4();
    return id ? std::move(*id) : std::string();
  }
};

}  // namespace

std::unique_ptr<IdGenerator> new_random_id_generator() { return std::make_unique<RandomIdGenerator>(); }

}  // namespace talvo
