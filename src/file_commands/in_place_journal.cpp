#include "file_commands/in_place_journal.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "file_commands/file_version.hpp"
#include "os/file_lock.hpp"
#include "os/path.hpp"
#include "os/replace_file.hpp"
#include "text/siphash.hpp"

namespace talvo {
namespace {

// The form, in order: the magic line, the version, the block size, the document's path, its
// device and inode, its old size and a hash of each old block, the new bytes, and a checksum
// of everything before it. Numbers are 8 bytes, little-endian.
constexpr std::string_view kMagic = "talvo in-place journal\n";
constexpr std::uint64_t kJournalVersion = 1;
// A power cut may leave each sector of the document old, new or zero; old sectors are told
// by their hash (8 bytes for 512), so the journal holds the new bytes only.
constexpr std::uint64_t kBlock = 512;
constexpr std::uint64_t kChecksumKey0 = 0x74616c766f2d6a6fULL, kChecksumKey1 = 0x75726e616c2d3031ULL;
constexpr std::string_view kSuffix = ".journal";
constexpr std::size_t kNameHexDigits = 16;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kJournalMode = 0600;

std::mutex folder_mutex;
std::optional<std::string> journal_folder;

std::uint64_t block_hash(std::string_view bytes) {
  text::SipHash13 hash(0, 0);
  hash.update(bytes);
  return hash.finish();
}

std::uint64_t checksum(std::string_view bytes, std::string_view more = {}) {
  text::SipHash13 hash(kChecksumKey0, kChecksumKey1);
  hash.update(bytes);
  hash.update(more);
  return hash.finish();
}

void put_number(std::string& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

// Reads the journal's fields in order; any shortfall leaves it failed.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  std::string_view take(std::uint64_t size) {
    if (size > rest_.size()) {
      failed_ = true;
      return {};
    }
    std::string_view piece = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return piece;
  }
  std::uint64_t number() {
    const std::string_view piece = take(8);
    std::uint64_t n = 0;
    for (std::size_t i = piece.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(piece[i]);
    return n;
  }
  bool failed() const { return failed_; }
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
  bool failed_ = false;
};

// A journal as read, its pieces pointing into the bytes read.
struct Journal {
  std::string_view document;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t old_size = 0;
  std::string_view old_blocks;  // 8 bytes a block
  std::string_view new_bytes;

  // The journal of a file the save was to create: device and inode 0, which no file has.
  bool names_no_file() const { return device == 0 && inode == 0; }
  std::uint64_t old_block(std::size_t k) const {
    Reader r(old_blocks.substr(k * 8, 8));
    return r.number();
  }
};

// The journal's bytes around the new ones, which are written from where they are: before
// them everything up to their size, after them the checksum.
struct JournalFrame {
  std::string head;
  std::string tail;
};

JournalFrame journal_frame(const std::string& document, const struct stat* identity, std::string_view old_bytes,
                           std::string_view new_bytes) {
  const std::uint64_t blocks = (old_bytes.size() + kBlock - 1) / kBlock;
  JournalFrame frame;
  std::string& out = frame.head;
  out.reserve(kMagic.size() + 8 * (7 + blocks) + document.size());
  out += kMagic;
  put_number(out, kJournalVersion);
  put_number(out, kBlock);
  put_number(out, document.size());
  out += document;
  put_number(out, identity ? static_cast<std::uint64_t>(identity->st_dev) : 0);
  put_number(out, identity ? static_cast<std::uint64_t>(identity->st_ino) : 0);
  put_number(out, old_bytes.size());
  for (std::uint64_t k = 0; k < blocks; ++k) put_number(out, block_hash(old_bytes.substr(k * kBlock, kBlock)));
  put_number(out, new_bytes.size());
  put_number(frame.tail, checksum(out, new_bytes));
  return frame;
}

// Nothing when the bytes are no whole journal of this form: torn, damaged, or another's.
std::optional<Journal> parse_journal(std::string_view bytes) {
  if (bytes.size() < kMagic.size() + 8 || !bytes.starts_with(kMagic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader tail(bytes.substr(body.size()));
  if (tail.number() != checksum(body)) return std::nullopt;
  Reader r(body.substr(kMagic.size()));
  if (r.number() != kJournalVersion || r.number() != kBlock) return std::nullopt;
  Journal journal;
  journal.document = r.take(r.number());
  journal.device = r.number();
  journal.inode = r.number();
  journal.old_size = r.number();
  const std::uint64_t blocks = (journal.old_size + kBlock - 1) / kBlock;
  if (blocks > body.size() / 8) return std::nullopt;
  journal.old_blocks = r.take(blocks * 8);
  journal.new_bytes = r.take(r.number());
  if (r.failed() || !r.at_end()) return std::nullopt;
  return journal;
}

std::string journal_path(const std::string& folder, std::string_view document) {
  return os::join_path(folder, content_fingerprint(document) + std::string(kSuffix));
}

bool is_journal_name(std::string_view name) {
  const auto stem = os::without_suffix(name, kSuffix);
  return stem && stem->size() == kNameHexDigits &&
         stem->find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Each byte of `piece`, which stands at `at`, is the new byte there or zero.
bool new_or_zero(std::string_view piece, std::string_view new_bytes, std::uint64_t at) {
  if (at + piece.size() <= new_bytes.size() && std::memcmp(piece.data(), new_bytes.data() + at, piece.size()) == 0)
    return true;
  for (std::size_t k = 0; k < piece.size(); ++k) {
    const char expected = at + k < new_bytes.size() ? new_bytes[at + k] : '\0';
    if (piece[k] != expected && piece[k] != '\0') return false;
  }
  return true;
}

// `piece`, at `at`, is the whole old block there.
bool old_block(std::string_view piece, const Journal& journal, std::uint64_t at) {
  if (at >= journal.old_size || piece.size() != std::min(kBlock, journal.old_size - at)) return false;
  return block_hash(piece) == journal.old_block(at / kBlock);
}

enum class Found { New, Old, Torn, Foreign };

// What the write in place may have left, block by block: the new bytes, the old ones, or a
// mix of old, new and zero sectors no longer than the longer of the two. Anything else was
// written by someone else since.
Found classify(std::string_view document, const Journal& journal) {
  if (document == journal.new_bytes) return Found::New;
  if (document.size() > std::max<std::uint64_t>(journal.old_size, journal.new_bytes.size())) return Found::Foreign;
  bool all_old = document.size() == journal.old_size;
  for (std::uint64_t at = 0; at < document.size(); at += kBlock) {
    const std::string_view piece = document.substr(at, kBlock);
    if (old_block(piece, journal, at)) continue;
    all_old = false;
    if (!new_or_zero(piece, journal.new_bytes, at)) return Found::Foreign;
  }
  return all_old ? Found::Old : Found::Torn;
}

bool same_file(const struct stat& info, const Journal& journal) {
  if (journal.names_no_file()) return true;
  return static_cast<std::uint64_t>(info.st_dev) == journal.device &&
         static_cast<std::uint64_t>(info.st_ino) == journal.inode;
}

void remove_journal(os::FileSystem& fs, const std::string& path) {
  if (fs.remove_file(path)) (void)fs.sync_folder(os::text_before_last_slash(path).value_or("."));
}

JournalReport pending(os::OsError error) { return {JournalOutcome::Pending, std::move(error)}; }

// Writes the new bytes into the document again and flushes them.
Status<os::OsError> rewrite(os::WritableFile& file, std::string_view bytes) {
  if (auto emptied = file.truncate(); !emptied) return emptied;
  if (auto written = file.append(bytes); !written) return written;
  if (auto synced = file.sync(); !synced) return synced;
  return file.close();
}

// Applies `journal`, read from `path`, while its document's lock is held.
JournalReport apply_locked(os::FileSystem& fs, const std::string& path, const Journal& journal) {
  const std::string document(journal.document);
  auto content = fs.read_file(document);
  if (!content) return pending(std::move(content.error()));
  const Found found = same_file(content->info, journal) ? classify(content->bytes, journal) : Found::Foreign;
  if (found == Found::New || found == Found::Foreign) {
    remove_journal(fs, path);
    return {found == Found::New ? JournalOutcome::Finished : JournalOutcome::LeftAlone};
  }
  auto file = fs.open_for_writing(document);
  if (!file) {
    // Untouched and out of reach: undoing is letting the journal go.
    if (found == Found::Old) {
      remove_journal(fs, path);
      return {JournalOutcome::Finished};
    }
    return pending(std::move(file.error()));
  }
  auto opened = (*file)->info();
  if (!opened) return pending(std::move(opened.error()));
  if (!same_file(*opened, journal)) {
    remove_journal(fs, path);
    return {JournalOutcome::LeftAlone};
  }
  if (auto done = rewrite(**file, journal.new_bytes); !done) return pending(std::move(done.error()));
  remove_journal(fs, path);
  return {JournalOutcome::Finished};
}

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Applies the journal at `path`; `document`, when given, is the path it must name. A save
// under way holds the document's lock, and may remove or replace the journal before it lets
// the lock go: the journal applied is the one there once the lock is held.
JournalReport apply(os::FileSystem& fs, const std::string& path, const std::string* document) {
  std::unique_ptr<os::FileLock> lock;
  std::string locked;
  for (int reading = 0; reading < 3; ++reading) {
    auto read = fs.read_file(path);
    if (!read) {
      if (read.error().number == ENOENT) return {};
      return pending(std::move(read.error()));
    }
    const std::optional<Journal> journal = parse_journal(read->bytes);
    if (!journal) {
      remove_journal(fs, path);
      return {JournalOutcome::Discarded};
    }
    if (document && journal->document != *document) return {};  // another path's, under the same name
    if (!lock) {
      locked = journal->document;
      auto taken = os::lock_file(fs, locked);
      if (!taken && taken.error().number == ENOENT && journal->names_no_file()) {
        remove_journal(fs, path);  // the file it was to create never came
        return {JournalOutcome::Finished};
      }
      if (!taken) return pending(std::move(taken.error()));
      lock = std::move(*taken);
    } else if (journal->document != locked) {
      return pending(os::os_error(EAGAIN));
    }
    auto now = fs.status(path);
    if (!now) {
      if (now.error().number == ENOENT) return {};  // the save finished it
      return pending(std::move(now.error()));
    }
    if (same_entry(*now, read->info)) return apply_locked(fs, path, *journal);
  }
  return pending(os::os_error(EAGAIN));
}

}  // namespace

void keep_in_place_journals_in(std::optional<std::string> folder) {
  std::lock_guard guard(folder_mutex);
  journal_folder = std::move(folder);
}

std::optional<std::string> in_place_journal_folder() {
  std::lock_guard guard(folder_mutex);
  return journal_folder;
}

Result<std::optional<InPlaceJournal>, os::OsError> InPlaceJournal::begin(os::FileSystem& fs,
                                                                        const std::string& document,
                                                                        const struct stat* identity,
                                                                        std::string_view old_bytes,
                                                                        std::string_view new_bytes) {
  const std::optional<std::string> folder = in_place_journal_folder();
  if (!folder) return std::optional<InPlaceJournal>{};
  if (auto made = fs.create_folders(*folder, kFolderMode); !made) return fail(std::move(made.error()));
  std::string path = journal_path(*folder, document);
  const JournalFrame frame = journal_frame(document, identity, old_bytes, new_bytes);
  const std::string_view pieces[] = {frame.head, new_bytes, frame.tail};
  auto written = os::replace_file(fs, path, pieces, {.mode = kJournalMode});
  if (!written) return fail(std::move(written.error().error));
  return std::optional<InPlaceJournal>(InPlaceJournal(std::move(path)));
}

void InPlaceJournal::end(os::FileSystem& fs) const { remove_journal(fs, path_); }

JournalReport finish_in_place_save(os::FileSystem& fs, const std::string& folder, const std::string& document) {
  return apply(fs, journal_path(folder, document), &document);
}

void finish_in_place_saves(os::FileSystem& fs, const std::string& folder) {
  auto entries = fs.list_folder(folder);
  if (!entries) return;
  for (const os::FolderEntry& entry : *entries)
    if (is_journal_name(entry.name) && entry.kind.value_or(os::EntryKind::File) == os::EntryKind::File)
      (void)apply(fs, os::join_path(folder, entry.name), nullptr);
}

Status<CommandError> finish_interrupted_save(os::FileSystem& fs, const std::string& document) {
  const std::optional<std::string> folder = in_place_journal_folder();
  if (!folder) return Unit{};
  const JournalReport report = finish_in_place_save(fs, *folder, document);
  if (report.outcome != JournalOutcome::Pending || report.error->number == ENOENT) return Unit{};
  return fail(make_os_command_error("read_error", "Un enregistrement interrompu de ce document n’a pas pu être achevé",
                                    report.error->text));
}

}  // namespace talvo
