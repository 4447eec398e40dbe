/*
 * Builds the JavaScript that turns page calls into messages to the shell and shell answers back
 * into promises. A call is posted as JSON text, and its answer arrives as a rejection even on
 * success, so `replied` sorts it by the first character: `1{"a":2}` resolves to the object, `0not
 * found` rejects with "not found", and text with neither mark is thrown unchanged. Events take
 * another way: the shell runs `__deliver`, which walks a copy of the `handlers` map, so a handler
 * may unlisten during delivery, and one that throws does not stop the rest.
 */
#include "platform/webkit.bridge.h"

namespace vemora::platform {
namespace {

// The page side of the bridge, as `window.__VEMORA__`. Every message is a
// JSON text; every reply is a text whose first character says success
// ("1" + JSON) or failure ("0" + error text), so a rejection carries the
// plain error string. The shell sends the reply as the message's error
// text; a failure of WebKit's own carries no such mark and is passed on.
constexpr const char* kBridgeCore = R"JS(
(() => {
  if (window.__VEMORA__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vemora;
  if (!handler) return;
  const decode = (text) => {
    if (typeof text !== 'string' || text.length === 0) throw 'no reply';
    if (text[0] === '1') return JSON.parse(text.slice(1));
    throw text.slice(1);
  };
  const asText = (error) => (typeof error === 'string' ? error : String((error && error.message) || error));
  const replied = (error) => {
    const text = asText(error);
    if (text[0] === '1' || text[0] === '0') return decode(text);
    throw text;
  };
  const post = (message) => handler.postMessage(JSON.stringify(message)).then(decode, replied);

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const asBytes = (args) => {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return null;
  };

  const invoke = (cmd, args = {}) => {
    const bytes = asBytes(args);
    if (bytes) return post({ kind: 'invoke', cmd, bytes: toBase64(bytes) });
    return post({ kind: 'invoke', cmd, args });
  };

  const handlers = new Map();
  const unlisten = (event, id) => {
    handlers.delete(id);
    return post({ kind: 'unlisten', event, id }).then(() => undefined);
  };
  const listen = (event, handler) =>
    post({ kind: 'listen', event }).then((id) => {
      handlers.set(id, { event, handler });
      return () => unlisten(event, id);
    });
  const once = (event, handler) => {
    let stop = null;
    let done = false;
    return listen(event, (message) => {
      if (done) return;
      done = true;
      if (stop) stop();
      handler(message);
    }).then((unlistenFn) => {
      stop = unlistenFn;
      if (done) unlistenFn();
      return unlistenFn;
    });
  };
  const emit = (event, payload) =>
    post({ kind: 'emit', event, payload: JSON.stringify(payload === undefined ? null : payload) }).then(() => undefined);
  const deliver = (event, payload) => {
    for (const entry of Array.from(handlers.values())) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, payload }); } catch (error) { console.error(error); }
    }
  };
  const startDragging = () => post({ kind: 'start_dragging' });
  const openUrl = (url) => post({ kind: 'open', url: String(url) });

  // Drag-move of this window on a primary-button press on an element that
  // carries the attribute itself (not on its children).
  window.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute('data-drag-region')) return;
    event.preventDefault();
    startDragging().catch(() => {});
  }, true);

  const api = { invoke, listen, once, emit, startDragging, openUrl };
  Object.defineProperty(api, '__deliver', { value: deliver });
  window.__VEMORA__ = Object.freeze(api);
})();
)JS";

// Link clicks that leave the page's origin go to the system's handler.
constexpr const char* kLinkHandling = R"JS(
(() => {
  const api = window.__VEMORA__;
  if (!api) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented) return;
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !link.href) return;
    const blankPrimary = event.button === 0 && !event.metaKey && !event.altKey && link.target === '_blank';
    if (!blankPrimary && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href, window.location.href); } catch (error) { return; }
    if (url.origin === window.location.origin || !schemes.includes(url.protocol)) return;
    event.preventDefault();
    api.openUrl(url.href).catch((error) => console.error(error));
  });
})();
)JS";

}  // namespace

std::string bridge_script(bool link_handling) {
  // The core goes first and stands alone. It leaves at once when `window.__VEMORA__` exists, so a
  // second run in the same page keeps the first run's listeners. Binary arguments become text in
  // slices of 0x8000 bytes, since one call with too many arguments can fail in the engine: 70000
  // bytes go as 32768, 32768 and 4464, joined before the single `btoa`.
  std::string script = kBridgeCore;
  // Must follow the core: this part reads `window.__VEMORA__` once as it starts and, finding none,
  // adds no click listener. It listens in the bubbling phase, so a page handler that already
  // called `preventDefault` keeps the click. A plain left click on a link to another origin stays
  // with the page; with `target="_blank"`, Ctrl or Shift it goes to `openUrl`, provided the scheme
  // is listed.
  if (link_handling) script += kLinkHandling;
  return script;
}

}  // namespace vemora::platform
