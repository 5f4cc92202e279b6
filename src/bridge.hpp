#pragma once
// The program's side of the page's command bridge: one message text in, one envelope text
// out. The page posts {"kind":"command"|"platform","name":…,"args":…}; every message is
// answered exactly once with {"ok":<result>} or {"err":<rejection>}. The host only carries
// the texts between the web view and `Bridge::answer`.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

  // Whether the page has asked to hear of close requests (listen_close).
  bool close_listened() const { return close_listened_; }

 private:
  Reply answer_message(std::string_view message);
  Reply platform_call(std::string_view name, const json::Value& args);

  const AppContext& context_;
  StateRegistry& states_;
  Platform& platform_;
  CommandHandler handler_;
  PlatformHost& host_;
  bool close_listened_ = false;
};

}  // namespace talvo
