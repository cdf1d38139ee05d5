#pragma once
// The page-side half of the command channel, injected at document start into the
// main window's own pages. "__NORALUX_INVOKE_KEY__" and "__NORALUX_OS_NAME__" are
// substituted once at startup (bridge::build_bridge_script).
//
// It defines `window.__NORALUX_IPC__`:
//   invoke(cmd, args = {}, options) -> Promise of the JSON value, an ArrayBuffer for
//     a raw-bytes reply, or a rejection with an Error carrying the host's text.
//     Every call is a POST to the byte channel (command_message.hpp).
//     Raw bytes as the whole argument travel as a raw body; nested byte arrays and
//     typed arrays are sent as arrays of numbers.
//   transformCallback(fn, once) -> numeric id the host delivers values under
//   unregisterCallback(id)
// The host delivers a callback value by evaluating
//   window.__NORALUX_IPC__.__deliver(id, value)
// in the page (see event_family.hpp).
#include <string_view>

namespace noralux::platform {

std::string_view bridge_script_template();

}  // namespace noralux::platform
