// Open and save of large documents through the file commands, beside the same bytes read,
// or written and flushed, by a plain program: the floors no editor can beat. "open" is the
// command body; "+ reply JSON" adds writing the answer the bridge sends.
//
//   talvo_bench_files [folder]   (default: the system's temporary folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_commands/file_commands.hpp"
#include "os/file_system.hpp"
#include "timing.hpp"

namespace talvo {
namespace {

using bench::interleaved_medians;

// Real prose repeated to `size` bytes, cut at a character boundary.
std::string document_of(std::size_t size) {
  // The environment variable takes precedence over the compiled-in path. The stream is not checked
  // here: one that failed to open puts nothing into text and leaves source empty.
  const char* corpus_dir = std::getenv("TALVO_CORPUS_DIR");
  std::ifstream in(corpus_dir ? std::string(corpus_dir) + "/large-emma.md" : std::string(TALVO_CORPUS_FILE), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = text.str();
  // The loop below ends only because source is never empty: appending an empty string would leave
  // out short of size for good.
  if (source.empty()) source = "Un paragraphe d’essai, avec des accents : été, à, œuvre.\n";
  std::string out;
  // The loop passes size by less than one copy of source, so this reservation spares it any
  // reallocation.
  out.reserve(size + source.size());
  while (out.size() < size) out += source;
  // The cut falls on an exact byte, perhaps inside a UTF-8 character, so trailing continuation
  // bytes (10xxxxxx) go first and then the lead byte they leave bare.
  out.resize(size);
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  // With é stored as C3 A9, a cut between the two bytes leaves C3, dropped here. A whole é at the
  // end goes too, so the result can be up to four bytes shorter than size.
  if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  return out;
}

void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// Overwrites the file in place and syncs it before closing, so the write floor includes the flush.
// The conditions short-circuit: the first step that fails ends the program.
void plain_write(const std::string& path, const std::string& bytes) {
  os::FileSystem& fs = os::posix_file_system();
  auto file = fs.status(path) ? fs.open_for_writing(path) : fs.create_new_file(path, 0644);
  if (!file || !(*file)->truncate() || !(*file)->append(bytes) || !(*file)->sync() || !(*file)->close())
    die("plain write failed");
}

void plain_read(const std::string& path, std::string& out) {
  auto content = os::posix_file_system().read_file(path);
  if (!content) die("plain read failed");
  out = std::move(content->bytes);
}

// One line of the final table, all times being medians in milliseconds. The last column divides by
// write_floor on each row, the open rows included.
struct Row {
  std::string size;
  std::string operation;
  double talvo;
  double read_floor;
  double write_floor;
};

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) {
  using namespace talvo;
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  std::string pattern = (base / "talvo-bench-files-XXXXXX").string();
  // mkdtemp replaces the six X's inside pattern itself, which holds the created folder's name from
  // here on.
  if (!::mkdtemp(pattern.data())) die("cannot create a folder in " + base.string());
  const std::string folder = std::filesystem::canonical(pattern).string();

  std::vector<Row> rows;
  // Both run counts are odd, so the median is a time that was measured: of 21 sorted runs, the one
  // at index 10.
  for (const auto& [label, size, runs] : {std::tuple{"1 MB", std::size_t{1} << 20, 21},
                                          std::tuple{"10 MB", std::size_t{10} << 20, 11}}) {
    const std::string a = document_of(size);
    std::string b = a;
    b[0] = b[0] == 'x' ? 'y' : 'x';  // same size, other bytes: every save really writes

    const std::string doc = folder + "/document.md";
    const std::string plain = folder + "/plain.md";
    plain_write(doc, a);
    AuthorizedPaths authorized;
    auto recent = load_recent_documents(folder + "/recent-documents.txt", os::posix_file_system());
    // The document must be in the recent list before the rounds begin, as the open step goes
    // through that list.
    recent->remember(doc);

    // The steps share these variables and depend on their order within a round: the open fills
    // opened and version, the JSON step reads the first and the save passes on the second.
    OpenedDocument opened;
    std::string read_back;
    FileVersion version;
    bool flip = false;
    plain_write(plain, a);
    const auto medians = interleaved_medians(
        runs, {
                  [&] {
                    auto result = open_recent_document(doc, authorized, *recent, os::posix_file_system());
                    if (!result) die(result.error().message);
                    opened = std::move(*result);
                    // Each save changes the file, so the next one needs the version taken by the
                    // open of its own round.
                    version = opened.version;
                  },
                  [&] { (void)to_json(opened); },
                  [&] {
                    // The file starts as a, so round one saves b, round two a, and so on. The
                    // plain write comes later in the round and reads the same flag, hence writes
                    // the same bytes.
                    flip = !flip;
                    auto saved = save_document({doc, flip ? b : a, version, false}, authorized, *recent,
                                               os::posix_file_system());
                    if (!saved) die(saved.error().message);
                  },
                  [&] { plain_read(plain, read_back); },
                  [&] { plain_write(plain, flip ? b : a); },
              });
    const double open_ms = medians[0], reply_ms = medians[1], save_ms = medians[2];
    const double read_ms = medians[3], write_ms = medians[4];

    rows.push_back({label, "open", open_ms, read_ms, write_ms});
    // This is the sum of two medians, not the median of whole round trips.
    rows.push_back({label, "open + reply JSON", open_ms + reply_ms, read_ms, write_ms});
    rows.push_back({label, "save", save_ms, read_ms, write_ms});
  }
  std::filesystem::remove_all(folder);

  std::printf("%-6s  %-18s  %9s  %9s  %15s  %14s\n", "size", "operation", "Talvo ms", "read ms", "write+fsync ms",
              "x write+fsync");
  for (const Row& r : rows)
    std::printf("%-6s  %-18s  %9.2f  %9.2f  %15.2f  %13.2fx\n", r.size.c_str(), r.operation.c_str(), r.talvo,
                r.read_floor, r.write_floor, r.talvo / r.write_floor);
  std::printf("floors: a plain program reading the same file, and writing the same bytes then fsync\n");
  std::printf("folder: %s; medians of 21 runs (1 MB) and 11 runs (10 MB)\n", base.c_str());
  return 0;
}
