#include "platform/test/start_up_marks.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "serve.hpp"

namespace talvo::test_hooks {
namespace {

// Runs at document start, before the page's script. The page builds what its first frame
// shows while its script runs (before DOMContentLoaded), waits for that frame (a frame
// callback, then a task) and wires the rest in that task: a frame callback asked for at
// DOMContentLoaded runs after the page's, and the task it queues after the page's. When no
// frame comes (a window hidden at start) the page goes on after a second, and so does this.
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
  document.addEventListener("DOMContentLoaded", () => {
    afterFrame(() => mark("talvo:bootstrapped"));
    setTimeout(() => mark("talvo:bootstrapped"), 1000);
    const shell = document.querySelector(".app-shell");
    if (!shell) return;
    new MutationObserver((_, observer) => {
      observer.disconnect();
      afterFrame(() => mark("talvo:start-view-painted"));
    }).observe(shell, { attributes: true, attributeFilter: ["data-mobile-view"] });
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
