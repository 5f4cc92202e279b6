// A child process saves a 1 MB document, or rewrites the recent list, in a loop, and is
// killed with SIGKILL at random moments. After every kill the file must hold exactly the
// bytes of the last save the child finished (old) or of the one it was making (new).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include "file_commands/file_commands.hpp"
#include "file_commands/temp_folder.hpp"
#include "os/no_flush_file_system.hpp"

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
  int kills() const { return old_bytes + new_bytes + other; }
};

// What one file goes through: the bytes of each generation, which generation some bytes
// are (nothing when they are no generation's), and the child's loop writing generations.
struct Subject {
  std::string path;
  std::function<std::string(std::uint64_t)> bytes_of;
  std::function<std::optional<std::uint64_t>(const std::string&)> generation_of;
  // Writes generations from `first` on, calling `report` after each one is written.
  std::function<void(std::uint64_t first, const std::function<void(std::uint64_t)>& report)> write_from;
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

// A 1 MiB document whose every line names its generation, so any mix of two generations,
// or a cut one, is no generation's bytes.
std::string document_bytes(std::uint64_t generation) {
  const std::string line = "génération " + std::to_string(generation) + " — une ligne du roman, encore une.\n";
  std::string out;
  out.reserve((1u << 20) + line.size());
  while (out.size() < (1u << 20)) out += line;
  out.resize(1u << 20);
  return out;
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

// Runs `subject.write_from` in a child and kills it at random moments until enough kills
// were made or the time is up.
Counts soak(const Subject& subject) {
  std::random_device entropy;
  const unsigned start = entropy();
  std::mt19937 random(start);
  SCOPED_TRACE(::testing::Message() << "random start " << start);

  std::uint64_t generation = 0;
  test_support::write_file(subject.path, subject.bytes_of(generation));
  Counts counts;
  std::chrono::nanoseconds cycle{0};
  const auto deadline = Clock::now() + kTimeBudget;
  while (counts.kills() < kEnoughKills || (counts.kills() < kKills && Clock::now() < deadline)) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      ADD_FAILURE() << "pipe";
      break;
    }
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork";
      break;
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
    const auto read_report = [&](int timeout_ms) -> std::optional<std::uint64_t> {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (::poll(&ready, 1, timeout_ms) != 1) return std::nullopt;
      std::uint64_t written = 0;
      if (::read(pipe_fds[0], &written, sizeof written) != sizeof written) return std::nullopt;
      return written;
    };

    std::optional<std::uint64_t> last = read_report(kReplyTimeoutMs);
    EXPECT_TRUE(last) << "the child did not start";
    if (cycle.count() == 0 && last) {
      // The first child tells how long one write takes.
      const auto from = Clock::now();
      for (int i = 0; i < 5 && last; ++i) last = read_report(kReplyTimeoutMs);
      cycle = (Clock::now() - from) / 5;
      std::printf("one write: %.1f ms\n", std::chrono::duration<double, std::milli>(cycle).count());
    }
    // Any moment of the next write or just after it; every other kill within its first
    // fifth, where the bytes go to the disk before the long flush.
    std::uniform_int_distribution<std::int64_t> anywhere(0, cycle.count() * 5 / 4);
    std::uniform_int_distribution<std::int64_t> early(0, cycle.count() / 5);
    const std::int64_t moment = counts.kills() % 2 == 0 ? anywhere(random) : early(random);
    std::this_thread::sleep_for(std::chrono::nanoseconds(moment));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
    while (const auto more = read_report(0)) last = more;
    ::close(pipe_fds[0]);
    if (!last || ::testing::Test::HasFailure()) break;

    const std::string found = test_support::read_file(subject.path);
    const std::optional<std::uint64_t> g = subject.generation_of(found);
    const bool whole = g && found == subject.bytes_of(*g);
    if (whole && *g == *last) {
      ++counts.old_bytes;
    } else if (whole && *g == *last + 1) {
      ++counts.new_bytes;
    } else {
      ++counts.other;
      test_support::write_file(subject.path, subject.bytes_of(*last));
    }
    generation = whole ? *g : *last;
  }
  return counts;
}

void expect_nothing_lost(const char* what, const Counts& counts) {
  std::printf("%s: %d kills: %d old, %d new, %d other\n", what, counts.kills(), counts.old_bytes, counts.new_bytes,
              counts.other);
  EXPECT_GE(counts.kills(), kEnoughKills) << what;
  EXPECT_EQ(counts.other, 0) << what;
}

TEST(KillSoakTest, ADocumentKilledMidSaveHoldsItsOldOrItsNewBytes) {
  test_support::TempFolder folder;
  const std::string doc = folder / "roman.md";
  const std::string list = folder / "recent-documents.txt";
  const Subject subject{
      doc,
      document_bytes,
      [](const std::string& bytes) { return leading_number(bytes, "génération "); },
      [&](std::uint64_t first, const std::function<void(std::uint64_t)>& report) {
        AuthorizedPaths authorized;
        authorized.authorize_path(doc);
        test_support::NoFlushFileSystem quick;  // the list has a soak of its own
        RecentDocuments recent(list, {}, quick);
        for (std::uint64_t n = first;; ++n) {
          if (!save_document({doc, document_bytes(n), std::nullopt, true}, authorized, recent)) return;
          report(n);
        }
      }};
  expect_nothing_lost("1 MB document", soak(subject));

  // The next save clears what a killed one left behind.
  AuthorizedPaths authorized;
  authorized.authorize_path(doc);
  RecentDocuments recent(list, {});
  ASSERT_TRUE(save_document({doc, "fin", std::nullopt, true}, authorized, recent).ok());
  EXPECT_EQ(test_support::names_in(folder.path()), (std::vector<std::string>{"recent-documents.txt", "roman.md"}));
  EXPECT_EQ(test_support::read_file(doc), "fin");
}

TEST(KillSoakTest, TheRecentListKilledMidRewriteHoldsItsOldOrItsNewEntries) {
  test_support::TempFolder folder;
  const std::string list = folder / "recent-documents.txt";
  const std::string base = folder.path();
  const Subject subject{
      list,
      [&](std::uint64_t g) { return list_text(base, g); },
      [&](const std::string& text) { return leading_number(text, base + "/doc-"); },
      [&](std::uint64_t first, const std::function<void(std::uint64_t)>& report) {
        RecentDocuments recent(list, list_entries(base, first - 1));
        for (std::uint64_t n = first;; ++n) {
          recent.remember(base + "/doc-" + std::to_string(n) + ".md");
          report(n);
        }
      }};
  expect_nothing_lost("recent list", soak(subject));

  RecentDocuments recent(list, {});
  recent.remember(base + "/fin.md");
  EXPECT_EQ(test_support::names_in(folder.path()), std::vector<std::string>{"recent-documents.txt"});
  EXPECT_EQ(test_support::read_file(list), base + "/fin.md");
}

}  // namespace
}  // namespace talvo
