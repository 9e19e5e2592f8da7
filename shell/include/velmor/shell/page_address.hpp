#pragma once
// Reading the addresses the webview hands over, without a URI library.

#include <string>
#include <string_view>

namespace velmor::shell {

/// The origin of a document's address ("velmor://localhost" for
/// "velmor://localhost/about?x"): scheme and host in lower case, the port when
/// one is given. An address without an authority (data:, about:blank) or one
/// that cannot be read has the opaque origin "null".
std::string origin_of(std::string_view uri);

/// What follows the authority: path, query and fragment ("/about?x#y"); empty
/// when nothing does.
std::string_view request_target(std::string_view uri);

}  // namespace velmor::shell
