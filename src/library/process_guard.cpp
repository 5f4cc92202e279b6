/*
 * Decides, before a library operation, whether this process may go ahead: fully, not at all, or
 * for reading with changes refused. The returned closure tries the lock at each call and remembers
 * which kinds of failure it has already told the user about. The advice function supplies the
 * wording, which the closure uses in French.
 */
#include "library/process_guard.hpp"

#include <string_view>

namespace talvo {
namespace {

constexpr std::string_view kStep = "verrouillage de la biblioth\u00E8que";

}  // namespace

// Both texts are fragments without a capital or full stop, because the closure below joins them
// into one longer sentence.
LockAdvice lock_advice(const os::LockError& error, Language language) {
  const bool en = language == Language::English;
  switch (error.problem) {
    case os::LockProblem::Link:
      if (en) return {"this path is a symbolic link", "remove this link"};
      return {"ce chemin est un lien symbolique", "supprimez ce lien"};
    case os::LockProblem::Folder:
      if (en) return {"this path is a folder", "remove or rename this folder"};
      return {"ce chemin est un dossier", "supprimez ou renommez ce dossier"};
    case os::LockProblem::OtherOwner:
      if (en)
        return {"this file belongs to another user, probably left by a start with sudo",
                "remove it or give it back to your user (sudo chown)"};
      return {"ce fichier appartient \u00E0 un autre utilisateur, sans doute laiss\u00E9 par un lancement avec sudo",
              "supprimez-le ou rendez-le \u00E0 votre utilisateur (sudo chown)"};
    case os::LockProblem::NoPermission:
      if (en)
        return {"the permissions of this file do not let you open it",
                "make it readable and writable by you (chmod 600), or remove it"};
      return {"les droits de ce fichier ne vous permettent pas de l\u2019ouvrir",
              "rendez-le lisible et modifiable par vous (chmod 600), ou supprimez-le"};
    case os::LockProblem::ReadOnlyFolder:
      if (en) return {"its folder cannot be written to", "make that folder writable for you"};
      return {"son dossier n\u2019est pas modifiable", "rendez ce dossier modifiable par vous"};
    // These have no wording of their own: the error's own text becomes the reason, whatever the
    // language. The closure handles HeldElsewhere before it asks for advice.
    case os::LockProblem::HeldElsewhere:
    case os::LockProblem::Other:
      break;
  }
  return {error.error.text, en ? "check this file and its folder" : "v\u00E9rifiez ce fichier et son dossier"};
}

std::function<LibraryResult<LibraryAdmission>()> admit_while_holding(
    std::shared_ptr<os::ProcessLock> lock, std::function<void(const os::LockError&)> tell_user) {
  // The two flags live in the closure, hence mutable. A copy of the function gets its own flags
  // but shares the lock.
  return [lock = std::move(lock), tell_user = std::move(tell_user), told_held = false,
          told_unusable = false]() mutable -> LibraryResult<LibraryAdmission> {
    auto held = lock->hold();
    if (held) return LibraryAdmission{};
    // The flags are not reset: failures in the order held, held, read-only folder, held call
    // tell_user for the first and the third.
    bool& told = held.error().problem == os::LockProblem::HeldElsewhere ? told_held : told_unusable;
    if (!told && tell_user) tell_user(held.error());
    told = true;
    if (held.error().problem == os::LockProblem::HeldElsewhere)
      return fail(io_step_error(kStep, lock->path(),
                                "la biblioth\u00E8que est d\u00E9j\u00E0 utilis\u00E9e par un autre Talvo ouvert"));
    const LockAdvice advice = lock_advice(held.error(), Language::French);
    // This is a success value: the operation is let in, and changes_refused carries the error for
    // those that would write.
    return LibraryAdmission{.changes_refused = io_step_error(
                                kStep, lock->path(),
                                advice.why + " ; la biblioth\u00E8que reste lisible mais ne peut pas \u00EAtre "
                                             "modifi\u00E9e : " + advice.remedy)};
  };
}

}  // namespace talvo
