/*
 * Sets up the states kept in the per-user data folder and gives the main window its icon.
 * Interrupted saves are finished first; then one lock object is shared by the library repository
 * and the recent documents, so that both depend on the same hold on the folder. When the lock
 * cannot be had, a notice in French and English says whether another copy holds it or why locking
 * failed. The first error ends the set-up, and states registered before it stay registered.
 */
#include "setup.hpp"

#include "assets.hpp"
#include "file_commands/in_place_journal.hpp"
#include "file_commands/recent_documents.hpp"
#include "library/process_guard.hpp"
#include "library/repository.hpp"
#include "os/path.hpp"
#include "os/process_lock.hpp"
#include "png_decoding.hpp"
#include "state_registry.hpp"

namespace talvo {
namespace {

// The text does not depend on the error, so one static copy is built on first use and returned by
// reference.
const Notice& library_in_use_notice() {
  static const Notice notice{
      .fr = {.title = "Biblioth\u00E8que utilis\u00E9e ailleurs",
             .message = "Un autre Talvo ouvert utilise d\u00E9j\u00E0 cette biblioth\u00E8que. Pour la prot\u00E9ger, "
                        "cette fen\u00EAtre ne la lit ni ne la modifie tant que l\u2019autre reste ouvert. Les "
                        "fichiers s\u2019ouvrent et s\u2019enregistrent ici comme d\u2019habitude.",
             .dismiss = "Compris"},
      .en = {.title = "Library in use elsewhere",
             .message = "Another open Talvo is already using this library. To keep it safe, this window neither "
                        "reads nor changes it while the other stays open. Files open and save here as usual.",
             .dismiss = "Got it"},
  };
  return notice;
}

// The lock that nobody can take, in the user's words: what is wrong with it and what
// mends it. The library stays readable meanwhile.
Notice library_read_only_notice(const os::LockError& error, const std::string& lock_path) {
  // Both parts of the advice are spliced into the middle of sentences below, so they must read as
  // phrases without a capital or a full stop of their own.
  const LockAdvice fr = lock_advice(error, Language::French);
  const LockAdvice en = lock_advice(error, Language::English);
  return Notice{
      .fr = {.title = "Biblioth\u00E8que en lecture seule",
             .message = "Talvo ne peut pas verrouiller sa biblioth\u00E8que : " + fr.why + " (" + lock_path +
                        "). Ses documents restent lisibles, mais aucune modification n\u2019y sera enregistr\u00E9e. "
                        "Pour y rem\u00E9dier, " + fr.remedy +
                        ". Les fichiers s\u2019ouvrent et s\u2019enregistrent ici comme d\u2019habitude.",
             .dismiss = "Compris"},
      .en = {.title = "Library is read-only",
             .message = "Talvo cannot lock its library: " + en.why + " (" + lock_path +
                        "). Its documents can still be read, but no change to them will be saved. To fix this, " +
                        en.remedy + ". Files open and save here as usual.",
             .dismiss = "Got it"},
  };
}

}  // namespace

std::optional<std::string> data_folder(const AppHandle& app) {
  const std::optional<std::string> data_home = app.folders().data_home();
  if (!data_home) return std::nullopt;
  return os::join_path(*data_home, app.identifier());
}

Status<std::string> setup_application(AppHandle& app, os::FileSystem& disk) {
  const std::optional<std::string> folder = data_folder(app);
  if (!folder) return fail(std::string("cannot resolve the per-user data folder path"));
  // Saves in place that a kill or a power cut cut short are finished before any command.
  const std::string journals = os::join_path(*folder, "in-place-saves");
  // The same folder is named for journals and searched for unfinished saves; the two calls must
  // keep agreeing on it.
  keep_in_place_journals_in(journals);
  finish_in_place_saves(disk, journals);
  // Taken by the first write to the data folder and held until the process ends, so that
  // a second running copy on the same folder writes nothing there.
  auto folder_lock = std::make_shared<os::ProcessLock>(os::join_path(*folder, "talvo.lock"), disk);

  auto repository = new_library_repository(*folder, new_random_id_generator(), new_system_clock(), disk);
  // The callback refers to app and copies the lock's path, so app must outlive the repository that
  // keeps it.
  repository->admit_only_when(admit_while_holding(folder_lock, [&app, path = folder_lock->path()](const os::LockError& error) {
    // Only HeldElsewhere means another running copy. Any other problem concerns the lock itself,
    // and its notice needs the error and the path to explain it.
    app.show_notice(error.problem == os::LockProblem::HeldElsewhere ? library_in_use_notice()
                                                                     : library_read_only_notice(error, path));
  }));
  // Comes after admit_only_when because the move leaves the local pointer empty.
  app.states().register_state(std::move(repository));

  // Without a window named "main" the icon is skipped and the set-up goes on.
  if (WindowHandle* window = app.window("main")) {
    auto icon = decode_png(embedded_icon_256_png());
    // An icon that cannot be decoded fails the whole set-up, before the recent documents are
    // registered.
    if (!icon) return fail(std::move(icon.error()));
    if (auto set = window->set_icon(*icon); !set) return fail(std::move(set.error()));
  }

  auto recent = load_recent_documents(os::join_path(*folder, "recent-documents.txt"), disk);
  // The last use of the lock here, so this share is moved, not copied. The condition is attached
  // before the list is registered, as the registration gives the list away.
  recent->write_only_while_holding(std::move(folder_lock));
  app.states().register_state(std::move(recent));
  return Unit{};
}

}  // namespace talvo
