// GTK's file printer adds each file it writes to the user's recent files (the desktop's
// list, on disk), a moment after the print. The engines' files are private and short-lived:
// they are taken out of the list in memory each time just before GTK writes it, so that
// they never reach the disk, even when the program is killed.
#include "platform/gtk/pdf_recent_files.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace talvo::gtk {
namespace {

std::vector<std::string>& printed_uris() {
  static std::vector<std::string> uris;
  return uris;
}

void (*gtk_recent_changed)(GtkRecentManager*) = nullptr;

void write_recent_without_engine_files(GtkRecentManager* manager) {
  std::erase_if(printed_uris(),
                [&](const std::string& uri) { return gtk_recent_manager_remove_item(manager, uri.c_str(), nullptr); });
  if (gtk_recent_changed) gtk_recent_changed(manager);
}

}  // namespace

void keep_printed_files_out_of_recent() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Every write of the recent list goes through the class's "changed" handler.
  auto* recent = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
  gtk_recent_changed = recent->changed;
  recent->changed = write_recent_without_engine_files;
}

void note_printed_file(std::string uri) { printed_uris().push_back(std::move(uri)); }

}  // namespace talvo::gtk
