// The commands that change the disk, called through the dispatcher with the JSON the page
// sends, with every disk change in turn failed as on a full disk (with and without a power
// cut once the run is over) or crashed (a power cut), and with the power cut just after the
// answer.
// The next run of the program then finds each thing the command touched as it was or as
// the command left it, never in between, and nothing of the command's own beside; the page
// got one answer, and a refusal in the form it reads. A success the page was told of
// survives the power cut wherever the command promises it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "dispatch.hpp"
#include "document_export/export_fakes.hpp"
#include "file_commands/authorized_paths.hpp"
#include "file_commands/recent_documents.hpp"
#include "library/library_fixture.hpp"
#include "os/fault_file_system.hpp"
#include "os/no_flush_file_system.hpp"

namespace talvo::test_support {
namespace {

// The folders of one run: the user's documents and the program's data folder.
struct Home {
  TempFolder root;
  std::string docs() const { return root / "docs"; }
  std::string data() const { return root / "data"; }
  std::string doc(std::string_view name) const { return docs() + "/" + std::string(name); }
  std::string recent_file() const { return data() + "/recent-documents.txt"; }
};

// The states and services of one run of the program, on `disk`.
struct Run {
  StateRegistry states;
  FakeExportDialogs dialogs;
  FakePdfEngine engine;
  Platform platform;

  Run(const Home& home, os::FileSystem& disk) {
    platform = {.dialogs = &dialogs, .pdf = &engine, .disk = &disk};
    auto authorized = std::make_unique<AuthorizedPaths>();
    for (const std::string& name : names_in(home.docs())) authorized->authorize_path(home.doc(name));
    states.register_state(std::move(authorized));
    states.register_state(load_recent_documents(home.recent_file(), disk));
    states.register_state(new_library_repository(home.data(),
                                                 std::make_unique<ScriptedIds>(std::vector<std::string>{}, 3),
                                                 std::make_unique<SteppingClock>(), disk));
  }

  Reply call(const std::string& command, const json::Value& args) {
    auto reply = dispatch_command({command, &args}, states, platform);
    EXPECT_TRUE(reply) << command;
    return reply.value_or(Reply{});
  }
};

// One thing a command changes, as the next run reads it.
struct Aspect {
  const char* name;
  std::function<std::string(const Home&)> read;
  std::string before;
  std::optional<std::string> after;    // nothing: what the run without faults leaves
  bool promised;                       // a success the page heard of means `after` outlives a power cut
  std::vector<std::string> also = {};  // what the design lets a crash leave besides
};

enum class Refusal { Record, Text };  // a {code, message} object, or the library's text

struct CommandScenario {
  const char* name;
  const char* command;
  std::function<json::Value(const Home&)> args;
  std::vector<Aspect> aspects;
  Refusal refusal;
  std::function<void(Run&, const Home&)> before_call = [](Run&, const Home&) {};
};

const std::string kOld(20000, 'a');  // longer than every new content, so a write in place would show

std::function<std::string(const Home&)> document(std::string name) {
  return [name](const Home& home) {
    const std::string path = home.doc(name);
    if (!std::filesystem::exists(path)) return std::string("(absent)");
    const std::string bytes = read_file(path);
    return bytes == kOld ? std::string("(old)") : bytes;
  };
}

// The list's entries, by their names in the documents folder.
std::string recent_list(const Home& home) {
  std::string listed;
  for (const std::string& entry : load_recent_documents(home.recent_file(), os::posix_file_system())->entries())
    listed += (entry.starts_with(home.docs() + "/") ? entry.substr(home.docs().size() + 1) : entry) + "\n";
  return listed;
}

// Every document of the library as "id title: content", once the next load has repaired it.
std::string library(const Home& home) {
  auto store = new_library_repository(home.data(), std::make_unique<ScriptedIds>(std::vector<std::string>{}, 50),
                                      std::make_unique<SteppingClock>(), os::posix_file_system());
  auto listed = store->list();
  if (!listed) return "unreadable: " + format_library_error(listed.error());
  std::vector<std::string> documents;
  for (const LibraryDocument& d : *listed) {
    auto read = store->read(d.id);
    documents.push_back(d.id + " " + d.title + ": " + (read ? read->content : format_library_error(read.error())));
  }
  std::sort(documents.begin(), documents.end());
  std::string text;
  for (const std::string& d : documents) text += d + "\n";
  return text;
}

// Two documents, a recent list naming one of them and a library of two, all on the disk.
void prepare(const Home& home, os::FileSystem& disk) {
  std::filesystem::create_directories(home.docs());
  write_file(home.doc("doc.md"), kOld);
  write_file(home.doc("autre.md"), "autre");
  {
    auto store =
        new_library_repository(home.data(), std::make_unique<ScriptedIds>(), std::make_unique<SteppingClock>(), disk);
    ASSERT_TRUE(store->create("A", "a", std::nullopt).ok());
    ASSERT_TRUE(store->create("B", "b", std::nullopt).ok());
  }
  write_file(home.recent_file(), home.doc("autre.md"));
}

// What the run left that is none of the documents, the list or the library's own files,
// once the next load of the library has repaired it.
std::vector<std::string> strays(const Home& home) {
  const std::set<std::string> known = {"doc.md",     "autre.md", "neuf.md",   "renommé.md", "copie.pdf",
                                       "copie.docx", "library",  "documents", "index.json", "recent-documents.txt"};
  std::vector<std::string> found;
  for (const std::string& folder : {home.docs(), home.data(), home.data() + "/library"})
    for (const std::string& name : names_in(folder))
      if (!known.contains(name)) found.push_back(name);
  for (const std::string& name : names_in(home.data() + "/library/documents"))
    if (!name.ends_with(".md") || name.starts_with(".")) found.push_back(name);
  return found;
}

json::Value request(json::Value fields) { return json::Value{{"request", std::move(fields)}}; }

std::vector<CommandScenario> command_scenarios() {
  const std::string two = id_n(1) + " A: a\n" + id_n(2) + " B: b\n";
  const auto in_library = [&](std::string after, std::vector<std::string> also = {}) {
    return Aspect{"library", library, two, std::move(after), true, std::move(also)};
  };
  const auto library_call = [](json::Value fields) { return [fields](const Home&) { return request(fields); }; };
  const auto recent_with = [](const char* name) {
    return Aspect{"recent list", recent_list, "autre.md\n", name + std::string("\nautre.md\n"), false};
  };
  const auto export_call = [](const char* format) {
    return [format](const Home&) {
      return request(
          {{"format", format},
           {"sourceName", "Notes.md"},
           {"content", "# Titre\n\ntexte"},
           {"style", {{"fontKind", "serif"}, {"fontSize", 13}, {"lineHeight", 1.6}, {"textColor", "#302c34"}}},
           {"locale", "fr"}});
    };
  };
  // The copy goes over an older one, which the user agrees to replace.
  const auto export_into = [](const char* name) {
    return [name](Run& run, const Home& home) {
      write_file(home.doc(name), kOld);
      run.dialogs.paths.push_back(home.doc(name));
      run.dialogs.replace_answers.push_back(true);
    };
  };
  // A copy answered as made outlives the power cut, as a saved document does.
  const auto exported = [](const char* name, std::optional<std::string> fresh) {
    return Aspect{name, document(name), "(old)", std::move(fresh), true};
  };
  return {
      {"save over a document",
       "save_document",
       [](const Home& home) {
         return request({{"path", home.doc("doc.md")}, {"content", "nouveau"}, {"allowOverwrite", true}});
       },
       {{"doc.md", document("doc.md"), "(old)", "nouveau", true}, recent_with("doc.md")},
       Refusal::Record},
      {"save a new document",
       "save_document",
       [](const Home& home) {
         return request({{"path", home.doc("neuf.md")}, {"content", "neuf"}, {"allowOverwrite", false}});
       },
       {{"neuf.md", document("neuf.md"), "(absent)", "neuf", true}, recent_with("neuf.md")},
       Refusal::Record,
       [](Run& run, const Home& home) { run.states.get<AuthorizedPaths>()->authorize_path(home.doc("neuf.md")); }},
      {"rename a document",
       "rename_document",
       [](const Home& home) {
         return json::Value{{"path", home.doc("doc.md")}, {"newName", "renommé.md"}};
       },
       {{"doc.md", document("doc.md"), "(old)", "(absent)", true},
        {"renommé.md", document("renommé.md"), "(absent)", "(old)", true},
        recent_with("renommé.md")},
       Refusal::Record},
      {"create in the library",
       "create_library_document",
       library_call({{"title", "C"}, {"content", "c"}}),
       // A new file the index missed is adopted under the recovered-draft title.
       {in_library(two + id_n(3) + " C: c\n", {two + id_n(3) + " " + std::string(kRecoveredDraftTitle) + ": c\n"})},
       Refusal::Text},
      {"save in the library",
       "save_library_document",
       library_call({{"documentId", id_n(1)}, {"content", "a2"}}),
       {in_library(id_n(1) + " A: a2\n" + id_n(2) + " B: b\n")},
       Refusal::Text},
      {"rename in the library",
       "rename_library_document",
       library_call({{"documentId", id_n(2)}, {"title", "B2"}}),
       {in_library(id_n(1) + " A: a\n" + id_n(2) + " B2: b\n")},
       Refusal::Text},
      {"delete from the library",
       "delete_library_document",
       library_call({{"documentId", id_n(1)}}),
       {in_library(id_n(2) + " B: b\n")},
       Refusal::Text},
      {"export to PDF",
       "export_document",
       export_call("pdf"),
       {exported("copie.pdf", "%PDF-1.5 fake\n%%EOF\n")},
       Refusal::Record,
       export_into("copie.pdf")},
      {"export to Word",
       "export_document",
       export_call("docx"),
       {exported("copie.docx", std::nullopt)},
       Refusal::Record,
       export_into("copie.docx")},
  };
}

void expect_refusal_the_page_reads(const Reply& reply, Refusal refusal) {
  const auto value = json::parse(reply.json);
  ASSERT_TRUE(value) << reply.json;
  if (refusal == Refusal::Text) {
    ASSERT_TRUE(value->is_string()) << reply.json;
    EXPECT_FALSE(value->get<std::string>().empty());
    EXPECT_FALSE(value->get<std::string>().starts_with("command `")) << "an exception escaped: " << reply.json;
    return;
  }
  ASSERT_TRUE(value->is_object()) << reply.json;
  EXPECT_EQ(value->size(), 2u) << reply.json;
  for (const char* key : {"code", "message"}) {
    ASSERT_TRUE(value->contains(key) && (*value)[key].is_string()) << reply.json;
    EXPECT_FALSE((*value)[key].get<std::string>().empty()) << reply.json;
  }
}

// One run of the program on a freshly prepared home: the call, then `after_answer` while
// the run still stands, then the end of the run.
Reply run_once(const CommandScenario& scenario, const Home& home, os::FileSystem& fs,
               const std::function<void()>& after_answer) {
  Run run(home, fs);
  scenario.before_call(run, home);
  Reply reply = run.call(scenario.command, scenario.args(home));
  after_answer();
  return reply;
}

TEST(CommandFaultInjectionTest, EveryDiskChangeOfACommandFailedOrCrashedInTurn) {
  NoFlushFileSystem disk;  // the order of the calls matters here, not the disk's speed
  for (const CommandScenario& scenario : command_scenarios()) {
    SCOPED_TRACE(scenario.name);
    int changes = 0;
    std::vector<std::string> after;
    {
      Home home;
      prepare(home, disk);
      FaultFileSystem counting(disk);
      const Reply reply = run_once(scenario, home, counting, [&] { changes = counting.changes(); });
      ASSERT_TRUE(reply.ok) << reply.json;
      ASSERT_GE(changes, 2);
      for (const Aspect& aspect : scenario.aspects) {
        after.push_back(aspect.read(home));
        if (aspect.after) {
          EXPECT_EQ(after.back(), *aspect.after) << aspect.name;
        }
        EXPECT_NE(after.back(), aspect.before) << aspect.name;
      }
    }
    enum class Fault { Fail, FailThenPowerCut, Crash };
    for (const Fault fault : {Fault::Fail, Fault::FailThenPowerCut, Fault::Crash}) {
      const bool crash = fault == Fault::Crash;
      // One crash more than there are changes: the power goes just after the answer.
      const int last = crash ? changes + 1 : changes;
      for (int k = 1; k <= last; ++k) {
        SCOPED_TRACE(::testing::Message() << (crash                  ? "crash "
                                              : fault == Fault::Fail ? "fail "
                                                                     : "fail, then cut ")
                                          << k << "/" << changes);
        Home home;
        prepare(home, disk);
        FaultFileSystem fs(disk);
        fs.fail_with(os::os_error(ENOSPC));  // as a full disk answers
        fs.arm(crash ? FaultFileSystem::Mode::Crash : FaultFileSystem::Mode::Fail, k);
        bool heard = !crash;
        const Reply reply = run_once(scenario, home, fs, [&] {
          if (fs.crashed()) return;  // the power went before the page could hear
          heard = true;
          if (crash) fs.crash();
        });
        if (fault == Fault::FailThenPowerCut) {
          // A failed folder flush is answered as done, since the change is made: with the
          // power cut later, the answer promises nothing.
          fs.crash();
          heard = false;
        }
        if (!reply.ok) expect_refusal_the_page_reads(reply, scenario.refusal);
        for (std::size_t i = 0; i < scenario.aspects.size(); ++i) {
          const Aspect& aspect = scenario.aspects[i];
          const std::string now = aspect.read(home);
          if (reply.ok && heard && aspect.promised) {
            EXPECT_EQ(now, after[i]) << aspect.name << " was answered as done";
          } else {
            EXPECT_TRUE(now == aspect.before || now == after[i] || std::ranges::count(aspect.also, now))
                << aspect.name << ": " << now.substr(0, 400);
          }
        }
        EXPECT_EQ(strays(home), std::vector<std::string>{});
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A read, a listing or a lock that fails, once or from then on: the command is refused in
// the form the page reads, naming what failed, and nothing on the disk changes. Once a
// transient fault has passed the same call goes through.
TEST(CommandFaultInjectionTest, AFailedReadListingOrLockIsRefusedAndChangesNothing) {
  using Look = FaultFileSystem::Look;
  using Persistence = FaultFileSystem::Persistence;
  struct Case {
    const char* name;
    const char* command;
    std::function<json::Value(const Home&)> args;
    Look look;
    int at;
    Persistence persistence;
    Refusal refusal;
    std::string says;  // the code of a record, or a part of the library's text
  };
  const auto save = [](const Home& home) {
    return request({{"path", home.doc("doc.md")}, {"content", "nouveau"}, {"allowOverwrite", true}});
  };
  const auto open_recent = [](const Home& home) { return json::Value{{"path", home.doc("autre.md")}}; };
  const auto library_call = [](json::Value fields) { return [fields](const Home&) { return request(fields); }; };
  const auto list = [](const Home&) { return json::Value::object(); };
  const Case cases[] = {
      {"save, lock refused", "save_document", save, Look::Lock, 1, Persistence::Transient, Refusal::Record,
       "read_error"},
      {"save, lock refused for good", "save_document", save, Look::Lock, 1, Persistence::Persistent,
       Refusal::Record, "read_error"},
      {"save, document unreadable", "save_document", save, Look::Read, 1, Persistence::Transient, Refusal::Record,
       "read_error"},
      {"open, document unreadable", "open_recent_document", open_recent, Look::Read, 1, Persistence::Persistent,
       Refusal::Record, "read_error"},
      {"library list, folder unlistable", "list_library_documents", list, Look::List, 1, Persistence::Transient,
       Refusal::Text, "lecture du dossier de r\u00E9cup\u00E9ration"},
      {"library list, folder unlistable for good", "list_library_documents", list, Look::List, 1,
       Persistence::Persistent, Refusal::Text, "lecture du dossier de r\u00E9cup\u00E9ration"},
      {"library save, index unreadable", "save_library_document",
       library_call({{"documentId", id_n(1)}, {"content", "a2"}}), Look::Read, 1, Persistence::Transient,
       Refusal::Text, "lecture de l\u2019index"},
      {"library read, document unreadable", "read_library_document", library_call({{"documentId", id_n(2)}}),
       Look::Read, 2, Persistence::Persistent, Refusal::Text, "lecture du document"},
  };
  NoFlushFileSystem disk;
  const auto everything = [](const Home& home) {
    return document("doc.md")(home) + "|" + document("autre.md")(home) + "|" + recent_list(home) + "|" +
           library(home) + "|" + ::testing::PrintToString(strays(home));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    prepare(home, disk);
    const std::string before = everything(home);
    FaultFileSystem fs(disk);
    test_support::Run run(home, fs);
    fs.fail_look(c.look, c.at, c.persistence);
    const Reply refused = run.call(c.command, c.args(home));
    ASSERT_FALSE(refused.ok) << refused.json;
    expect_refusal_the_page_reads(refused, c.refusal);
    const auto value = json::parse(refused.json);
    const std::string said = c.refusal == Refusal::Record ? (*value)["code"].get<std::string>() : value->get<std::string>();
    EXPECT_NE(said.find(c.says), std::string::npos) << refused.json;
    EXPECT_EQ(everything(home), before);

    const Reply again = run.call(c.command, c.args(home));
    EXPECT_EQ(again.ok, c.persistence == Persistence::Transient) << again.json;
  }
}

}  // namespace
}  // namespace talvo::test_support
