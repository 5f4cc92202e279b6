// What flushing an export costs: the DOCX export of the corpus texts through the real file
// system, which flushes the copy and its folder before answering, beside the same export
// with every flush skipped, as exports were once written. Rounds are interleaved, so both
// meet the same machine load; the table holds medians. The PDF route writes its bytes the
// same way: it pays the same flush against its page layout, which takes seconds.
//
//   talvo_bench_export_file [folder] [rounds]   (default: the system's temporary folder, 21)
// The corpus is found in TALVO_CORPUS_DIR, else in ../shared/corpus beside the repository.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document_export/docx_export.hpp"
#include "os/no_flush_file_system.hpp"
#include "timing.hpp"

namespace talvo {
namespace {

void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

std::string corpus_text(const std::string& file) {
  const char* dir = std::getenv("TALVO_CORPUS_DIR");
  std::ifstream in((dir ? std::string(dir) : std::string(TALVO_CORPUS_DIR)) + "/" + file, std::ios::binary);
  if (!in) die("cannot read the corpus file " + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) {
  using namespace talvo;
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  std::string pattern = (base / "talvo-bench-export-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) die("cannot create a folder in " + base.string());
  const std::string folder = std::filesystem::canonical(pattern).string();

  const ExportStyle style{FontKind::Serif, 13.5f, 1.7f, "#38333b"};
  test_support::NoFlushFileSystem unflushed;
  std::printf("| text | DOCX, flushed | DOCX, no flush | flush cost |\n|---|---|---|---|\n");
  for (const auto& [label, file] : {std::pair{"manual", "medium-node18-fs.md"}, std::pair{"novel", "large-emma.md"}}) {
    const std::string markdown = corpus_text(file);
    const std::string path = folder + "/copie.docx";
    const auto medians = bench::interleaved_medians(
        rounds, {[&] {
                   if (auto done = build_docx(path, markdown, style, os::posix_file_system()); !done)
                     die(done.error().message);
                 },
                 [&] {
                   if (auto done = build_docx(path, markdown, style, unflushed); !done) die(done.error().message);
                 }});
    const double with = medians[0], without = medians[1];
    std::printf("| %s (%zu KB) | %.1f ms | %.1f ms | %+.1f ms (%+.1f %%) |\n", label, markdown.size() / 1024, with,
                without, with - without, 100 * (with - without) / without);
  }
  std::filesystem::remove_all(folder);
  std::printf("\nfolder: %s; medians of %d interleaved rounds\n", base.c_str(), rounds);
  return 0;
}
