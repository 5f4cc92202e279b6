#include "bridge.hpp"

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
  const std::size_t echo = at + kLastRead.size();
  return reason.substr(0, echo) + text::shortened(std::string_view(reason).substr(echo));
}

}  // namespace

std::string envelope(const Reply& reply) {
  return std::string(reply.ok ? "{\"ok\":" : "{\"err\":") + reply.json + "}";
}

Bridge::Bridge(const AppContext& context, StateRegistry& states, Platform& platform, CommandHandler handler,
               PlatformHost& host)
    : context_(context), states_(states), platform_(platform), handler_(std::move(handler)), host_(host) {}

std::string Bridge::answer(std::string_view page_uri, std::optional<std::string_view> message) {
  try {
    if (!on_own_origin(page_uri))
      return envelope(Reply::rejection_text("message refused: not from the program's own origin"));
    if (!message) return envelope(Reply::rejection_text("message must be a JSON text"));
    return envelope(answer_message(*message));
  } catch (const std::exception& ex) {
    return envelope(Reply::rejection_text(std::string("internal error: ") + ex.what()));
  } catch (...) {
    return envelope(Reply::rejection_text("internal error"));
  }
}

Reply Bridge::answer_message(std::string_view text) {
  auto message = json::parse(text, {.track_duplicate_keys = false, .replace_lone_surrogates = true});
  if (!message) return Reply::rejection_text("invalid message: " + parse_reason(std::move(message.error())));
  const json::Value& m = *message;
  if (!m.is_object() || !m.contains("kind") || !m["kind"].is_string() || !m.contains("name") ||
      !m["name"].is_string())
    return Reply::rejection_text("invalid message: expected {\"kind\",\"name\",\"args\"}");
  const std::string& kind = m["kind"].get_ref<const std::string&>();
  const std::string& name = m["name"].get_ref<const std::string&>();
  static const json::Value kNoArgs = nullptr;
  const json::Value& args = m.contains("args") ? m["args"] : kNoArgs;
  if (kind == "command") {
    std::optional<Reply> reply;
    if (handler_) reply = handler_(CommandCall{name, &args}, states_, platform_);
    return reply ? std::move(*reply) : unknown_command_rejection(name);
  }
  if (kind == "platform") return platform_call(name, args);
  return Reply::rejection_text("invalid message kind: " + text::shortened(kind));
}

Reply Bridge::platform_call(std::string_view name, const json::Value& args) {
  const auto call = platform_call_named(name);
  if (!call) return Reply::rejection_text("platform call " + text::shortened(name) + " not allowed");
  const Arguments arguments(&args, name);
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
      if (!context_.urls.allows(*url))
        return Reply::rejection_text("url not allowed on the configured scope: " + text::shortened(*url));
      if (auto opened = platform_.urls->open(*url); !opened) return Reply::rejection_text(opened.error());
      return Reply::success("null");
    }
  }
  return Reply::rejection_text("platform call " + text::shortened(name) + " not allowed");
}

}  // namespace talvo
