#pragma once
// The window a page opens (window.open, target=_blank): a 500 × 650 page, centred
// on the screen, resizable, with the address of what it shows in a read-only bar
// above the page, so the user can see where a payment is made.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace noralux::platform {

inline constexpr int kPopupWidth = 500;
inline constexpr int kPopupHeight = 650;

// Builds the window around `view` (not yet shown). `icon` may be null.
GtkWidget* build_popup_window(WebKitWebView* view, GdkPixbuf* icon);

// Sizes a window built above, once shown, so its page is 500 × 650 under the bar.
void fit_popup_page(GtkWidget* window);

// The address bar of a window built above, or null for any other window.
GtkEntry* popup_address_bar(GtkWidget* window);

}  // namespace noralux::platform
