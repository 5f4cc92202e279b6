/*
 * Turns the page's messages into JSON answers. Bridge checks the sender's origin, parses the text
 * into a Message, gathering long ones from parts, then runs it as a command or a platform call;
 * exceptions become rejections. MessageQueue sends one message at a time to its worker thread,
 * which reads it and runs it unless it needs the main thread; the answer is delivered on the main
 * thread, which then starts the next. The mutex guards only the hand-over and the stop flag: the
 * waiting queue and the running answer have no lock, so post belongs on the main thread too.
 */
#include "bridge.hpp"

#include <algorithm>
#include <exception>

#include "json/writer.hpp"
#include "platform_call.hpp"
#include "serve.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

// The JSON reader's reasons quote what it read last, which may be most of the message.
std::string parse_reason(std::string reason) {
  constexpr std::string_view kLastRead = "last read: ";
  const std::size_t at = reason.find(kLastRead);
  if (at == std::string::npos) return reason;
  // The explanation before the echo is kept whole; only what follows the marker is shortened.
  const std::size_t echo = at + kLastRead.size();
  return reason.substr(0, echo) + text::shortened(std::string_view(reason).substr(echo));
}

// Reads the text and then the message; the text is let go before the message runs.
Message read(Bridge& bridge, std::string_view page_uri, const MessageReader& reader) {
  std::optional<MessageText> text;
  try {
    text = reader();
  } catch (const std::exception& ex) {
    return Message::refused(Reply::rejection_text(std::string("internal error: ") + ex.what()));
  } catch (...) {
    return Message::refused(Reply::rejection_text("internal error"));
  }
  // A reader that yields no text is passed on as nullopt, so the origin is still checked before
  // the missing text is refused.
  return bridge.read(page_uri, text ? std::optional<std::string_view>(text->text) : std::nullopt);
}

void deliver(const MessageQueue::Answer& answer, const std::string& envelope) {
  try {
    answer(envelope);
  } catch (...) {
    // This page's promise is lost; the messages after it are still answered.
  }
}

}  // namespace

std::string envelope(const Reply& reply) {
  // The reply's json is pasted in as it stands, so it must already be valid JSON: a success of
  // null becomes {"ok":null}.
  return std::string(reply.ok ? "{\"ok\":" : "{\"err\":") + reply.json + "}";
}

Bridge::Bridge(const AppContext& context, StateRegistry& states, Platform& platform, CommandHandler handler,
               PlatformHost& host)
    : context_(context), states_(states), platform_(platform), handler_(std::move(handler)), host_(host) {}

const json::Value& Message::args() const {
  static const json::Value kNoArgs = nullptr;
  const auto it = message_.find("args");
  return it == message_.end() ? kNoArgs : *it;
}

std::string Bridge::answer(std::string_view page_uri, std::optional<std::string_view> message) {
  return run(read(page_uri, message));
}

Message Bridge::read(std::string_view page_uri, std::optional<std::string_view> message) {
  try {
    // This comes before any parsing, so a message from elsewhere cannot disturb the parts being
    // gathered.
    if (!on_own_origin(page_uri))
      return Message::refused(Reply::rejection_text("message refused: not from the program's own origin"));
    if (!message) return Message::refused(Reply::rejection_text("message must be a JSON text"));
    return read_message(*message);
  } catch (const std::exception& ex) {
    return Message::refused(Reply::rejection_text(std::string("internal error: ") + ex.what()));
  } catch (...) {
    return Message::refused(Reply::rejection_text("internal error"));
  }
}

// Refusals and accepted parts only need a ready reply, so they can be answered from the worker
// thread.
bool Bridge::needs_main_thread(const Message& message) {
  switch (message.kind()) {
    case Message::Kind::Platform:
      return true;
    case Message::Kind::Command:
      return runs_on_main_thread(message.name());
    case Message::Kind::Refused:
    case Message::Kind::PartTaken:
      return false;
  }
  return true;
}

std::string Bridge::run(const Message& message) {
  try {
    return envelope(run_call(message));
  } catch (const std::exception& ex) {
    return envelope(Reply::rejection_text(std::string("internal error: ") + ex.what()));
  } catch (...) {
    return envelope(Reply::rejection_text("internal error"));
  }
}

Message Bridge::read_message(std::string_view text, bool parted) {
  auto message = json::parse(text, {.track_duplicate_keys = false, .replace_lone_surrogates = true});
  if (!message)
    return Message::refused(Reply::rejection_text("invalid message: " + parse_reason(std::move(message.error()))));
  const json::Value& m = *message;
  // The order matters: operator[] on a const value requires the key to exist, and get_ref below
  // throws if the value is not a string.
  if (!m.is_object() || !m.contains("kind") || !m["kind"].is_string() || !m.contains("name") ||
      !m["name"].is_string())
    return Message::refused(Reply::rejection_text("invalid message: expected {\"kind\",\"name\",\"args\"}"));
  const std::string& kind = m["kind"].get_ref<const std::string&>();
  if (kind == "command") return Message::call(Message::Kind::Command, std::move(*message));
  if (kind == "platform") return Message::call(Message::Kind::Platform, std::move(*message));
  // An assembled message may not be a part itself: with parted set it falls through to the
  // refusal, so reading never nests more than once.
  if (kind == "part" && !parted) return take_part(*message);
  return Message::refused(Reply::rejection_text("invalid message kind: " + text::shortened(kind)));
}

Message Bridge::take_part(json::Value& message) {
  const std::string& name = message["name"].get_ref<const std::string&>();
  static const json::Value kNoArgs = json::Value::object();
  const auto found = message.find("args");
  const json::Value& args = found != message.end() && found->is_object() ? *found : kNoArgs;
  const auto count_field = [&](const char* key) -> std::optional<std::uint64_t> {
    const auto it = args.find(key);
    // Negative and fractional numbers count as missing, so -1 or 1.0 makes the part invalid.
    if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
  };
  const std::optional<std::uint64_t> id = count_field("id"), index = count_field("index"), count = count_field("count");
  const auto text_field = args.find("text");
  // An index below count also proves that count is at least 1, which the division further down
  // relies on.
  if (!id || !index || !count || *index >= *count || text_field == args.end() || !text_field->is_string()) {
    parted_.reset();
    return Message::refused(
        Reply::rejection_text("invalid part: expected {\"id\",\"index\",\"count\",\"text\"} with index < count"));
  }
  const std::string& text = text_field->get_ref<const std::string&>();
  // A part out of its message's order ends that message: the page sends no more of it.
  const auto refuse = [&](const std::string& reason) {
    parted_.reset();
    return Message::refused(Reply::rejection_text("part " + std::to_string(*index) + " of " + std::to_string(*count) +
                                                  " of message " + std::to_string(*id) + " refused: " + reason));
  };
  const std::string too_long = "the message would be longer than " + std::to_string(kMaxMessageBytes) + " bytes";
  if (*index == 0) {
    // A first part always starts afresh, dropping any message left unfinished.
    parted_.reset();
    // Takes the first part's size as that of all the others, and divides because a product could
    // overflow. With a limit of 100 bytes and 4 parts, 25 bytes pass and 26 are refused. It also
    // keeps the product in the reservation below within the limit.
    if (text.size() > kMaxMessageBytes / *count) return refuse(too_long);
    std::string assembled;
    // Room for all the parts as the first one foretells them, but no more than a large
    // document's worth on a count alone: a longer message grows as its parts come.
    constexpr std::uint64_t kMostReserved = std::uint64_t{256} << 20;
    assembled.reserve(std::min<std::uint64_t>(*count * text.size(), kMostReserved));
    parted_.emplace(Parted{*id, *count, 0, name, std::move(assembled)});
  } else if (!parted_) {
    return refuse("no message is coming in parts");
  } else if (*id != parted_->id || *count != parted_->count || *index != parted_->next) {
    return refuse("expected part " + std::to_string(parted_->next) + " of " + std::to_string(parted_->count) +
                  " of message " + std::to_string(parted_->id));
  } else if (name != parted_->name) {
    return refuse("its name " + text::shortened(name) + " is not its message's, " + text::shortened(parted_->name));
  } else if (text.size() > kMaxMessageBytes - parted_->text.size()) {
    return refuse(too_long);
  }
  // The gathered text never exceeds kMaxMessageBytes, so the subtraction in the check above cannot
  // wrap around.
  parted_->text.append(text);
  parted_->next = *index + 1;
  // Of 3 parts, indexes 0 and 1 stop here with a mere acknowledgement; index 2 brings next to 3
  // and goes on to the reading.
  if (parted_->next < parted_->count) return Message::part_taken();

  // The state is emptied before the text is read, so a message that turns out invalid leaves
  // nothing behind for the next part.
  const Parted whole = std::move(*parted_);
  parted_.reset();
  Message assembled = read_message(whole.text, /*parted=*/true);
  // A refused message keeps its own reason. Any other must bear the name its parts announced.
  if (assembled.kind() != Message::Kind::Refused && assembled.name() != whole.name)
    return Message::refused(Reply::rejection_text("message in parts refused: its name " +
                                                  text::shortened(assembled.name()) + " is not its parts', " +
                                                  text::shortened(whole.name)));
  return assembled;
}

Reply Bridge::run_call(const Message& message) {
  switch (message.kind()) {
    case Message::Kind::Refused:
      return message.refusal();
    case Message::Kind::PartTaken:
      return Reply::success("null");
    case Message::Kind::Platform:
      return platform_call(message.name(), message.args());
    case Message::Kind::Command: {
      std::optional<Reply> reply;
      if (handler_) reply = handler_(CommandCall{message.name(), &message.args()}, states_, platform_);
      // An empty reply means the handler does not know the name; having no handler at all ends the
      // same way.
      return reply ? std::move(*reply) : unknown_command_rejection(message.name());
    }
  }
  return Reply::rejection_text("internal error");
}

Reply Bridge::platform_call(std::string_view name, const json::Value& args) {
  const auto call = platform_call_named(name);
  if (!call) return Reply::rejection_text("platform call " + text::shortened(name) + " not allowed");
  const Arguments arguments(args, name);
  switch (*call) {
    case PlatformCall::AppVersion:
      return Reply::success(json::quoted(context_.package.version));
    case PlatformCall::PlatformVersion:
      return Reply::success(json::quoted(host_.engine_version()));
    case PlatformCall::SetTitle: {
      auto title = arguments.text("title");
      if (!title) return std::move(title.error());
      host_.set_window_title(*title);
      return Reply::success("null");
    }
    case PlatformCall::Destroy:
      host_.destroy_window_soon();
      return Reply::success("null");
    case PlatformCall::ListenClose:
      close_listened_ = true;
      return Reply::success("null");
    case PlatformCall::UnlistenClose:
      close_listened_ = false;
      return Reply::success("null");
    case PlatformCall::SetSpellCheckingLanguage: {
      auto locale = arguments.text("locale");
      if (!locale) return std::move(locale.error());
      host_.set_spell_checking_language(*locale);
      return Reply::success("null");
    }
    case PlatformCall::OpenUrl: {
      auto url = arguments.text("url");
      if (!url) return std::move(url.error());
      // The allow list must be consulted before the address is handed to the system.
      if (!context_.urls.allows(*url))
        return Reply::rejection_text("url not allowed on the configured scope: " + text::shortened(*url));
      if (auto opened = platform_.urls->open(*url); !opened) return Reply::rejection_text(opened.error());
      return Reply::success("null");
    }
  }
  return Reply::rejection_text("platform call " + text::shortened(name) + " not allowed");
}

MessageQueue::MessageQueue(Bridge& bridge, MainThread main_thread)
    : bridge_(bridge), main_thread_(std::move(main_thread)) {
  try {
    // Started in the body, when all members are initialised, since work uses the mutex and the
    // condition at once.
    thread_ = std::thread([this] { work(); });
  } catch (...) {
    // Without a thread of its own the queue answers each message at once.
  }
}

// Tasks already sent to the main thread hold a copy of alive_ and do nothing once it is false, as
// they would otherwise use a destroyed queue. The join waits for the message being worked on.
MessageQueue::~MessageQueue() {
  *alive_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MessageQueue::post(std::string page_uri, MessageReader text, Answer answer) {
  waiting_.emplace_back(Job{std::move(page_uri), std::move(text)}, std::move(answer));
  // While a command holds the main thread, running_ stays occupied and start_next would do
  // nothing. If that command runs its own event loop and awaits the page, the message has to be
  // answered here.
  if (!thread_.joinable() || running_on_main_thread_) {
    answer_waiting_at_once();
    return;
  }
  start_next();
}

void MessageQueue::answer_waiting_at_once() {
  while (!waiting_.empty()) {
    auto [job, answer] = std::move(waiting_.front());
    // Removed before it runs: the call may come back into post, whose own loop must not find the
    // same job.
    waiting_.pop_front();
    const std::string reply = bridge_.run(read(bridge_, job.page_uri, job.text));
    job.text = nullptr;
    deliver(answer, reply);
  }
}

void MessageQueue::start_next() {
  // A single message is out at a time, and running_ holds its answer until finish clears it.
  if (running_ || waiting_.empty()) return;
  auto [job, answer] = std::move(waiting_.front());
  waiting_.pop_front();
  running_ = std::move(answer);
  {
    std::lock_guard lock(mutex_);
    handed_ = std::move(job);
  }
  wake_.notify_all();
}

void MessageQueue::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || handed_; });
      // Stopping wins over a job just handed over, which is then dropped unread.
      if (stopping_) return;
      job = std::move(*handed_);
      handed_.reset();
    }
    // Bridge::read and Bridge::run never throw; what could (a copy, the hand-over) becomes
    // the message's refusal, so that it is still answered.
    std::function<void()> task;
    try {
      Message message = read(bridge_, job.page_uri, job.text);
      job.text = nullptr;
      if (Bridge::needs_main_thread(message)) {
        // std::function requires a copyable target, so the message travels behind a shared pointer
        // and is moved out when the task runs.
        task = [this, alive = alive_, message = std::make_shared<Message>(std::move(message))]() mutable {
          if (*alive) finish(std::move(*message));
        };
      } else {
        // The command runs here, on the worker thread; only its finished reply crosses over.
        task = [this, alive = alive_, reply = bridge_.run(message)] {
          if (*alive) finish(reply);
        };
      }
    } catch (...) {
      task = [this, alive = alive_] {
        if (*alive) finish(envelope(Reply::rejection_text("internal error")));
      };
    }
    try {
      main_thread_(std::move(task));
    } catch (...) {
      // Nothing can reach the main thread: the program is out of memory.
    }
  }
}

void MessageQueue::finish(Message message) {
  running_on_main_thread_ = true;
  // Those posted since this message was read, once the command's own loop runs.
  main_thread_([this, alive = alive_] {
    // If the command ran no loop of its own, this task comes after it, finds the flag lowered and
    // leaves the waiting messages to start_next.
    if (*alive && running_on_main_thread_) answer_waiting_at_once();
  });
  const std::string reply = bridge_.run(message);
  // Bridge::run turns exceptions into replies, so the flag comes down even when the command fails.
  running_on_main_thread_ = false;
  finish(reply);
}

void MessageQueue::finish(const std::string& envelope) {
  Answer answer = std::move(*running_);
  // Cleared before delivery, because the answer may post another message, which can then start at
  // once; the start_next below finds it running and returns.
  running_.reset();
  deliver(answer, envelope);
  start_next();
}

}  // namespace talvo
