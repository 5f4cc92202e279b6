// Library store at 100, 1,000 and 10,000 documents: median time of list, open, save and
// create, in a real temporary folder with real flushes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "library/records_json.hpp"
#include "library/repository.hpp"
#include "text/uuid.hpp"

namespace {

using namespace talvo;
using Clock = std::chrono::steady_clock;

// With an odd number of runs the median is a measured time: index 7 of the 15 sorted ones.
constexpr int kRuns = 15;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A library of `count` documents written straight to disk, as years of use would leave it.
std::vector<std::string> populate(const std::string& data_folder, int count) {
  const std::string documents = data_folder + "/library/documents";
  std::filesystem::create_directories(documents);
  LibraryIndex index;
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    const std::string id = *text::random_uuid_v4();
    // The value grows by 60000 per document, so creation and update dates follow the order of the
    // loop.
    const std::string date = format_timestamp(1700000000000 + static_cast<std::int64_t>(i) * 60000);
    index.documents.push_back(LibraryDocument{.id = id,
                                              .title = "Chapitre " + std::to_string(i) + ".md",
                                              .file_name = id + ".md",
                                              .created_at = date,
                                              .updated_at = date});
    write_file(documents + "/" + id + ".md", "# Chapitre " + std::to_string(i) + "\n\n" + std::string(2000, 'x'));
    ids.push_back(id);
  }
  // The index file bypasses the repository here, so the ordering has to be applied by hand before
  // it is written.
  sort_in_library_order(index.documents);
  write_file(data_folder + "/library/index.json", library_index_file_text(index));
  return ids;
}

// `settle` runs after each timed run, untimed: what the operation left for later.
template <class F, class G = void (*)()>
double median_ms(F&& run, G&& settle = [] {}) {
  // Passes the run's number to run, which lets a caller pick another document each time. The first
  // run counts like the others: there is no warm-up.
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    run(i);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // The time is already recorded, so work finished here is not charged to this run and cannot
    // spill over into the next.
    settle();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Ends the whole benchmark at the first failure, so the table never mixes in times of operations
// that did not succeed.
void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
}

}  // namespace

int main() {
  const std::vector<int> sizes = {100, 1000, 10000};
  const char* operations[] = {"list", "open", "save", "create"};
  std::map<int, std::map<std::string, double>> results;

  for (const int count : sizes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-bench-XXXXXX").string();
    // The X's of pattern are replaced in place, so it must be a writable string and is copied only
    // afterwards.
    require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    const std::string data = pattern;
    // The files must be on disk before the store is built over them.
    const std::vector<std::string> ids = populate(data, count);
    auto store = new_library_repository(data, new_random_id_generator(), new_system_clock(), os::posix_file_system());
    // About as long as the populated bodies but with another letter, so a save changes what the
    // document held.
    const std::string content = "# Chapitre\n\n" + std::string(2000, 'y');

    // List, open and save leave the number of documents alone; create adds 15, so it comes last
    // and the others are measured at exactly count.
    results[count]["list"] = median_ms([&](int) { require(store->list().ok(), "list"); });
    // Until the open answers; its index write goes on in the background.
    results[count]["open"] = median_ms([&](int i) { require(store->open(ids[i * 7 % ids.size()]).ok(), "open"); },
                                       [&] { store->finish_background_write(); });
    // Strides of 13 here and 7 for the opens spread the runs over the library. Even at 100
    // documents no run repeats one: saves take 0, 13, 26, up to 91, then 4, 17 and so on.
    results[count]["save"] =
        median_ms([&](int i) { require(store->save(ids[i * 13 % ids.size()], content).ok(), "save"); });
    results[count]["create"] =
        median_ms([&](int) { require(store->create("Nouveau.md", content, std::nullopt).ok(), "create"); });
    std::filesystem::remove_all(data);
  }

  std::printf("%-8s %10s %10s %10s %14s\n", "op (ms)", "100", "1,000", "10,000", "10,000/1,000");
  // The last column shows growth for ten times the documents: 3 ms at 1,000 and 30 ms at 10,000
  // would print 10.0x, which is linear.
  for (const char* op : operations) {
    std::printf("%-8s %10.2f %10.2f %10.2f %13.1fx\n", op, results[100][op], results[1000][op], results[10000][op],
                results[10000][op] / results[1000][op]);
  }
  std::printf("median of %d runs; targets at 10,000: list < 40 ms, save < 60 ms, growth < 12x\n", kRuns);
  return 0;
}
