#pragma once
// Hooks of talvo_desk_test only, never of talvo_desk:
//   --automation              WebKitWebDriver may drive the window; it draws composited,
//                             which the driver's screenshots need;
//   TALVO_TEST_DRAWING=never  under automation, draw as the production program does
//                             (hardware acceleration never); screenshots then fail;
//   TALVO_TEST_DIALOGS=<file> native dialogs answered from the file, logged to <file>.log;
//   TALVO_TEST_URLS=<file>    allowed links appended to the file instead of opened;
//   TALVO_TEST_SESSION_FILE=<file>  under automation, "waiting" written to the file once the
//                             event loop runs, "started" once a driver's session starts.
#include "platform/gtk/application.hpp"

namespace talvo::test_hooks {

// Hands the services that the command line and the environment ask for to `builder`.
void apply(gtk::Builder& builder, int argc, char** argv);

}  // namespace talvo::test_hooks
