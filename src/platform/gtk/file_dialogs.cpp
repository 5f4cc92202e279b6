/*
 * Shows GTK's own file choosers and a question box, and turns the user's answer into an optional
 * path or a bool. Opening and saving share `run`, which sets up the filters, blocks in the
 * dialog's loop and lets the dialog go before it returns. Cancelling or closing a dialog gives no
 * path, or false for the question.
 */
#include "platform/gtk/file_dialogs.hpp"

#include <gtk/gtk.h>

#include "text/ascii.hpp"

namespace talvo::gtk {

// Each ASCII letter becomes a two-case set and everything else is copied as it is: "7z" gives
// "*.7[zZ]". A glob character in the extension would therefore keep its special meaning.
std::string case_insensitive_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    if (text::is_ascii_letter(c)) {
      pattern += '[';
      pattern += text::ascii_to_lower(c);
      pattern += text::ascii_to_upper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

namespace {

std::optional<std::string> run(const FileDialogRequest& request, GtkFileChooserAction action, bool confirm_overwrite) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), nullptr, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes ownership
  }
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // With false the chooser hands back the path of an existing file without asking anything.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, confirm_overwrite);
    if (request.suggested_name) gtk_file_chooser_set_current_name(chooser, request.suggested_name->c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // GTK returns null for a choice that has no local path, so even an accepted dialog can give
    // nothing. The string is ours to free.
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      chosen = path;
      g_free(path);
    }
  }
  // `chooser` is the same object under another type, so the path has to be read before this.
  g_object_unref(dialog);
  return chosen;
}

}  // namespace

std::optional<std::string> NativeFileDialogs::choose_file_to_open(const FileDialogRequest& request) {
  return run(request, GTK_FILE_CHOOSER_ACTION_OPEN, false);
}

std::optional<std::string> NativeFileDialogs::choose_file_to_save(const FileDialogRequest& request,
                                                                  bool confirm_overwrite) {
  return run(request, GTK_FILE_CHOOSER_ACTION_SAVE, confirm_overwrite);
}

bool NativeFileDialogs::confirm_replace(const ReplaceQuestion& question) {
  // The message goes in through "%s" so that a percent sign in it, as in a file name, is shown and
  // not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             question.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), question.replace_label.c_str(), GTK_RESPONSE_ACCEPT);
  // Enter alone must not replace a file. Escape or closing the window gives another response than
  // accept, which also counts as no.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const bool replace = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(dialog);
  return replace;
}

}  // namespace talvo::gtk
