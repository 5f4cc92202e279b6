#include "library/process_guard.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

// Every file under `folder` with its bytes.
std::map<std::string, std::string> files_under(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path().string());
  return files;
}

template <class R>
LibraryStatus status_of(R result) {
  if (result) return Unit{};
  return fail(std::move(result.error()));
}

// A store on `data_folder` as another running copy of the program makes it: with a lock of
// its own on the same file, counting the times it was told another copy holds it.
struct Copy {
  std::unique_ptr<LibraryRepository> store;
  int told = 0;

  explicit Copy(const std::string& data_folder)
      : store(new_library_repository(data_folder, std::make_unique<ScriptedIds>(std::vector<std::string>{}, 50),
                                     std::make_unique<SteppingClock>(), os::posix_file_system())) {
    store->admit_only_when(admit_while_holding(
        std::make_shared<os::ProcessLock>(data_folder + "/talvo.lock", os::posix_file_system()), [this] { ++told; }));
  }
};

TEST(LibraryProcessGuardTest, AnotherCopysStoreIsRefusedAndTouchesNothingUntilTheHolderGoes) {
  TempFolder data;
  auto first = std::make_unique<Copy>(data.path());
  auto created = first->store->create("Notes", "texte", std::nullopt);
  ASSERT_LIBRARY_OK(created);
  const std::string id = created->id;
  // What the first copy's writes in flight look like to the second: every one of them is
  // something the second's repairs would remove or restore.
  const std::string root = data / "library";
  write_bytes(root + "/index.json.tmp", "{\"schemaVersion\":1");
  write_bytes(root + "/recovery-draft-v1-migration.json.tmp", "{");
  write_bytes(root + "/documents/" + id + ".md.tmp", "texte plus long");
  write_bytes(root + "/documents/" + id + ".md.bak", "texte");
  write_bytes(root + "/documents/" + id_n(9) + ".md.deleted", "supprimé");
  const auto before = files_under(data.path());

  Copy second(data.path());
  const std::string refusal = "verrouillage de la biblioth\u00E8que (" + data.path() +
                              "/talvo.lock): la biblioth\u00E8que est d\u00E9j\u00E0 utilis\u00E9e par un autre "
                              "Talvo ouvert";
  LibraryRepository& store = *second.store;
  const std::pair<const char*, std::function<LibraryStatus()>> operations[] = {
      {"list", [&]() -> LibraryStatus { return status_of(store.list()); }},
      {"load_active", [&]() -> LibraryStatus { return status_of(store.load_active()); }},
      {"create", [&]() -> LibraryStatus { return status_of(store.create("Autre", "x", std::nullopt)); }},
      {"open", [&]() -> LibraryStatus { return status_of(store.open(id)); }},
      {"read", [&]() -> LibraryStatus { return status_of(store.read(id)); }},
      {"save", [&]() -> LibraryStatus { return status_of(store.save(id, "y")); }},
      {"rename", [&]() -> LibraryStatus { return status_of(store.rename(id, "Titre")); }},
      {"delete", [&]() -> LibraryStatus { return store.delete_document(id); }},
      {"migrate",
       [&]() -> LibraryStatus {
         return status_of(store.migrate_recovery_draft({"Brouillon", "z", "2026-03-05T09:07:02.000Z", std::nullopt}));
       }},
      {"verify",
       [&]() -> LibraryStatus {
         return status_of(store.verify_recovery_draft_migration(id, "2026-03-05T09:07:02.000Z"));
       }},
  };
  for (const auto& [name, operation] : operations) {
    const LibraryStatus refused = operation();
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(format_library_error(refused.error()), refusal) << name;
    EXPECT_EQ(files_under(data.path()), before) << name << " touched the library";
  }
  EXPECT_EQ(second.told, 1) << "told once, at the first refusal";

  first.reset();
  auto listed = store.list();
  ASSERT_LIBRARY_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);
  EXPECT_FALSE(exists(root + "/index.json.tmp")) << "repairs run once the library is this copy's";
}

TEST(LibraryProcessGuardTest, ALockThatCannotBeTakenIsTheSystemsErrorAndNoCopyIsBlamed) {
  TempFolder data;
  write_file(data / "file", "x");
  Copy copy(data / "file/data");
  const auto refused = copy.store->list();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(format_library_error(refused.error()),
            "verrouillage de la biblioth\u00E8que (" + data.path() + "/file/data/talvo.lock): " +
                std::strerror(ENOTDIR));
  EXPECT_EQ(copy.told, 0);
}

}  // namespace
}  // namespace talvo::test_support
