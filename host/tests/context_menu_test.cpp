// The web view's context menu keeps copying and text editing and nothing that opens a
// window, reloads or navigates.
#include "platform/linux/context_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/gobject_ptr.hpp"

namespace noralux::platform {
namespace {

using Action = WebKitContextMenuAction;

// One menu case: "what" labels failures, "given" is the menu in order, and "kept" is what should
// survive, in order.
struct MenuCase {
  const char* what;
  std::vector<Action> given;  // NO_ACTION stands for a separator
  std::vector<Action> kept;
};

// adopt takes ownership of the new menu, so it is released when the returned pointer goes out of
// scope.
GObjectPtr<WebKitContextMenu> build(const std::vector<Action>& actions) {
  auto menu = adopt(webkit_context_menu_new());
  for (Action action : actions) {
    // A NO_ACTION entry becomes a real separator item; any other entry becomes the stock item for
    // that action.
    webkit_context_menu_append(menu.get(),
                               action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                   ? webkit_context_menu_item_new_separator()
                                   : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

// Separators read back as NO_ACTION, so they compare equal to kSeparator in the expected lists.
std::vector<Action> actions_of(WebKitContextMenu* menu) {
  std::vector<Action> actions;
  for (GList* link = webkit_context_menu_get_items(menu); link != nullptr; link = link->next) {
    actions.push_back(
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(link->data)));
  }
  return actions;
}

constexpr Action kSeparator = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;

// The text-field case shows the cleanup: a run of two separators shrinks to one, and the separator
// left dangling after the removed last item goes away. The selected-text case drops its trailing
// separator the same way.
TEST(ContextMenu, KeepsCopyingAndEditingOnly) {
  const std::vector<MenuCase> cases = {
      {"a card (a link with an image)",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK},
       {}},
      {"the page background",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {}},
      {"selected text",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, kSeparator, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
      {"a text field",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSeparator,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI}},
      {"a video",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE,
        WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN},
       {}},
  };
  for (const MenuCase& c : cases) {
    auto menu = build(c.given);
    // The menu is edited in place, and the return value reports whether nothing is left.
    const bool empty = reduce_context_menu(menu.get());
    EXPECT_EQ(actions_of(menu.get()), c.kept) << c.what;
    // An emptied menu must report empty, and a menu with survivors must not.
    EXPECT_EQ(empty, c.kept.empty()) << c.what;
  }
}

}  // namespace
}  // namespace noralux::platform
