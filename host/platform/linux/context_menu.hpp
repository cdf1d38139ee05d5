// The web view's context menu, reduced to what this app's pages need: copying and
// text editing. Nothing in it opens a new window, reloads or navigates the page.
#pragma once

#include <webkit2/webkit2.h>

namespace noralux::platform {

/// Whether a built-in item of the web view's context menu stays in the menu.
bool keeps_context_menu_action(WebKitContextMenuAction action);

/// Removes every other item and the separators left dangling; true when nothing is left.
bool reduce_context_menu(WebKitContextMenu* menu);

/// Applies the reduction to every context menu of `view`; an empty menu is not shown.
void reduce_context_menus_of(WebKitWebView* view);

}  // namespace noralux::platform
