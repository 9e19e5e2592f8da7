// Hooks that only test builds have: the automation session a WebDriver
// drives, the page log it reads, the "ready" report and page moments of
// the start-up benchmarks, and the dialogs' scripted answers.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app_gtk.hpp"
#include "velmor/shell/page_scripts.hpp"

namespace velmor::shell {

namespace {

// A driver attaches after the page has started; this records what it would
// have missed.
constexpr const char* kPageLogScript = R"JS((() => {
  const seen = { violations: [], errors: [] };
  Object.defineProperty(window, '__VELMOR_TEST_PAGE_LOG__', { value: seen });
  document.addEventListener('securitypolicyviolation',
    (e) => seen.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  window.addEventListener('error', (e) => seen.errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => seen.errors.push(String(e.reason)));
})();)JS";

// When the page reached what a person waits for, in milliseconds since the
// epoch (comparable with the clock of the process that started us), each at
// the first frame that shows it: the page ready, and each document's tree in
// its shown tab, by the document's name. A driver reads them after the fact,
// so the moments do not depend on when it attached or how often it looks.
constexpr const char* kMomentsScript = R"JS((() => {
  const moments = { ready: null, trees: Object.create(null) };
  Object.defineProperty(window, '__VELMOR_TEST_MOMENTS__', { value: moments });
  const seen = new Set();
  const at = (key, record) => {
    if (seen.has(key)) return;
    seen.add(key);
    requestAnimationFrame(() => record(performance.timeOrigin + performance.now()));
  };
  const look = () => {
    if (document.body && document.body.dataset.ready === '1') at('ready', (t) => { moments.ready = t; });
    for (const panel of document.querySelectorAll('section.panel.tab-shown')) {
      const name = panel.querySelector('.doc-name')?.textContent;
      if (!name || seen.has('tree:' + name)) continue;
      if (panel.querySelector('.jse-tree-mode .jse-json-node .jse-json-node')) {
        at('tree:' + name, (t) => { moments.trees[name] = t; });
      }
    }
  };
  new MutationObserver(look).observe(document, {
    childList: true, subtree: true, attributes: true, attributeFilter: ['class', 'data-ready'],
  });
})();)JS";

struct AutomationTarget {
  GtkApp* app;
  std::string name, version;
};

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer data) {
  // The driver drives the window the configuration made; the shell opens no
  // other window.
  return static_cast<AutomationTarget*>(data)->app->first_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(target->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), data);
}

}  // namespace

void install_test_hooks(GtkApp& app, const AppSetup& setup, WebKitWebContext* context,
                        WebKitUserContentManager* ucm) {
  if (setup.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    auto* target = new AutomationTarget{&app, setup.product_name, setup.version};
    g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), target,
                          [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); },
                          GConnectFlags{});
    app.add_page_script(kPageLogScript);
  }
  if (setup.report_ready) {
    g_signal_connect(ucm, "script-message-received::velmorReady",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                       std::fputs("ready\n", stdout);
                       std::fflush(stdout);
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(ucm, "velmorReady");
    app.add_page_script(ready_report_script());
    app.add_page_script(kMomentsScript);
  }
}

void answer_dialog_from_script(Invocation& inv, const Json& options, const std::string& script) {
  std::ifstream in(script);
  std::stringstream text;
  text << in.rdbuf();
  Json queue = Json::parse(text.str(), nullptr, false);
  if (!queue.is_array() || queue.empty()) {
    inv.responder.reject("no scripted dialog answer left");
    return;
  }
  Json answer = queue[0];
  queue.erase(queue.begin());
  std::ofstream(script, std::ios::trunc) << queue.dump();
  std::ofstream(script + ".log", std::ios::app)
      << Json{{"command", inv.command}, {"options", options}}.dump(-1, ' ', false, Json::error_handler_t::replace)
      << "\n";
  inv.responder.resolve(std::move(answer));
}

}  // namespace velmor::shell
