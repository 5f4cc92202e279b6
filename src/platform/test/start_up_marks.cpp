#include "platform/test/start_up_marks.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "serve.hpp"

namespace talvo::test_hooks {
namespace {

// Runs at document start, before the page's script. The page's script builds its shell
// undrawn, with `data-start-view` "pending", and names the start view there once it is
// decided; the marks follow the frame after that. After every frame, until a second after the
// start view was painted, `window.__talvoStartFrames` gets what that frame showed: the start
// view ("pending": nothing drawn), the theme, the writing font and the shell's rendered text,
// so that a test can tell every frame the user saw from the settled one. When no frame comes
// (a window hidden at start) the marks are set a second after the shell is shown.
// `window.__talvoStartCalls` lists the bridge calls of the start, each with its name and
// when it was sent and answered, for the start-up bench.
constexpr const char* kMarks = R"js((() => {
  const mark = (name) => {
    if (performance.getEntriesByName(name, "mark").length === 0) performance.mark(name);
  };
  const afterFrame = (then) => requestAnimationFrame(() => setTimeout(then));
  document.getElementById = function (id) {
    if (id === "app") {
      delete document.getElementById;
      mark("talvo:script-start");
    }
    return Document.prototype.getElementById.call(this, id);
  };
  const calls = (window.__talvoStartCalls = []);
  try {
    const handler = window.webkit.messageHandlers.talvo;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      // A message that is not JSON still goes through: the bridge refuses it itself.
      let name = null;
      try {
        name = String(JSON.parse(message).name);
      } catch (error) {}
      const call = { name, sent: performance.now(), answered: null };
      if (calls.length < 100) calls.push(call);
      const answer = post(message);
      const answered = () => (call.answered = performance.now());
      answer.then(answered, answered);
      return answer;
    };
  } catch (error) {}
  const frames = (window.__talvoStartFrames = []);
  document.addEventListener("DOMContentLoaded", () => {
    const shell = document.querySelector(".app-shell");
    if (!shell) return;
    const root = document.documentElement;
    let settledAt = null;
    const record = () => {
      const at = performance.now();
      frames.push({
        at,
        view: shell.getAttribute("data-start-view"),
        theme: root.getAttribute("data-theme"),
        font: root.style.getPropertyValue("--writing-font-family"),
        text: shell.innerText,
      });
      if (settledAt === null || at - settledAt <= 1000) afterFrame(record);
    };
    afterFrame(record);
    const painted = () => {
      mark("talvo:start-view-painted");
      settledAt ??= performance.now();
    };
    const shown = () => {
      mark("talvo:start-view-shown");
      afterFrame(painted);
      setTimeout(painted, 1000);
    };
    const pending = () => shell.getAttribute("data-start-view") === "pending";
    if (!pending()) return shown();
    new MutationObserver((_, observer) => {
      if (pending()) return;
      observer.disconnect();
      shown();
    }).observe(shell, { attributes: true, attributeFilter: ["data-start-view"] });
  }, { once: true });
})();)js";

void (*made_before)(GObject*) = nullptr;

void add_marks(GObject* manager) {
  if (made_before) made_before(manager);
  const std::string own_pages = std::string(kOwnOrigin) + "*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kMarks, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(WEBKIT_USER_CONTENT_MANAGER(manager), script);
  webkit_user_script_unref(script);
}

}  // namespace

void add_start_up_marks() {
  // Every view gets its scripts from a content manager, made by the program or by WebKit: the
  // script goes into each as it is made. The class stays referenced for the program's life.
  auto* manager_class = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER));
  if (manager_class->constructed == add_marks) return;
  made_before = manager_class->constructed;
  manager_class->constructed = add_marks;
}

}  // namespace talvo::test_hooks
