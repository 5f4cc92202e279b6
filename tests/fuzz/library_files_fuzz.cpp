// The library's own files as the store reads them back from disk: any bytes give a record
// or an error text, and a record written out and read again is the same record.
#include "fuzz_check.hpp"
#include "library/records_json.hpp"

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);

  if (auto index = parse_library_index(bytes)) {
    const std::string text = library_index_file_text(*index);
    const auto again = parse_library_index(text);
    fuzz::check(again.ok(), "a written index reads back", text + (again ? "" : "\n" + again.error()));
    fuzz::check(*again == *index, "a written index reads back unchanged", text);
  } else {
    fuzz::check_error_text(index.error(), "an index error is a JSON string");
  }

  if (auto journal = parse_migration_journal(bytes)) {
    const std::string text = migration_journal_file_text(*journal);
    const auto again = parse_migration_journal(text);
    fuzz::check(again.ok(), "a written journal reads back", text + (again ? "" : "\n" + again.error()));
    fuzz::check(*again == *journal, "a written journal reads back unchanged", text);
  } else {
    fuzz::check_error_text(journal.error(), "a journal error is a JSON string");
  }
  return 0;
}
