// The page's messages through the bridge, on real states in a private folder: the library
// store, the recent list (naming three files of the folder) and the authorised paths;
// dialogs cancel. Each input line is one message: "<command> <arguments JSON>",
// "platform:<call> <arguments JSON>", or a whole message text when it starts with "{".
// Every message gets one envelope, only listed links are opened, and the library still
// loads afterwards with no title past the limit.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bridge.hpp"
#include "dispatch.hpp"
#include "file_commands/authorized_paths.hpp"
#include "file_commands/recent_documents.hpp"
#include "fuzz_check.hpp"
#include "fuzz_folder.hpp"
#include "library/repository.hpp"
#include "state_registry.hpp"
#include "text/utf8.hpp"

using namespace talvo;

namespace {

// "00000000-0000-4000-8000-00000000000N", N counting from 1, so inputs can name them.
class CountingIds final : public IdGenerator {
 public:
  std::string new_document_id() override {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++count_);
    return text;
  }

 private:
  int count_ = 0;
};

class SteppingClock final : public Clock {
 public:
  std::string now_timestamp() override { return format_timestamp(millis_ += 1000); }

 private:
  std::int64_t millis_ = 1772701622000;
};

class CancellingDialogs final : public FileDialogs {
 public:
  std::optional<std::string> choose_file_to_open(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> choose_file_to_save(const FileDialogRequest&, bool) override { return std::nullopt; }
};

class FailingPdf final : public PdfEngine {
 public:
  Result<std::string, std::string> print_html(std::string_view, const PdfPageSetup&) override {
    return fail(std::string("no PDF engine in this test"));
  }
};

class Host final : public PlatformHost {
 public:
  std::string engine_version() const override { return "2.50.0"; }
  void set_window_title(const std::string&) override {}
  void destroy_window_soon() override {}
  void set_spell_checking_language(const std::string&) override {}
};

class CheckingOpener final : public UrlOpener {
 public:
  Status<std::string> open(std::string_view url) override {
    fuzz::check(fuzz::app_context().urls.allows(url), "only listed links are opened", url);
    return Unit{};
  }
};

// The message text of one input line.
std::string message_of(const std::string& line) {
  if (line.starts_with('{')) return line;
  const std::size_t space = line.find(' ');
  std::string name = line.substr(0, space);
  const std::string args = space == std::string::npos ? "null" : line.substr(space + 1);
  const bool platform = name.starts_with("platform:");
  if (platform) name.erase(0, 9);
  return std::string(R"({"kind":")") + (platform ? "platform" : "command") + R"(","name":)" + json::quoted(name) +
         R"(,"args":)" + args + "}";
}

void check_envelope(const std::string& text) {
  const auto parsed = json::parse(text, {.track_duplicate_keys = true, .max_depth = 100000});
  fuzz::check(parsed && parsed->is_object() && parsed->size() == 1 &&
                  (parsed->contains("ok") || parsed->contains("err")),
              "every message gets one envelope", text);
}

const fuzz::PrivateFolder& folder() {
  static const fuzz::PrivateFolder instance;
  return instance;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::unique_ptr<LibraryRepository> library() {
  return new_library_repository(folder() / "data", std::make_unique<CountingIds>(), std::make_unique<SteppingClock>(),
                                os::posix_file_system());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative paths in the inputs stay inside the folder too.
  if (chdir(folder().path().c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::PrivateFolder& here = folder();
  here.clear();
  std::filesystem::create_directories(here / "docs");
  std::filesystem::create_directories(here / "data");
  write_file(here / "docs/a.md", "# A\n\nPremier.\n");
  write_file(here / "docs/b.md", "");
  write_file(here / "docs/notes.txt", "notes\r\n");
  write_file(here / "data/recent-documents.txt", here.expand("@/docs/a.md\n@/docs/b.md\n@/docs/notes.txt\n"));

  // The states end before the library is loaded again: the store finishes its last write
  // when it ends, as the program's store does when the program exits.
  {
    StateRegistry states;
    states.register_state(library());
    states.register_state(load_recent_documents(here / "data/recent-documents.txt", os::posix_file_system()));
    states.register_state(std::make_unique<AuthorizedPaths>());
    CancellingDialogs dialogs;
    FailingPdf pdf;
    CheckingOpener opener;
    Platform platform{.dialogs = &dialogs, .urls = &opener, .pdf = &pdf, .disk = &os::posix_file_system()};
    Host host;
    Bridge bridge(fuzz::app_context(), states, platform, dispatch_command, host);

    std::string_view input = fuzz::bytes_of(data, size);
    while (!input.empty()) {
      const std::size_t end = input.find('\n');
      const std::string line = here.expand(input.substr(0, end));
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
      check_envelope(bridge.answer("talvo://localhost/", message_of(line)));
    }
  }

  const auto reloaded = library()->list();
  fuzz::check(reloaded.ok(), "the library loads after any calls",
              reloaded ? "" : format_library_error(reloaded.error()));
  for (const LibraryDocument& document : *reloaded)
    fuzz::check(text::shortened(document.title, kMaxTitleCharacters) == document.title,
                "no stored title is longer than the limit", document.title);
  return 0;
}
