#pragma once
// The program's side of the page's command bridge: one message text in, one envelope text
// out. The page posts {"kind":"command"|"platform","name":…,"args":…}; every message is
// answered exactly once with {"ok":<result>} or {"err":<rejection>}. A long message may come
// in parts, each {"kind":"part","name":…,"args":{"id","index","count","text"}}: every part
// but the last is answered {"ok":null}, the last with the reply of the message its texts
// make. The host only carries the texts between the web view and the `MessageQueue` that
// answers them.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "app_context.hpp"
#include "dispatch.hpp"
#include "platform/platform.hpp"
#include "state_registry.hpp"

namespace talvo {

// The handler of the program's own commands: the answer, or nothing for a name it does
// not know (`dispatch_command` in the program; tests pass their own).
using CommandHandler = std::function<std::optional<Reply>(const CommandCall&, StateRegistry&, Platform&)>;

// What the page's platform calls do to the window and the web engine.
class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  // The web engine's version, "major.minor.micro".
  virtual std::string engine_version() const = 0;
  virtual void set_window_title(const std::string& title) = 0;
  // Destroys the window once the current reply has gone out.
  virtual void destroy_window_soon() = 0;
  // Checks the spelling of the page's editable text in `locale`'s language ("fr" or "en").
  virtual void set_spell_checking_language(const std::string& locale) = 0;
};

// The envelope text of one reply: {"ok":…} or {"err":…}.
std::string envelope(const Reply& reply);

// The longest message text, in UTF-8 bytes, that a page can post whole: a script string
// holds at most 2^31 - 1 UTF-16 code units, each at most three bytes of UTF-8. A message
// posted in parts may not grow past it either.
inline constexpr std::size_t kMaxMessageBytes = 3 * ((std::size_t{1} << 31) - 1);

// One message read but not yet run: a command or a platform call with its parsed message,
// the refusal already decided, or a part of a longer message taken.
class Message {
 public:
  enum class Kind { Refused, PartTaken, Command, Platform };

  static Message refused(Reply refusal) { return Message(Kind::Refused, {}, std::move(refusal)); }
  static Message part_taken() { return Message(Kind::PartTaken, {}, {}); }
  static Message call(Kind kind, json::Value message) { return Message(kind, std::move(message), {}); }

  Kind kind() const { return kind_; }
  // The call's name and arguments (a command or a platform call only).
  const std::string& name() const { return message_["name"].get_ref<const std::string&>(); }
  const json::Value& args() const;
  const Reply& refusal() const { return refusal_; }

 private:
  Message(Kind kind, json::Value message, Reply refusal)
      : kind_(kind), message_(std::move(message)), refusal_(std::move(refusal)) {}

  Kind kind_;
  json::Value message_;
  Reply refusal_;
};

class Bridge {
 public:
  // Everything is borrowed and must outlive the bridge.
  Bridge(const AppContext& context, StateRegistry& states, Platform& platform, CommandHandler handler,
         PlatformHost& host);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Answers one message posted by the document at `page_uri`; `message` is the posted
  // text, or nothing when the page posted something that is not a text. A document off the
  // program's own origin runs nothing. Never throws.
  std::string answer(std::string_view page_uri, std::optional<std::string_view> message);

  // `answer` in two steps. `read` parses and checks the message, and takes a part into the
  // message it belongs to; it may run on any thread, one message at a time, in the order
  // posted. `run` runs what it asks, on the main thread when `needs_main_thread` says so,
  // and returns the envelope. Neither throws.
  Message read(std::string_view page_uri, std::optional<std::string_view> message);
  static bool needs_main_thread(const Message& message);
  std::string run(const Message& message);

  // Whether the page has asked to hear of close requests (listen_close).
  bool close_listened() const { return close_listened_; }

 private:
  // The message in the posted text; `parted` when the text was assembled from parts.
  Message read_message(std::string_view message, bool parted = false);
  Message take_part(json::Value& message);
  Reply run_call(const Message& message);
  Reply platform_call(std::string_view name, const json::Value& args);

  const AppContext& context_;
  StateRegistry& states_;
  Platform& platform_;
  CommandHandler handler_;
  PlatformHost& host_;
  bool close_listened_ = false;

  // The message whose parts are coming in, if any: only one at a time.
  struct Parted {
    std::uint64_t id = 0;
    std::uint64_t count = 0;
    std::uint64_t next = 0;  // the index of the part expected next
    std::string name;
    std::string text;  // the parts' texts so far
  };
  std::optional<Parted> parted_;
};

// A message's text and what keeps its bytes alive (the web engine's own buffer, say); the
// keeper may be let go on any thread.
struct MessageText {
  std::string_view text;
  std::shared_ptr<const void> keeper;
};

// Takes a posted message's text out of the web engine, on the queue's thread: nothing when
// the page posted something that is not a text.
using MessageReader = std::function<std::optional<MessageText>()>;

// Answers the page's messages one at a time, in the order they were posted, each exactly
// once. A message is read, and run unless it needs the main thread, on a thread of the
// queue's own, so that a large save does not hold the window; later messages wait behind
// the one still running. While a command runs on the main thread, within the loop of its
// native dialog or of the web engine, the messages posted meanwhile are answered there at
// once, as they come: the window's close during a long export is one. Used from the main
// thread only.
class MessageQueue {
 public:
  // Runs `task` on the main thread later; callable from any thread.
  using MainThread = std::function<void(std::function<void()> task)>;
  // Takes a message's envelope, on the main thread.
  using Answer = std::function<void(const std::string& envelope)>;

  // The bridge must outlive the queue.
  MessageQueue(Bridge& bridge, MainThread main_thread);
  // Waits for the message being read or run off the main thread; the messages still
  // waiting are never answered (the program is ending).
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Without a thread of its own (none could be started) the message is answered at once.
  void post(std::string page_uri, MessageReader text, Answer answer);

 private:
  struct Job {
    std::string page_uri;
    MessageReader text;
  };

  void start_next();
  void answer_waiting_at_once();
  void work();
  // On the main thread: runs there what must, then answers.
  void finish(Message message);
  void finish(const std::string& envelope);

  Bridge& bridge_;
  MainThread main_thread_;
  // Main thread only: the messages not yet started, and the answer of the one under way.
  std::deque<std::pair<Job, Answer>> waiting_;
  std::optional<Answer> running_;
  bool running_on_main_thread_ = false;
  // False once the queue is gone, for tasks handed to the main thread that run after it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> handed_;  // the next message for the queue's thread
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace talvo
