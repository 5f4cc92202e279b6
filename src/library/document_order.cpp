/*
 * Finds records by id and puts them in the library's display order. Sorting works on pointers:
 * `in_library_order` orders addresses without touching the records, and `sort_in_library_order`
 * uses that order to rearrange the vector itself.
 */
#include "library/document_order.hpp"

#include <algorithm>
#include <utility>

namespace talvo {

const LibraryDocument* find_library_document(const LibraryIndex& index, std::string_view id) {
  const auto it = std::find_if(index.documents.begin(), index.documents.end(),
                               [&](const LibraryDocument& d) { return d.id == id; });
  return it == index.documents.end() ? nullptr : &*it;
}

LibraryDocument* find_library_document(LibraryIndex& index, std::string_view id) {
  // Casting const away is sound because the index passed in is itself non-const; the search is
  // thus written once.
  return const_cast<LibraryDocument*>(find_library_document(std::as_const(index), id));
}

std::vector<const LibraryDocument*> in_library_order(const std::vector<LibraryDocument>& documents) {
  std::vector<const LibraryDocument*> order;
  order.reserve(documents.size());
  for (const LibraryDocument& d : documents) order.push_back(&d);
  const auto before = [](const LibraryDocument* a, const LibraryDocument* b) {
    // A positive comparison means `a` has the later date and goes first. Equal dates fall through
    // to the id, so records with distinct ids have one definite order.
    if (const int by_date = a->updated_at.compare(b->updated_at); by_date != 0) return by_date > 0;
    return a->id < b->id;
  };
  // The store keeps its index in this order: most calls have nothing to sort.
  if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
  // The pointers aim into `documents` and dangle once that vector reallocates or is destroyed.
  return order;
}

void sort_in_library_order(std::vector<LibraryDocument>& documents) {
  // Addresses are sorted and each record is then moved once, instead of at every merge step.
  const std::vector<const LibraryDocument*> order = in_library_order(documents);
  const LibraryDocument* const first = documents.data();
  bool unchanged = true;
  // The order is unchanged when slot i still points at element i. An empty vector also counts as
  // unchanged and returns below.
  for (std::size_t i = 0; i < order.size() && unchanged; ++i) unchanged = order[i] == first + i;
  if (unchanged) return;
  std::vector<LibraryDocument> sorted;
  sorted.reserve(documents.size());
  // The distance from `first` recovers the element's index: an order of elements 2, 0, 1 moves
  // those three in turn. Each address occurs once, so no record is moved from twice.
  for (const LibraryDocument* d : order) sorted.push_back(std::move(documents[static_cast<std::size_t>(d - first)]));
  documents = std::move(sorted);
}

}  // namespace talvo
