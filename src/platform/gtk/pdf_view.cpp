// The PDF engine's offscreen view: its settings, its loads and the signals that end them,
// the navigation it refuses, and the loss of its web process.
#include "platform/gtk/pdf_view.hpp"

#include <utility>

namespace talvo::gtk {
namespace {

// Nothing may be fetched: the page is self-contained, images and fonts only as data URLs.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

constexpr const char* kBlankUri = "about:blank";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) v->navigation_open = false;
  if (event == WEBKIT_LOAD_FINISHED) v->load_ended({});
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  static_cast<PdfView*>(data)->load_ended(std::string("Chargement de la page impossible (") + (uri ? uri : "") +
                                          ") : " + (error ? error->message : ""));
  return TRUE;
}

// Only the engine's own loads may navigate, to the blank base of the page and before it
// commits; links, refreshes and new windows are refused.
gboolean on_pdf_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && v->navigation_open) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (g_strcmp0(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)), kBlankUri) == 0)
      return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* v = static_cast<PdfView*>(data);
  v->usable = false;
  v->loading = false;
  if (v->ahead) v->ahead->failed = true;
  v->ahead_ended();
  if (v->idle_wait) v->idle_wait->finish();
  if (!v->job) return;
  v->job->current().fail(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                               ? "Le processus de rendu a dépassé sa limite de mémoire pendant la création du PDF."
                               : "Le processus de rendu s’est arrêté pendant la création du PDF.");
}

}  // namespace

PdfView::PdfView(WebKitWebContext* context) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", FALSE, "enable-javascript-markup", FALSE, "enable-page-cache", FALSE,
      "enable-html5-local-storage", FALSE, "enable-html5-database", FALSE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                      "default-content-security-policy", kContentSecurityPolicy, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_pdf_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 1100);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
}

PdfView::~PdfView() {
  // A watchdog may leave the web process busy; it must not call back into a dead view.
  g_signal_handlers_disconnect_by_data(view, this);
  drop_ahead();
  webkit_web_view_terminate_web_process(view);
  gtk_widget_destroy(window);
}

void PdfView::drop_ahead() {
  if (ahead && ahead->operation) g_signal_handlers_disconnect_by_data(ahead->operation, this);
  if (ahead) g_clear_object(&ahead->operation);
  ahead.reset();
}

void PdfView::ahead_ended() {
  if (!ahead || !ahead->operation) return;
  g_signal_handlers_disconnect_by_data(ahead->operation, this);
  g_clear_object(&ahead->operation);
  if (idle_wait)
    idle_wait->finish();
  else if (usable && page.size() > kKeptPageBytes)
    load("");  // no export came yet: a large layout gives back its memory meanwhile
}

void PdfView::load(const std::string& html) {
  loading = true;
  navigation_open = true;
  loading_page = html;
  page.clear();
  webkit_web_view_load_html(view, html.c_str(), kBlankUri);
}

void PdfView::load_ended(std::string error) {
  if (!loading) return;
  loading = false;
  navigation_open = false;
  if (error.empty()) page = std::move(loading_page);
  loading_page.clear();
  auto then = std::exchange(when_loaded, nullptr);
  if (job && error.empty())
    job->load.finish();
  else if (job)
    job->load.fail(std::move(error));
  else if (idle_wait)
    idle_wait->finish();
  else if (then && error.empty())
    then();
}

}  // namespace talvo::gtk
