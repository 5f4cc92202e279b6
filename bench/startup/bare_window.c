// The engine's own start-up, for comparison: a GTK 3 window of Talvo's size holding a
// WebKitGTK view that loads a one-line page, with nothing else. It exits when closed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>Une ligne de texte.</p>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
