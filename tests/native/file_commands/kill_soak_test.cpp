// A child process saves a document, or rewrites the recent list, in a loop, and is killed
// with SIGKILL: at random moments, or while it is seen writing a large document. After
// every kill the file must hold exactly the bytes of the last save the child finished
// (old) or of the one it was making (new).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "file_commands/file_commands.hpp"
#include "file_commands/in_place_journal.hpp"
#include "file_commands/temp_folder.hpp"
#include "os/no_flush_file_system.hpp"
#include "os/path.hpp"
#include "os/unique_fd.hpp"

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;

// At least kEnoughKills, and up to kKills while the time lasts: a busy machine makes the
// soak longer, never weaker.
constexpr int kKills = 250;
constexpr int kEnoughKills = 200;
constexpr auto kTimeBudget = std::chrono::seconds(30);  // for each file
constexpr int kReplyTimeoutMs = 60'000;                 // a child that never answers is a failure, not a hang

struct Counts {
  int old_bytes = 0;
  int new_bytes = 0;
  int other = 0;
  int other_names_torn = 0;  // the document's other hard links, holding no whole generation
  int kills() const { return old_bytes + new_bytes + other; }
};

// The bytes of each generation, each made once while it is in use: a child forked later
// finds the ones made before it. A new generation is made in the buffer of the oldest one
// let go, so that the test's process takes no new memory for it.
class Generations {
 public:
  explicit Generations(std::function<void(std::uint64_t, std::string&)> make) : make_(std::move(make)) {}
  const std::string& operator()(std::uint64_t generation) {
    for (const auto& [g, bytes] : made_)
      if (g == generation) return bytes;
    std::string bytes;
    if (made_.size() == 4) {
      bytes = std::move(made_.front().second);
      made_.pop_front();
    }
    make_(generation, bytes);
    made_.emplace_back(generation, std::move(bytes));
    return made_.back().second;
  }
  // The bytes of `generation`, no longer kept: a child takes its first ones without a copy.
  std::string take(std::uint64_t generation) {
    (void)(*this)(generation);
    const auto kept = std::find_if(made_.begin(), made_.end(), [&](const auto& made) { return made.first == generation; });
    std::string bytes = std::move(kept->second);
    made_.erase(kept);
    return bytes;
  }

 private:
  std::function<void(std::uint64_t, std::string&)> make_;
  std::deque<std::pair<std::uint64_t, std::string>> made_;
};

// What one file goes through: the bytes of each generation, which generation a file's
// first bytes name, and the child's loop writing generations.
struct Subject {
  std::string path;
  std::function<const std::string&(std::uint64_t)> bytes_of;
  std::function<std::optional<std::uint64_t>(const std::string&)> generation_of;
  // Writes generations from `first` on, calling `report` after each one is written.
  std::function<void(std::uint64_t first, const std::function<void(std::uint64_t)>& report)> write_from;
  // What the next start does before the file is looked at, if anything.
  std::function<void()> after_kill = nullptr;
};

std::optional<std::uint64_t> leading_number(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  std::uint64_t n = 0;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 19 && text[digits] >= '0' && text[digits] <= '9')
    n = n * 10 + static_cast<std::uint64_t>(text[digits++] - '0');
  if (digits == 0) return std::nullopt;
  return n;
}

// Gives `bytes` room for `size` bytes, on huge pages where the system has them: page
// faults, not copies, are most of what a 16 MB buffer costs to fill, and a forked child
// shares it cheaply then.
void reserve_on_huge_pages(std::string& bytes, std::size_t size) {
  if (bytes.capacity() >= size) return;
  bytes.reserve(size);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1), end = (start + size) & ~(kHugePage - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Makes in `out` a document of `size` bytes whose every line names its generation, so any
// mix of two generations, or a cut one, is no generation's bytes.
void make_document(std::uint64_t generation, std::size_t size, std::string& out) {
  const std::string line = "génération " + std::to_string(generation) + " — une ligne du roman, encore une.\n";
  reserve_on_huge_pages(out, size);
  out.assign(line, 0, size);
  while (out.size() < size) out.append(out, 0, std::min(out.size(), size - out.size()));
}

// The document at `doc`, of `size` bytes a generation, saved through the file commands
// (the recent list written to `list`, without flushes: it has a soak of its own). `flush`
// false skips the document's flushes too, where only kills inside the write count.
Subject document_subject(const std::string& doc, const std::string& list, std::size_t size, bool flush) {
  auto generations =
      std::make_shared<Generations>([size](std::uint64_t g, std::string& out) { make_document(g, size, out); });
  return Subject{
      doc,
      [generations](std::uint64_t g) -> const std::string& { return (*generations)(g); },
      [](const std::string& bytes) { return leading_number(bytes, "génération "); },
      [=](std::uint64_t first, const std::function<void(std::uint64_t)>& report) {
        AuthorizedPaths authorized;
        authorized.authorize_path(doc);
        test_support::NoFlushFileSystem quick;
        RecentDocuments recent(list, {}, quick);
        os::FileSystem& fs = flush ? os::posix_file_system() : quick;
        for (std::uint64_t n = first;; ++n) {
          if (!save_document({doc, generations->take(n), std::nullopt, true}, authorized, recent, fs)) return;
          report(n);
        }
      }};
}

std::vector<std::string> list_entries(const std::string& folder, std::uint64_t generation) {
  std::vector<std::string> entries;
  for (std::uint64_t k = generation + 1; k-- > 0 && entries.size() < RecentDocuments::kLimit;)
    entries.push_back(folder + "/doc-" + std::to_string(k) + ".md");
  return entries;
}

std::string list_text(const std::string& folder, std::uint64_t generation) {
  std::string text;
  for (const std::string& entry : list_entries(folder, generation)) text += (text.empty() ? "" : "\n") + entry;
  return text;
}

int failures_so_far() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

using ReadReport = std::function<std::optional<std::uint64_t>(int timeout_ms)>;

// Starts `subject.write_from` in a child process on the file holding `generation`, waits
// with `until_kill` (given the child's reports), and kills the child. Answers
// the last generation the child reported written, or nothing on a failure.
std::optional<std::uint64_t> run_and_kill(const Subject& subject, std::uint64_t generation,
                                          const std::function<void(const ReadReport&)>& until_kill) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe";
    return std::nullopt;
  }
  (void)subject.bytes_of(generation + 1);  // made once, here, rather than in every child
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return std::nullopt;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    const auto report = [&](std::uint64_t written) {
      if (::write(pipe_fds[1], &written, sizeof written) != sizeof written) ::_exit(3);
    };
    report(generation);  // started: the file holds this generation
    subject.write_from(generation + 1, report);
    ::_exit(2);  // the loop only ends on a failure
  }
  ::close(pipe_fds[1]);
  std::optional<std::uint64_t> last;
  const ReadReport read_report = [&](int timeout_ms) -> std::optional<std::uint64_t> {
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) != 1) return std::nullopt;
    std::uint64_t written = 0;
    if (::read(pipe_fds[0], &written, sizeof written) != sizeof written) return std::nullopt;
    last = written;
    return written;
  };

  const int failures_before = failures_so_far();
  EXPECT_TRUE(read_report(kReplyTimeoutMs)) << "the child did not start";
  if (last) until_kill(read_report);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
  while (read_report(0)) {
  }
  ::close(pipe_fds[0]);
  if (failures_so_far() != failures_before) return std::nullopt;
  return last;
}

// What the next start does after each kill (`Subject::after_kill`), run in a process of
// its own as a start is. The one process serves the whole soak: forked before any
// generation is made, it shares no large buffer with the test's process, and the buffers
// the finishing reads are used again from one kill to the next, where the allocator keeps
// them, rather than faulted in anew.
class NextStart {
 public:
  explicit NextStart(const std::function<void()>& work) {
    if (!work) return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair";
      return;
    }
    child_ = ::fork();
    if (child_ < 0) ADD_FAILURE() << "fork";
    if (child_ == 0) {
      ::close(ends[0]);
      for (char go; ::recv(ends[1], &go, 1, 0) == 1;) {
        work();
        if (::send(ends[1], &go, 1, MSG_NOSIGNAL) != 1) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    channel_ = os::UniqueFd(ends[0]);
  }
  ~NextStart() {
    if (child_ <= 0) return;
    (void)channel_.close();  // the child's cue to end
    int status = 0;
    ::waitpid(child_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the next start failed: " << status;
  }
  NextStart(const NextStart&) = delete;
  NextStart& operator=(const NextStart&) = delete;

  void run() {
    if (!channel_.valid()) return;
    char go = 1;
    if (::send(channel_.get(), &go, 1, MSG_NOSIGNAL) == 1 && ::recv(channel_.get(), &go, 1, 0) == 1) return;
    ADD_FAILURE() << "the next start stopped";
    (void)channel_.close();
  }

 private:
  pid_t child_ = -1;
  os::UniqueFd channel_;
};

// The generation whose bytes the file at `path` holds exactly, or nothing (a mix of two, or
// a cut one). Compared a piece at a time, as a large file should be.
std::optional<std::uint64_t> whole_generation(const Subject& subject, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  const std::optional<std::uint64_t> g = subject.generation_of(head);
  if (!g) return std::nullopt;
  const auto same = os::posix_file_system().holds_exactly(path, subject.bytes_of(*g));
  if (!same || !*same) return std::nullopt;
  return g;
}

// Counts what `subject.path` holds after a kill whose child last reported `last`, and
// puts a whole generation back when it holds none. Answers the generation it now holds.
std::uint64_t count_found(const Subject& subject, std::uint64_t last, Counts& counts) {
  const std::optional<std::uint64_t> g = whole_generation(subject, subject.path);
  const bool whole = g.has_value();
  if (whole && *g == last) {
    ++counts.old_bytes;
  } else if (whole && *g == last + 1) {
    ++counts.new_bytes;
  } else {
    ++counts.other;
    test_support::write_file(subject.path, subject.bytes_of(last));
  }
  return whole ? *g : last;
}

// Runs `subject.write_from` in a child and kills it at random moments until enough kills
// were made or the time is up.
Counts soak(const Subject& subject) {
  std::random_device entropy;
  const unsigned start = entropy();
  std::mt19937 random(start);
  SCOPED_TRACE(::testing::Message() << "random start " << start);
  NextStart next_start(subject.after_kill);

  std::uint64_t generation = 0;
  test_support::write_file(subject.path, subject.bytes_of(generation));
  Counts counts;
  std::chrono::nanoseconds cycle{0};
  const auto deadline = Clock::now() + kTimeBudget;
  while (counts.kills() < kEnoughKills || (counts.kills() < kKills && Clock::now() < deadline)) {
    const auto last = run_and_kill(subject, generation, [&](const ReadReport& read_report) {
      if (cycle.count() == 0) {
        // The first child tells how long one write takes.
        const auto from = Clock::now();
        for (int i = 0; i < 5; ++i)
          if (!read_report(kReplyTimeoutMs)) {
            ADD_FAILURE() << "the child stopped reporting";
            return;
          }
        cycle = (Clock::now() - from) / 5;
        std::printf("one write: %.1f ms\n", std::chrono::duration<double, std::milli>(cycle).count());
      }
      // Any moment of the next write or just after it; every other kill within its first
      // fifth, where the bytes go to the disk before the long flush.
      std::uniform_int_distribution<std::int64_t> anywhere(0, cycle.count() * 5 / 4);
      std::uniform_int_distribution<std::int64_t> early(0, cycle.count() / 5);
      const std::int64_t moment = counts.kills() % 2 == 0 ? anywhere(random) : early(random);
      std::this_thread::sleep_for(std::chrono::nanoseconds(moment));
    });
    if (!last) break;
    next_start.run();
    generation = count_found(subject, *last, counts);
  }
  return counts;
}

// ---- kills while a large document is seen being written --------------------------------

constexpr std::size_t kLargeSize = 16u << 20;
constexpr int kKillsInsideTheWrite = 50;  // for each of the two files
constexpr int kMostKills = 300;            // kills that miss the write are made again, up to this

struct Entry {
  std::string name;
  ino_t inode;
  off_t size;
};

// The folder's entries, links not followed.
std::vector<Entry> entries_of(const std::string& folder) {
  std::vector<Entry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    struct stat info {};
    if (name != "." && name != ".." && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      entries.push_back({std::string(name), info.st_ino, info.st_size});
  }
  ::closedir(dir);
  return entries;
}

// How much of a new copy of the document is written while one is being written: one of
// the document's own `names` holding less than a whole copy is being written in place, and
// an entry that was not in the folder `before` is a copy made beside it. Nothing while no
// copy is under way.
std::optional<off_t> written_so_far(const std::vector<Entry>& now, const std::vector<Entry>& before,
                                    const std::vector<std::string>& names, off_t whole) {
  std::optional<off_t> most;
  for (const Entry& entry : now) {
    const bool own = std::find(names.begin(), names.end(), entry.name) != names.end();
    const bool was_there = std::any_of(before.begin(), before.end(), [&](const Entry& old) {
      return old.name == entry.name && old.inode == entry.inode;
    });
    if (own ? entry.size < whole : !was_there) most = std::max(most.value_or(0), entry.size);
  }
  return most;
}

// Watches the document's folder, from before the child starts, for a copy of the document
// being written: one of its own `names` changed (emptied, to be written in place), or a new
// entry made beside it. Until then it sleeps; the latest copy seen is then held open and its
// size polled, one fstat a poll. The whole write lasts a few milliseconds: short sleeps,
// which the scheduler wakes promptly, land the kill closer to the share drawn than a spin.
class CopyWatch {
 public:
  CopyWatch(const std::string& folder, const std::vector<std::string>& names)
      : names_(names),
        folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(events_.get(), folder.c_str(), IN_CREATE | IN_MODIFY), 0) << "inotify";
  }

  // Waits until the copy under way holds `bytes` or more; false once kReplyTimeoutMs passed.
  bool wait_for(off_t bytes) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (auto now = Clock::now(); now < give_up; now = Clock::now()) {
      take_events();
      struct stat info {};
      if (copy_.valid() && ::fstat(copy_.get(), &info) == 0 && info.st_size >= bytes) return true;
      if (copy_.valid()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));  // a poll, not a guess
      } else {
        pollfd ready{events_.get(), POLLIN, 0};
        (void)::poll(&ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count()));
      }
    }
    return false;
  }

 private:
  void take_events() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(events_.get(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0) continue;
        const std::string name = event->name;
        const bool own = std::find(names_.begin(), names_.end(), name) != names_.end();
        if (name == copy_name_ || !(event->mask & (own ? IN_MODIFY : IN_CREATE))) continue;
        const int fd = ::openat(folder_.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;  // already renamed or removed: a later copy is waited for
        copy_ = os::UniqueFd(fd);
        copy_name_ = name;
      }
    }
  }

  std::vector<std::string> names_;
  os::UniqueFd folder_;
  os::UniqueFd events_;
  os::UniqueFd copy_;
  std::string copy_name_;
};

// Kills a child saving `subject` once a copy of the new bytes is seen written to a random
// share of it, until kKillsInsideTheWrite kills landed inside the child's first write.
// `names` are the document's names in its folder, `subject.path`'s first; every other one
// must hold a whole generation after each kill too. `before_each` runs before each child.
Counts soak_inside_the_write(const Subject& subject, const std::vector<std::string>& names,
                             const std::function<void()>& before_each) {
  std::random_device entropy;
  const unsigned start = entropy();
  std::mt19937 random(start);
  SCOPED_TRACE(::testing::Message() << "random start " << start);
  NextStart next_start(subject.after_kill);
  const std::string folder = *os::text_before_last_slash(subject.path);
  const auto whole = static_cast<off_t>(subject.bytes_of(0).size());
  // The size shows in steps of a few MB while the write goes on: a later share would
  // mostly be seen only once the write is done.
  std::uniform_int_distribution<off_t> share(whole / 50, whole - whole / 8);

  std::uint64_t generation = 0;
  test_support::write_file(subject.path, subject.bytes_of(generation));
  Counts counts;
  int inside = 0;
  const auto from = Clock::now();
  while (inside < kKillsInsideTheWrite && counts.kills() < kMostKills) {
    before_each();
    const std::vector<Entry> before = entries_of(folder);
    const off_t kill_at = share(random);
    CopyWatch watch(folder, names);
    const auto last = run_and_kill(subject, generation, [&](const ReadReport&) {
      if (!watch.wait_for(kill_at)) ADD_FAILURE() << "no save was seen writing";
    });
    if (!last) break;
    const auto written = written_so_far(entries_of(folder), before, names, whole);
    if (*last == generation && written && *written < whole) ++inside;
    next_start.run();
    for (std::size_t k = 1; k < names.size(); ++k)
      if (!whole_generation(subject, folder + "/" + names[k])) ++counts.other_names_torn;
    generation = count_found(subject, *last, counts);
  }
  std::printf("%d kills, %d inside the first write, in %.1f s\n", counts.kills(), inside,
              std::chrono::duration<double>(Clock::now() - from).count());
  EXPECT_EQ(inside, kKillsInsideTheWrite);
  return counts;
}

void expect_nothing_lost(const char* what, const Counts& counts, int enough_kills = kEnoughKills) {
  std::printf("%s: %d kills: %d old, %d new, %d other; %d torn under another name\n", what, counts.kills(),
              counts.old_bytes, counts.new_bytes, counts.other, counts.other_names_torn);
  EXPECT_GE(counts.kills(), enough_kills) << what;
  EXPECT_EQ(counts.other, 0) << what;
  EXPECT_EQ(counts.other_names_torn, 0) << what;
}

TEST(KillSoakTest, ADocumentKilledMidSaveHoldsItsOldOrItsNewBytes) {
  test_support::TempFolder folder;
  const std::string doc = folder / "roman.md";
  const std::string list = folder / "recent-documents.txt";
  expect_nothing_lost("1 MB document", soak(document_subject(doc, list, 1u << 20, true)));

  // The next save clears what a killed one left behind.
  AuthorizedPaths authorized;
  authorized.authorize_path(doc);
  RecentDocuments recent(list, {}, os::posix_file_system());
  ASSERT_TRUE(save_document({doc, "fin", std::nullopt, true}, authorized, recent, os::posix_file_system()).ok());
  EXPECT_EQ(test_support::names_in(folder.path()), (std::vector<std::string>{"recent-documents.txt", "roman.md"}));
  EXPECT_EQ(test_support::read_file(doc), "fin");
}

TEST(KillSoakTest, TheRecentListKilledMidRewriteHoldsItsOldOrItsNewEntries) {
  test_support::TempFolder folder;
  const std::string list = folder / "recent-documents.txt";
  const std::string base = folder.path();
  auto generations = std::make_shared<Generations>([&](std::uint64_t g, std::string& out) { out = list_text(base, g); });
  const Subject subject{list, [generations](std::uint64_t g) -> const std::string& { return (*generations)(g); },
                        [&](const std::string& text) { return leading_number(text, base + "/doc-"); },
                        [&](std::uint64_t first, const std::function<void(std::uint64_t)>& report) {
                          RecentDocuments recent(list, list_entries(base, first - 1), os::posix_file_system());
                          for (std::uint64_t n = first;; ++n) {
                            recent.remember(base + "/doc-" + std::to_string(n) + ".md");
                            report(n);
                          }
                        }};
  expect_nothing_lost("recent list", soak(subject));

  RecentDocuments recent(list, {}, os::posix_file_system());
  recent.remember(base + "/fin.md");
  EXPECT_EQ(test_support::names_in(folder.path()), std::vector<std::string>{"recent-documents.txt"});
  EXPECT_EQ(test_support::read_file(list), base + "/fin.md");
}

// A file with a second hard link, and one whose name is 250 bytes long, are saved as every
// other file is: a kill anywhere in the write leaves the old bytes or the new ones, and the
// next save removes what the killed one left beside them.
TEST(KillSoakTest, ALargeDocumentKilledWhileItIsWrittenHoldsItsOldOrItsNewBytes) {
  test_support::TempFolder data;
  const std::string list = data / "recent-documents.txt";
  const std::string long_name = std::string(241, 'r') + "-été.md";  // 250 bytes
  ASSERT_EQ(long_name.size(), 250u);
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"hard-linked document", {"roman.md", "même-roman.md"}},
      {"250-byte name", {long_name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder folder;
    const std::string doc = folder / c.names[0];
    const auto relink = [&] {
      for (std::size_t k = 1; k < c.names.size(); ++k) {
        const std::string other = folder / c.names[k];
        if (test_support::status_of(other).st_ino == test_support::status_of(doc).st_ino) continue;
        ::unlink(other.c_str());
        ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);
      }
    };
    const Subject subject = document_subject(doc, list, kLargeSize, false);
    expect_nothing_lost(c.what, soak_inside_the_write(subject, c.names, relink), kKillsInsideTheWrite);

    AuthorizedPaths authorized;
    authorized.authorize_path(doc);
    RecentDocuments recent(list, {}, os::posix_file_system());
    ASSERT_TRUE(save_document({doc, "fin", std::nullopt, true}, authorized, recent, os::posix_file_system()).ok());
    std::vector<std::string> names = c.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test_support::names_in(folder.path()), names);
    EXPECT_EQ(test_support::read_file(doc), "fin");
  }
}

// A folder that takes no new file gets the document written in place, with a journal in the
// program's own folder: once the next start has finished it, a kill anywhere in the write
// leaves the old bytes or the new ones. Root may write anywhere, so as root the folder is
// root's and the saves run as nobody, who owns the document and the data folder; as any
// other user, the folder is the user's own, without write rights.
class InPlaceKillSoakTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if ((::geteuid() == 0) != GetParam()) GTEST_SKIP() << "for the other kind of user";
  }
};

INSTANTIATE_TEST_SUITE_P(, InPlaceKillSoakTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AsRoot" : "AsUser"; });

TEST_P(InPlaceKillSoakTest, ADocumentInAFolderThatTakesNoNewFileHoldsItsOldOrItsNewBytes) {
  constexpr uid_t kNobody = 65534;
  const bool root = GetParam();
  test_support::TempFolder base;
  ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
  const std::string folder = base / "protégé";
  const std::string data = base / "data";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  const std::string doc = folder + "/roman.md";
  test_support::write_file(doc, "");
  if (root) {
    ASSERT_EQ(::chown(doc.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(data.c_str(), kNobody, kNobody), 0);
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  }
  const std::string journals = data + "/in-place-saves";

  Subject subject = document_subject(doc, data + "/recent-documents.txt", kLargeSize, false);
  subject.write_from = [root, journals, write_from = subject.write_from](
                           std::uint64_t first, const std::function<void(std::uint64_t)>& report) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    keep_in_place_journals_in(journals);
    write_from(first, report);
  };
  // A SIGKILL leaves the page cache whole, so the finishing's flushes change nothing the
  // next look at the file sees.
  subject.after_kill = [journals] {
    test_support::NoFlushFileSystem quick;
    finish_in_place_saves(quick, journals);
  };
  expect_nothing_lost("in place", soak_inside_the_write(subject, {"roman.md"}, [] {}), kKillsInsideTheWrite);
  EXPECT_EQ(test_support::names_in(folder), std::vector<std::string>{"roman.md"});
  for (const std::string& name : test_support::names_in(journals)) EXPECT_TRUE(name.starts_with(".")) << name;
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace talvo
