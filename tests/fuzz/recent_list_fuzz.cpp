// The recent list as loaded from any bytes in its file, in a private folder holding a few
// files, a folder, links and a FIFO ("@" in an input names the folder): what is kept is at
// most ten distinct regular files in file order, it survives being written and read again,
// and its JSON reaches the page whole.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "file_commands/document_path.hpp"
#include "file_commands/recent_documents.hpp"
#include "fuzz_check.hpp"
#include "fuzz_folder.hpp"

using namespace talvo;

namespace {

const fuzz::PrivateFolder& folder() {
  static const fuzz::PrivateFolder instance;
  return instance;
}

std::string joined(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& entry : entries) text += entry + "\n";
  return text;
}

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fuzz::PrivateFolder& here = folder();
  for (const char* name : {"a.md", "b.md", "c d.md", "\xC3\xA9t\xC3\xA9.md", "\xFF.md", "sub/e.md"}) {
    std::filesystem::create_directories(std::filesystem::path(here / name).parent_path());
    std::ofstream(here / name) << name;
  }
  std::filesystem::create_symlink(here / "a.md", here / "link.md");
  std::filesystem::create_symlink(here / "missing.md", here / "dangling.md");
  if (mkfifo((here / "pipe.md").c_str(), 0600) != 0) std::abort();
  // Relative lines name files of the folder, not of wherever the fuzzer runs.
  if (chdir(here.path().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::PrivateFolder& here = folder();
  const std::string file = here / "list/recent-documents.txt";
  const std::string text = here.expand(fuzz::bytes_of(data, size));
  std::filesystem::create_directories(here / "list");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

  auto recent = load_recent_documents(file, os::posix_file_system());
  const std::vector<std::string> kept = recent->entries();
  fuzz::check(kept.size() <= RecentDocuments::kLimit, "at most ten entries", joined(kept));
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    if (end < rest.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  std::size_t line = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    fuzz::check(is_regular_file(kept[i]), "only regular files are kept", kept[i]);
    for (std::size_t j = 0; j < i; ++j) fuzz::check(!paths_equal(kept[i], kept[j]), "no entry twice", joined(kept));
    while (line < lines.size() && lines[line] != kept[i]) ++line;
    fuzz::check(line < lines.size(), "entries are lines of the file, in its order", joined(kept));
    ++line;
  }

  fuzz::check_json_text(to_json(recent->list()), "the listed documents are one JSON text");
  const std::vector<std::string> listed = recent->entries();
  fuzz::check(listed == kept, "listing keeps every regular file", joined(kept) + "--\n" + joined(listed));
  fuzz::check(load_recent_documents(file, os::posix_file_system())->entries() == listed,
              "the rewritten list reads back the same", joined(listed));

  recent->remember(here / "b.md");
  const std::vector<std::string> remembered = load_recent_documents(file, os::posix_file_system())->entries();
  fuzz::check(!remembered.empty() && remembered.front() == here / "b.md", "a remembered file comes first",
              joined(remembered));
  fuzz::check(remembered == recent->entries(), "the list on disk is the list in memory",
              joined(remembered) + "--\n" + joined(recent->entries()));
  return 0;
}
