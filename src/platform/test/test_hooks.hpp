#pragma once
// Hooks compiled into talvo_desk_test only: driving the window through WebKitWebDriver,
// answering native dialogs from a file, and recording opened links instead of opening them.
#include <memory>

#include "platform/platform.hpp"

namespace talvo::test_hooks {

// True when the command line holds `--automation`.
bool automation_requested(int argc, char** argv);

// True when TALVO_TEST_DRAWING=never asks an automation session to draw as the production
// program does (hardware acceleration never), at the cost of the driver's screenshots.
bool production_drawing_requested();

// Dialogs answered from the file named by TALVO_TEST_DIALOGS, or null when it is unset.
std::unique_ptr<FileDialogs> scripted_dialogs_from_environment();

// Links appended to the file named by TALVO_TEST_URLS, or null when it is unset.
std::unique_ptr<UrlOpener> recorded_urls_from_environment();

}  // namespace talvo::test_hooks
