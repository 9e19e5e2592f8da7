// The single-instance layer on Windows: a named mutex, and a hidden message
// window found by its class and title that receives WM_COPYDATA from a
// second launch. Built only for Windows; texts cross to UTF-16 with U+FFFD
// for what is not valid Unicode.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "velmor/shell/single_instance.hpp"
#include "velmor/shell/windows_text.hpp"

namespace velmor::shell {

namespace {

// Owns the mutex and the message window for one launch. A first launch calls create_mutex and then
// create_window; a later one calls create_mutex and then send_to_running. Both are undone by
// release, which the destructor also calls. Windows wants DestroyWindow and ReleaseMutex on the
// thread that created the window and took the mutex. It cannot be copied, because a copy would
// close the same handles and the window holds a pointer to this object.
class WindowsInstance final : public InstancePlatform {
 public:
  WindowsInstance() = default;
  WindowsInstance(const WindowsInstance&) = delete;
  WindowsInstance& operator=(const WindowsInstance&) = delete;
  ~WindowsInstance() override { release(); }

  bool create_mutex(const InstanceNames& names) override {
    mutex_ = CreateMutexW(nullptr, TRUE, to_wide(names.mutex).c_str());
    // Read straight after the call, before another system call can overwrite it. For an existing
    // name CreateMutexW still returns a valid handle, so only the error code tells the two cases
    // apart.
    const DWORD error = GetLastError();
    // A second launch keeps its handle to the existing mutex until it ends.
    owns_mutex_ = mutex_ != nullptr && error != ERROR_ALREADY_EXISTS;
    return error != ERROR_ALREADY_EXISTS;
  }

  Sent send_to_running(const InstanceNames& names, std::uint64_t tag, const Bytes& data,
                       std::chrono::milliseconds timeout) override {
    const std::wstring class_name = to_wide(names.window_class);
    const std::wstring title = to_wide(names.window_title);
    HWND window = FindWindowW(class_name.c_str(), title.c_str());
    if (!window) return Sent::NoWindow;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Windows lets only certain processes take the foreground. This launch passes its right on to
    // the running one, and does so before sending, so that the receiver may raise its window while
    // it handles the message.
    if (process != 0) AllowSetForegroundWindow(process);
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(tag);
    copy.cbData = static_cast<DWORD>(data.size());
    // The field is not const, hence the cast; the receiver must treat the data as read-only. The
    // buffer has to live until the send returns.
    copy.lpData = const_cast<std::uint8_t*>(data.data());
    DWORD_PTR result = 0;
    // The result is not looked at: answered or timed out, the launch ends.
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                        static_cast<UINT>(timeout.count()), &result);
    return Sent::Delivered;
  }

  bool create_window(const InstanceNames& names, Receiver receive) override {
    // Stored before the window exists, so the window procedure finds it with the first message.
    receive_ = std::move(receive);
    instance_ = GetModuleHandleW(nullptr);
    class_name_ = to_wide(names.window_class);
    const std::wstring title = to_wide(names.window_title);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance_;
    wc.lpszClassName = class_name_.c_str();
    if (!RegisterClassExW(&wc)) return false;
    // Of no size, and styled to stay out of the taskbar, take no activation and let clicks
    // through. It is a real top-level window, not a message-only one, because FindWindowW does not
    // find those. The last argument reaches WM_CREATE as lpCreateParams.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                              class_name_.c_str(), title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
    if (!window_) return false;
    SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    return true;
  }

  // Clears each handle after giving it up, so a second call, such as the one from the destructor,
  // does nothing.
  void release() override {
    if (window_) {
      DestroyWindow(window_);
      window_ = nullptr;
    }
    if (mutex_) {
      // Only the thread that owns a mutex may release it. A second launch has just a handle, which
      // it closes.
      if (owns_mutex_) ReleaseMutex(mutex_);
      CloseHandle(mutex_);
      mutex_ = nullptr;
      owns_mutex_ = false;
    }
  }

  std::string current_directory() const override {
    // With no buffer the call returns the size including the final NUL, and with one it returns
    // the length without it: "C:\w" gives 5, then 4.
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    // A length that does not fit means the directory changed to a longer one between the two
    // calls. The result is then empty instead of cut off.
    if (length == 0 || length >= needed) return {};
    return from_wide(std::wstring_view(buffer.data(), length));
  }

  // The program's own name comes first, as on the command line, so the receiver of a hand-over
  // finds it at index 0.
  std::vector<std::string> arguments() const override {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return out;
    for (int i = 0; i < count; ++i) out.push_back(from_wide(argv[i]));
    // CommandLineToArgvW returns the pointers and the texts in one block, so a single LocalFree
    // releases them all.
    LocalFree(argv);
    return out;
  }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_CREATE: {
        // The window keeps the layer (and through it the application and
        // the callback) until it is destroyed.
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
      }
      case WM_DESTROY:
        // Cuts the link to the object, so a message that still arrives during destruction finds no
        // receiver.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return 0;
      case WM_COPYDATA: {
        auto* self = reinterpret_cast<WindowsInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!self || !copy || !self->receive_) return TRUE;
        // The data is valid only while this message is handled, so the receiver must copy what it
        // keeps. A null pointer is passed on as an empty span, whatever length came with it.
        const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
        const std::span<const std::uint8_t> data(bytes, bytes ? copy->cbData : 0);
        return static_cast<LRESULT>(self->receive_(static_cast<std::uint64_t>(copy->dwData), data));
      }
      default:
        // WM_NCCREATE has to reach the default procedure, which sets the title that FindWindowW
        // later matches.
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  HANDLE mutex_ = nullptr;
  bool owns_mutex_ = false;
  HINSTANCE instance_ = nullptr;
  std::wstring class_name_;
  HWND window_ = nullptr;
  Receiver receive_;
};

}  // namespace

std::unique_ptr<InstancePlatform> make_instance_platform() { return std::make_unique<WindowsInstance>(); }

// The Windows form of the factory: it supplies the platform layer, so the caller only needs the
// callback.
std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback cb) {
  return make_single_instance_service(std::move(cb), make_instance_platform());
}

}  // namespace velmor::shell
