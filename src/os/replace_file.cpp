#include "os/replace_file.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "os/path.hpp"

namespace talvo::os {
namespace {

constexpr std::string_view kTemporarySuffix = ".talvo-save";
constexpr std::size_t kTagLength = 12;
constexpr std::string_view kTagCharacters = "abcdefghijklmnopqrstuvwxyz012345";  // 5 bits each
constexpr int kNameTries = 8;  // a taken name is one a removal of leftovers got to first, or a leftover's

// 60 random bits as 12 lower-case letters and digits; without the system's random source,
// the process, a counter and the clock, which still differ between two running saves.
std::string random_tag() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) << 20) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string tag(kTagLength, 'a');
  for (char& c : tag) {
    c = kTagCharacters[bits & 31];
    bits >>= 5;
  }
  return tag;
}

// The target's folder as a path, from the prefix its entries are named with.
std::string folder_of(const std::string& prefix) { return text_before_last_slash(prefix).value_or("."); }

// Temporary files of killed replacements: only those of the generated name that the file
// system confirms as this program's own, unlocked, in this folder. One that a running
// replacement holds locked is left alone, as is one this user may not read.
void remove_leftovers(FileSystem& fs, const std::string& prefix) {
  auto entries = fs.list_folder(folder_of(prefix));
  if (!entries) return;
  for (const FolderEntry& entry : *entries)
    if (is_temporary_name(entry.name) && entry.kind.value_or(EntryKind::File) == EntryKind::File)
      (void)fs.remove_unlocked_file(prefix + entry.name);
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (name.size() != 1 + kTagLength + kTemporarySuffix.size() || name.front() != '.' ||
      !name.ends_with(kTemporarySuffix))
    return false;
  return name.substr(1, kTagLength).find_first_not_of(kTagCharacters) == std::string_view::npos;
}

Result<struct stat, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                               const Replacement& how) {
  const std::string prefix = target.substr(0, target.rfind('/') + 1);  // empty for a bare name
  remove_leftovers(fs, prefix);

  // Private until it has the original's mode, so no one reads it under wider rights. It
  // stays locked until the replacement is done, so no other save removes it as a leftover.
  std::string temporary;
  std::unique_ptr<WritableFile> created;
  for (int tries = 1;; ++tries) {
    temporary = prefix + "." + random_tag() + std::string(kTemporarySuffix);
    auto file = fs.create_locked_file(temporary, how.like ? 0600 : how.mode);
    if (file) {
      created = std::move(*file);
      break;
    }
    if (file.error().number != EEXIST || tries == kNameTries)
      return fail(ReplaceError{ReplaceStep::Create, std::move(file.error())});
  }
  TemporaryReplacement through{.temporary = std::move(temporary),
                               .like = how.like,
                               .may_replace = how.may_replace,
                               .flush = how.flush,
                               .during_flush = how.during_flush};
  auto replaced = replace_from_temporary(fs, target, std::move(created), bytes, through);
  if (!replaced) return fail(std::move(replaced.error()));
  return std::move(*replaced->info);
}

}  // namespace talvo::os
