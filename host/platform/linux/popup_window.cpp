#include "platform/linux/popup_window.hpp"

namespace noralux::platform {
namespace {

constexpr const char* kAddressBarKey = "noralux-address-bar";

void show_address(WebKitWebView* view, GParamSpec* /*property*/, gpointer data) {
  const gchar* uri = webkit_web_view_get_uri(view);
  gtk_entry_set_text(GTK_ENTRY(data), uri != nullptr ? uri : "");
}

}  // namespace

GtkWidget* build_popup_window(WebKitWebView* view, GdkPixbuf* icon) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  if (icon != nullptr)
    gtk_window_set_icon(GTK_WINDOW(window), icon);

  // Shown, selectable and copyable, never typed into: the page decides where it goes.
  GtkWidget* address = gtk_entry_new();
  gtk_editable_set_editable(GTK_EDITABLE(address), FALSE);
  gtk_widget_set_can_focus(address, TRUE);
  gtk_entry_set_icon_from_icon_name(GTK_ENTRY(address), GTK_ENTRY_ICON_PRIMARY,
                                    "channel-secure-symbolic");
  g_object_set_data(G_OBJECT(window), kAddressBarKey, address);
  g_signal_connect_object(view, "notify::uri", G_CALLBACK(show_address), address,
                          static_cast<GConnectFlags>(0));
  show_address(view, nullptr, address);

  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), address, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  return window;
}

void fit_popup_page(GtkWidget* window) {
  GtkEntry* bar = popup_address_bar(window);
  if (bar == nullptr)
    return;
  // Measured once the bar has its style: the page keeps its 500 × 650, as sizes
  // given to window.open count the page; the bar sits above it.
  int bar_height = 0;
  gtk_widget_get_preferred_height(GTK_WIDGET(bar), nullptr, &bar_height);
  gtk_window_resize(GTK_WINDOW(window), kPopupWidth, kPopupHeight + bar_height);
}

GtkEntry* popup_address_bar(GtkWidget* window) {
  gpointer bar = g_object_get_data(G_OBJECT(window), kAddressBarKey);
  return bar != nullptr ? GTK_ENTRY(bar) : nullptr;
}

}  // namespace noralux::platform
