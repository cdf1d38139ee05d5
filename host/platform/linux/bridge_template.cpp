/*
 * Holds the page-side bridge script as one raw string. The script returns at once if window
 * already has its own __NORALUX_IPC__, then captures fetch and the JSON functions before page code
 * can replace them. invoke sends a whole byte-array argument as a raw octet-stream body and
 * anything else as JSON. It posts the body with the key header to the channel address ending in
 * the URI-encoded command name, then reads the reply-kind header: bytes yields an ArrayBuffer,
 * json yields parsed JSON, and anything else becomes a thrown Error with the body text. Every
 * failure, thrown or rejected, reaches the caller as a rejected promise carrying an Error.
 * Callbacks sit in a Map under increasing ids; __deliver ignores unknown ids and removes
 * once-callbacks before calling them.
 */
#include "platform/linux/bridge_template.hpp"

namespace noralux::platform {
namespace {

// Every command travels the byte channel: its scheme handler knows which web view
// sent the request, which a script message handler cannot tell apart from the
// pop-ups that share its content manager.
constexpr std::string_view kTemplate = R"bridge((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__NORALUX_IPC__')) return;

  var KEY = '__NORALUX_INVOKE_KEY__';
  var OS_NAME = '__NORALUX_OS_NAME__';
  var CHANNEL = 'noralux-ipc://localhost/';

  // Captured before any page script runs, so later replacements do not see the key.
  var nativeFetch = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var encodeComponent = encodeURIComponent;

  var callbacks = new Map();
  var nextCallbackId = 1;

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }

  // Nested byte arrays travel as arrays of numbers.
  function replacer(_key, value) {
    return isBytes(value) ? Array.from(bytesOf(value)) : value;
  }

  function hostError(reason) {
    if (reason instanceof Error) return reason;
    if (typeof reason === 'string') return new Error(reason);
    if (reason && typeof reason.message === 'string') return new Error(reason.message);
    return new Error(String(reason));
  }

  function viaChannel(cmd, args) {
    var raw = isBytes(args);
    var body = raw ? bytesOf(args).slice() : stringify(args, replacer);
    // The key only ever sits in objects built here as literals without a
    // prototype: defining their members runs no setter, and fetch's reading of
    // its options (signal, mode, Symbol.iterator of the headers ...) finds no
    // getter the page could have put on Object.prototype.
    return nativeFetch(CHANNEL + encodeComponent(cmd), {
      __proto__: null,
      method: 'POST',
      headers: {
        __proto__: null,
        'Content-Type': raw ? 'application/octet-stream' : 'application/json',
        'Noralux-Invoke-Key': KEY,
      },
      body: body,
    }).then(function (response) {
      var kind = response.headers.get('Noralux-Reply');
      if (kind === 'bytes') return response.arrayBuffer();
      if (kind === 'json') return response.text().then(parse);
      return response.text().then(function (text) {
        throw new Error(text);
      });
    });
  }

  function invoke(cmd, args, _options) {
    if (args === undefined) args = {};
    try {
      return viaChannel(String(cmd), args).catch(function (reason) {
        throw hostError(reason);
      });
    } catch (reason) {
      return Promise.reject(hostError(reason));
    }
  }

  function transformCallback(callback, once) {
    var id = nextCallbackId++;
    callbacks.set(id, { callback: callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(value);
  }

  Object.defineProperty(window, '__NORALUX_IPC__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      osName: OS_NAME,
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)bridge";

}  // namespace

// Returns a view of the constant literal above, so it stays valid for the whole run; the text
// still carries both placeholder strings, which the caller must replace before injecting it.
std::string_view bridge_script_template() {
  return kTemplate;
}

}  // namespace noralux::platform
