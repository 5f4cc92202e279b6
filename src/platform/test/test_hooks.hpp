#pragma once
// Hooks of talvo_desk_test only, never of talvo_desk:
//   --automation              WebKitWebDriver may drive the window; it draws composited,
//                             which the driver's screenshots need;
//   TALVO_TEST_DRAWING=never  under automation, draw as the production program does
//                             (hardware acceleration never); screenshots then fail;
//   TALVO_TEST_DIALOGS=<file> native dialogs answered from the file, logged to <file>.log;
//   TALVO_TEST_URLS=<file>    allowed links appended to the file instead of opened.
#include <memory>

#include "platform/gtk/application.hpp"
#include "platform/platform.hpp"

namespace talvo::test_hooks {

// Hands the services that the command line and the environment ask for to `builder`.
void apply(gtk::Builder& builder, int argc, char** argv);

// True when the command line holds `--automation`.
bool automation_requested(int argc, char** argv);

// True when TALVO_TEST_DRAWING=never asks for the production drawing policy.
bool production_drawing_requested();

// Dialogs answered from the file named by TALVO_TEST_DIALOGS, or null when it is unset.
std::unique_ptr<FileDialogs> scripted_dialogs_from_environment();

// Links appended to the file named by TALVO_TEST_URLS, or null when it is unset.
std::unique_ptr<UrlOpener> recorded_urls_from_environment();

}  // namespace talvo::test_hooks
