// Writes the arguments it was started with, one per line in UTF-8, to the
// file named by VELMOR_ARGV_OUT: what a started installer would have seen.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t out[MAX_PATH];
  if (!GetEnvironmentVariableW(L"VELMOR_ARGV_OUT", out, MAX_PATH)) return 2;
  // Written aside and renamed, so a reader never sees half of it.
  const std::wstring part = std::wstring(out) + L".part";
  FILE* f = _wfopen(part.c_str(), L"wb");
  if (!f) return 3;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
  }
  std::fclose(f);
  return MoveFileExW(part.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
