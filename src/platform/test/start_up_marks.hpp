#pragma once
// The page's start-up moments as performance marks, for the benches and the end-to-end
// harness. The page sets none itself: talvo_desk_test watches it from a user script.
//   talvo:script-start         the page's script begins, asking for its main element;
//   talvo:start-view-shown     every component is wired and the start view decided: the shell's
//                              `data-start-view` names it (not yet drawn);
//   talvo:start-view-painted   the frame that first shows the start view (library or editor)
//                              is drawn (set in the task after that frame).
// `window.__talvoStartFrames` lists what each frame showed, up to a second after that one.

namespace talvo::test_hooks {

// Adds the marks' script to every web view made from now on, for the pages of the program's
// own origin. Call before the application is built.
void add_start_up_marks();

}  // namespace talvo::test_hooks
