#pragma once
// Where the ids of new library documents come from.
#include <memory>
#include <string>

namespace talvo {

class IdGenerator {
 public:
  virtual ~IdGenerator() = default;
  // A new id as text. The store checks it before use.
  virtual std::string new_document_id() = 0;
};

// Random version-4 UUIDs in the lower-case hyphenated form.
std::unique_ptr<IdGenerator> new_random_id_generator();

}  // namespace talvo
