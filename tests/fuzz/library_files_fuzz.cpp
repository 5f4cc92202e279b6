// The library's own files as the store reads them back from disk: any bytes give a record
// or an error text, and a record written out and read again is the same record.
#include "fuzz_check.hpp"
#include "library/records_json.hpp"

using namespace talvo;

namespace {

// A record read from any bytes is written out and read again, unchanged.
template <class Parse, class Write>
void check_round_trip(std::string_view bytes, Parse parse, Write write, std::string_view what) {
  const auto record = parse(bytes);
  if (!record) return fuzz::check_error_text(record.error(), what);
  const std::string text = write(*record);
  const auto again = parse(text);
  fuzz::check(again.ok(), what, text + (again ? "" : "\n" + again.error()));
  fuzz::check(*again == *record, what, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  check_round_trip(bytes, parse_library_index, library_index_file_text, "the index reads back what it wrote");
  check_round_trip(bytes, parse_migration_journal, migration_journal_file_text, "the journal reads back what it wrote");
  return 0;
}
