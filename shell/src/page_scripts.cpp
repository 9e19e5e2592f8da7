/*
 * Builds, as text, the JavaScript that the shell runs in its pages. The bootstrap script defines
 * one frozen host object with the values for invoking commands and a table of event listeners.
 * Event scripts dispatch through that object and the dialog script reads it at each call, so both
 * depend on the bootstrap having run. C++ values enter the text through js_literal.
 */
#include "velmor/shell/page_scripts.hpp"

namespace velmor::shell {

namespace {
// ensure_ascii keeps the script plain ASCII, so no line or paragraph
// separator and no ill-formed byte can reach the script parser.
std::string js_literal(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}
}  // namespace

std::string host_bootstrap_script(std::string_view invoke_key) {
  std::string s;
  s += "(() => {\n";
  // A page of another origin leaves here, before the host object is made.
  s += "  if (window.location.origin !== " + js_literal(std::string(kAppOrigin)) + ") return;\n";
  s += "  const listeners = new Map();\n";
  s += "  const host = Object.freeze({\n";
  s += "    invokeKey: " + js_literal(std::string(invoke_key)) + ",\n";
  s += "    invokePath: " + js_literal(std::string(kInvokePathPrefix)) + ",\n";
  s += "    keyHeader: " + js_literal(std::string(kInvokeKeyHeader)) + ",\n";
  s += "    argsHeader: " + js_literal(std::string(kArgsHeader)) + ",\n";
  s += "    listen(event, handler) {\n";
  s += "      let set = listeners.get(event);\n";
  s += "      if (!set) { set = new Set(); listeners.set(event, set); }\n";
  // A fresh wrapper for each listen call: the same handler added twice runs twice, and each
  // returned function removes just its own entry.
  s += "      const entry = (payload) => handler(payload);\n";
  s += "      set.add(entry);\n";
  s += "      return () => { set.delete(entry); };\n";
  s += "    },\n";
  s += "    dispatch(message) {\n";
  s += "      const set = listeners.get(message.event);\n";
  s += "      if (!set) return;\n";
  // Runs over a copy, so a handler may add or remove listeners meanwhile; one that throws is
  // logged and the rest still run.
  s += "      for (const entry of [...set]) {\n";
  s += "        try { entry(message.payload); } catch (err) { console.error(err); }\n";
  s += "      }\n";
  s += "    },\n";
  s += "  });\n";
  s += "  Object.defineProperty(window, " + js_literal(std::string(kHostGlobal)) +
       ", { value: host, enumerable: false, configurable: false, writable: false });\n";
  s += "})();\n";
  return s;
}

std::string event_dispatch_script(std::string_view event, const Json& payload) {
  const Json message = {{"event", std::string(event)}, {"payload", payload}};
  const std::string global = js_literal(std::string(kHostGlobal));
  // On a page without the host object the event is dropped silently.
  return "(() => { const h = window[" + global + "]; if (h) h.dispatch(" + js_literal(message) +
         "); })();";
}

// The observer reports changes only, so data-ready must be set to 1 after this script has started.
// It disconnects before posting, which makes the report come once.
std::string ready_report_script() {
  return R"JS((() => {
  const ready = () => document.body && document.body.dataset.ready === '1';
  new MutationObserver((_, observer) => {
    if (!ready()) return;
    observer.disconnect();
    window.webkit.messageHandlers.velmorReady.postMessage('ready');
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
})();)JS";
}

// alert returns at once and only logs a failure. confirm returns a promise, which callers must
// await: it gives true for the answer "Ok", false for other answers, and rejects when the request
// fails.
std::string dialog_page_script() {
  std::string s;
  s += "(() => {\n";
  s += "  const command = " + js_literal(std::string(kMessageDialogCommand)) + ";\n";
  s += "  const global = " + js_literal(std::string(kHostGlobal)) + ";\n";
  s += R"JS(  const show = async (message, buttons) => {
    const h = window[global];
    if (!h) throw new Error('Command ' + command + ' is not available on this page');
    const res = await fetch(h.invokePath + encodeURIComponent(command), {
      method: 'POST',
      headers: { [h.keyHeader]: h.invokeKey, 'Content-Type': 'application/json' },
      body: JSON.stringify({ message, buttons }),
      cache: 'no-store',
      credentials: 'same-origin',
    });
    const text = await res.text();
    if (!res.ok) throw new Error(text);
    return text === '' ? null : JSON.parse(text);
  };
  const textOf = (args) => (args.length === 0 ? '' : String(args[0]));
  const replace = (name, fn) =>
    Object.defineProperty(window, name, { value: fn, writable: true, configurable: true, enumerable: true });
  replace('alert', function alert(...args) {
    show(textOf(args), 'Ok').catch((err) => console.error(err));
  });
  replace('confirm', function confirm(...args) {
    return show(textOf(args), 'OkCancel').then((answer) => answer === 'Ok');
  });
})();
)JS";
  return s;
}

}  // namespace velmor::shell
