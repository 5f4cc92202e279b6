/*
 * Answers `talvo` requests with the program's own page files. serve_own_origin() registers
 * on_request() with a heap-allocated Origin, which the web context frees when it drops the scheme.
 * Each request then passes through serve(), which checks the origin, looks up the asset, adds the
 * answers given ahead to an HTML page and finishes the request with a response or an error.
 * Whatever fails on the way, the request still has to be finished, or the page would wait for it.
 */
#include "platform/gtk/scheme.hpp"

#include <webkit2/webkit2.h>

#include <exception>

#include "serve.hpp"

namespace talvo::gtk {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

struct Origin {
  const AppContext& context;
  AnswersAhead ahead;
};

void serve(WebKitURISchemeRequest* request, const Origin& origin) {
  const AppContext& context = origin.context;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!on_own_origin(uri ? uri : "")) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "not the program's origin");
  auto file = serve_asset(context.assets, webkit_uri_scheme_request_get_path(request));
  if (!file) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, file.error().c_str());
  // Other assets never call `ahead`, so they cannot use up answers meant for a page.
  if (file->is_html && origin.ahead) {
    if (const std::string answers = origin.ahead(); !answers.empty()) file->body = with_answers_ahead(file->body, answers);
  }
  // Taken after the answers went in, as the length must match the body sent.
  const gsize size = file->body.size();
  // `file` dies with this call while WebKit may read the stream later, so the bytes get a copy of
  // their own, which they free.
  GBytes* bytes = g_bytes_new_take(g_memdup2(file->body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
  if (file->is_html)
    soup_message_headers_append(headers, "Content-Security-Policy", context.served_content_security_policy().c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer origin) {
  // Nothing may throw through WebKit's callback.
  try {
    serve(request, *static_cast<const Origin*>(origin));
  } catch (const std::exception& ex) {
    // serve() finishes a request as its last step that can throw, so a request that lands here is
    // still open.
    finish_with_error(request, G_IO_ERROR_FAILED, ex.what());
  }
}

}  // namespace

void serve_own_origin(WebKitWebContext* web, const AppContext& context, AnswersAhead ahead) {
  webkit_web_context_register_uri_scheme(web, "talvo", on_request, new Origin{context, std::move(ahead)},
                                         +[](gpointer origin) { delete static_cast<Origin*>(origin); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "talvo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "talvo");
}

}  // namespace talvo::gtk
