/*
 * Turns command-line and environment switches into replacement services on the builder. An unset
 * or empty variable leaves the builder's existing service in place, and the drawing and session
 * switches count only under --automation. The replacements keep their state in files, not in
 * memory: a dialog takes its answer from the head of a script file and appends what was asked to a
 * log beside it, so another process can steer and follow the run.
 */
#include "platform/test/test_hooks.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "json/writer.hpp"
#include "platform/test/automation.hpp"

namespace talvo::test_hooks {
namespace {

class ScriptedDialogs final : public FileDialogs {
 public:
  explicit ScriptedDialogs(std::string script) : script_(std::move(script)) {}

  std::optional<std::string> choose_file_to_open(const FileDialogRequest& request) override {
    return answer("open", request);
  }
  std::optional<std::string> choose_file_to_save(const FileDialogRequest& request, bool) override {
    return answer("save", request);
  }
  // The next line "replace" agrees; anything else, or no line, declines.
  bool confirm_replace(const ReplaceQuestion& question) override {
    // The question is logged before its answer is taken, so it appears in the log even when the
    // script has run dry.
    json::Writer w;
    w.begin_object().key("kind").string("confirm").key("title").string(question.title).key("message");
    w.string(question.message).end_object();
    // The temporary stream closes at the end of this statement, so the entry is handed to the
    // system before the answer is read.
    std::ofstream(script_ + ".log", std::ios::binary | std::ios::app) << w.text() << "\n";
    return take_line() == "replace";
  }

 private:
  // Takes the first line of the script: an absolute path answers it; anything else cancels.
  std::optional<std::string> answer(const char* kind, const FileDialogRequest& request) {
    log(kind, request);
    std::string line = take_line();
    // A blank line and a used-up script both arrive here as "". A relative path such as
    // "notes.txt" cancels too, and its line is spent all the same.
    if (line.empty() || line[0] != '/') return std::nullopt;
    return line;
  }

  // Removes and returns the first line of the script ("" when none is left).
  std::string take_line() {
    std::ifstream in(script_, std::ios::binary);
    std::stringstream rest;
    std::string line;
    const bool had_line = static_cast<bool>(std::getline(in, line));
    // The rest is read before the file is reopened, because trunc empties it. A script of
    // "/a\n/b\n" returns "/a" and keeps "/b\n".
    rest << in.rdbuf();
    in.close();
    // An absent or empty script is not rewritten, so asking does not create the file.
    if (had_line) {
      std::ofstream out(script_, std::ios::binary | std::ios::trunc);
      out << rest.str();
    }
    // Lets a script with CRLF line ends still match "replace" exactly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  void log(const char* kind, const FileDialogRequest& request) {
    json::Writer w;
    w.begin_object().key("kind").string(kind).key("title").string(request.title).key("filters").begin_array();
    for (const FileFilter& f : request.filters) {
      w.begin_object().key("name").string(f.name).key("extensions").begin_array();
      for (const std::string& e : f.extensions) w.string(e);
      w.end_array().end_object();
    }
    w.end_array().key("suggestedName");
    // null in the log tells "no suggestion" apart from an empty suggested name.
    if (request.suggested_name)
      w.string(*request.suggested_name);
    else
      w.null();
    w.end_object();
    std::ofstream out(script_ + ".log", std::ios::binary | std::ios::app);
    out << w.text() << "\n";
  }

  std::string script_;
};

class RecordedUrls final : public UrlOpener {
 public:
  explicit RecordedUrls(std::string file) : file_(std::move(file)) {}
  Status<std::string> open(std::string_view url) override {
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << url << "\n";
    // A file that cannot be opened leaves the stream failed, which the caller receives as an
    // error.
    if (!out) return fail("cannot record " + std::string(url));
    return Unit{};
  }

 private:
  std::string file_;
};

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] ? value : nullptr;
}

bool automation_requested(int argc, char** argv) {
  // Starts at 1 to pass over the program name; the match is exact, so "--automation=1" does not
  // count.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  return false;
}

bool production_drawing_requested() {
  const char* drawing = variable("TALVO_TEST_DRAWING");
  return drawing && std::strcmp(drawing, "never") == 0;
}

std::unique_ptr<FileDialogs> scripted_dialogs_from_environment() {
  const char* file = variable("TALVO_TEST_DIALOGS");
  return file ? std::make_unique<ScriptedDialogs>(file) : nullptr;
}

std::unique_ptr<UrlOpener> recorded_urls_from_environment() {
  const char* file = variable("TALVO_TEST_URLS");
  return file ? std::make_unique<RecordedUrls>(file) : nullptr;
}

}  // namespace

void apply(gtk::Builder& builder, int argc, char** argv) {
  if (automation_requested(argc, argv)) {
    const char* session_file = variable("TALVO_TEST_SESSION_FILE");
    // The first argument is true unless TALVO_TEST_DRAWING is "never"; "" stands for no session
    // file.
    builder.window_hook(automation_hook(!production_drawing_requested(), session_file ? session_file : ""));
  }
  if (auto dialogs = scripted_dialogs_from_environment()) builder.file_dialogs(std::move(dialogs));
  // run_application has already set its own link opener, which this one replaces.
  if (auto urls = recorded_urls_from_environment()) builder.url_opener(std::move(urls));
}

}  // namespace talvo::test_hooks
