#pragma once
// The order the library shows its records in, and finding a record by its id.
#include <string_view>
#include <vector>

#include "library/records.hpp"

namespace talvo {

// The first record with exactly that id, in stored order; null when there is none.
const LibraryDocument* find_library_document(const LibraryIndex& index, std::string_view id);
LibraryDocument* find_library_document(LibraryIndex& index, std::string_view id);

// `updatedAt` descending, then `id` ascending, comparing UTF-8 bytes; stable.
void sort_in_library_order(std::vector<LibraryDocument>& documents);
// The records in that order, left where they are.
std::vector<const LibraryDocument*> in_library_order(const std::vector<LibraryDocument>& documents);

}  // namespace talvo
