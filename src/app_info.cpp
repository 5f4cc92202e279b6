/*
 * Answers with a constant JSON object whose two values are chosen by the preprocessor, so building
 * for another system or processor stops at compile time instead of reporting a wrong name.
 */
#include "app_info.hpp"

#include "json/writer.hpp"

namespace talvo {

namespace {

#if defined(__linux__)
constexpr std::string_view kOs = "linux";
#else
#error "unsupported operating system"
#endif

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
#error "unsupported architecture"
#endif

}  // namespace

Reply get_app_info_command(const Arguments&, CommandContext&) {
  json::Writer out;
  out.begin_object().key("os").string(kOs).key("arch").string(kArch).end_object();
  return Reply::success(std::move(out).finish());
}

}  // namespace talvo
