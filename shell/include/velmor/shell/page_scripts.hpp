#pragma once
// Scripts the shell puts into its pages. Outside text never becomes script:
// the only variable parts are JSON values serialised by the JSON writer.

#include <string>
#include <string_view>

#include "velmor/shell/invoke.hpp"

namespace velmor::shell {

/// Name of the frozen global the document-start script defines; the page-side
/// service module looks for it (and `isDesktopHost` tests for it).
inline constexpr std::string_view kHostGlobal = "__VELMOR_HOST__";

/// The document-start script: gives pages of the application's own origin
/// the invoke key and the event dispatcher. Pages of any other origin get
/// nothing.
std::string host_bootstrap_script(std::string_view invoke_key);

/// The script that delivers one host event to the page's listeners.
std::string event_dispatch_script(std::string_view event, const Json& payload);

/// Posts to the "velmorReady" message handler once the page sets body
/// data-ready="1" (start-up measurements).
std::string ready_report_script();

/// The dialog service's message dialog.
inline constexpr std::string_view kMessageDialogCommand = "plugin:dialog|message";

/// The dialog service's page script: `alert` starts the message dialog with
/// its text and returns at once; `confirm` returns a promise of true when the
/// dialog, shown with the buttons "OkCancel", answers "Ok", of false for any
/// other answer, and fails when the dialog cannot be shown (a window the
/// permission table does not allow it, a page without the host).
std::string dialog_page_script();

}  // namespace velmor::shell
