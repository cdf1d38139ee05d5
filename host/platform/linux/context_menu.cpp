/*
 * Cuts WebKit's context menu down to copy, edit, input-method and spelling items.
 * reduce_context_menus_of connects on_context_menu, which runs reduce_context_menu on each menu
 * before it shows and hides the menu when nothing survives. The reduction walks the items once,
 * collects what goes, then removes it, so that no separator opens the menu, follows another
 * separator or ends the menu.
 */
#include "platform/linux/context_menu.hpp"

#include <vector>

namespace noralux::platform {
namespace {

bool is_separator(WebKitContextMenuItem* item) {
  return webkit_context_menu_item_is_separator(item) != FALSE;
}

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* /*hit*/, gpointer /*data*/) {
  // TRUE stops the menu from showing at all.
  return reduce_context_menu(menu) ? TRUE : FALSE;
}

}  // namespace

bool keeps_context_menu_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

bool reduce_context_menu(WebKitContextMenu* menu) {
  // Collected first: removing while walking the item list would invalidate it.
  std::vector<WebKitContextMenuItem*> gone;
  // Starting true makes a leading separator count as a double and drops it, e.g. [sep, Copy]
  // becomes [Copy].
  bool last_kept_is_separator = true;  // no separator at the top
  WebKitContextMenuItem* trailing_separator = nullptr;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; link = link->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    if (is_separator(item)) {
      if (last_kept_is_separator) {
        gone.push_back(item);
      } else {
        last_kept_is_separator = true;
        // Kept only for now: a later separator before any kept item is dropped as a double, and if
        // no kept item follows, this one is removed after the loop. E.g. [Copy, sep, Reload, sep,
        // Paste] becomes [Copy, sep, Paste].
        trailing_separator = item;
      }
      continue;
    }
    if (keeps_context_menu_action(webkit_context_menu_item_get_stock_action(item))) {
      last_kept_is_separator = false;
      trailing_separator = nullptr;
    } else {
      gone.push_back(item);
    }
  }
  if (trailing_separator != nullptr)
    gone.push_back(trailing_separator);
  for (WebKitContextMenuItem* item : gone)
    webkit_context_menu_remove(menu, item);
  // Counted after the removals; true makes on_context_menu return TRUE, so an empty menu is never
  // shown.
  return webkit_context_menu_get_n_items(menu) == 0;
}

void reduce_context_menus_of(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace noralux::platform
