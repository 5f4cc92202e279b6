#pragma once
#include "dispatch.hpp"

namespace talvo {

// {"os","arch"} of the build, whatever arguments come with the call.
Reply get_app_info_command(const Arguments& args, CommandContext& context);

}  // namespace talvo
