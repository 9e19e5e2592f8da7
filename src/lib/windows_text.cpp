/*
 * Converts between the host's UTF-8 and the system's UTF-16, and turns a system error code into
 * UTF-8 text that ends with the code.
 */
#include "velmor/host/windows_text.hpp"

#include "velmor/shell/text.hpp"

namespace velmor::host {

std::wstring to_wide(std::string_view utf8) {
  const std::u16string s = shell::utf8_to_utf16(utf8);
  // Code units are copied unchanged, as wchar_t is 16 bits on Windows.
  return std::wstring(s.begin(), s.end());
}

std::string from_wide(std::wstring_view wide) {
  const std::u16string s(wide.begin(), wide.end());
  return shell::utf16_to_utf8(s);
}

std::string windows_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : L"Unknown error";
  if (buffer) LocalFree(buffer);
  // System messages usually end in a line break, which would otherwise split the text from the
  // code added below.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return from_wide(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmor::host
