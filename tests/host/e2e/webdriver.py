"""A small W3C WebDriver client for WebKitWebDriver, with a time-out on every step."""

import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request

STEP_TIMEOUT_S = 30
# A new session starts the program and its web process: on a loaded machine that alone can take
# longer than a step.
SESSION_TIMEOUT_S = 90

# Key values of the W3C WebDriver key actions.
CONTROL = "\ue009"
SHIFT = "\ue008"
END = "\ue010"
BACKSPACE = "\ue003"


class WebDriverError(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """One WebKitWebDriver process on a free local port."""

    def __init__(self, env, cwd=None, stderr=subprocess.DEVNULL):
        self.port = free_port()
        # The program inherits the driver's streams; a pipe nobody reads
        # would stall it once full, so they go to a file or nowhere.
        self.proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"],
            env=env, cwd=cwd, stdout=stderr, stderr=stderr)
        self.base = f"http://127.0.0.1:{self.port}"
        deadline = time.monotonic() + STEP_TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                self.request("GET", "/status", timeout=2)
                return
            except (OSError, WebDriverError):
                time.sleep(0.1)
        self.close()
        raise WebDriverError("WebKitWebDriver did not start")

    def request(self, method, path, body=None, timeout=STEP_TIMEOUT_S):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as res:
                return json.loads(res.read() or b"null").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError(f"{method} {path}: {e.code} {e.read().decode(errors='replace')}") from None

    def session(self, binary, args=(), browser_name="Velmor"):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": browser_name,
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)},
        }}}
        value = self.request("POST", "/session", caps, timeout=SESSION_TIMEOUT_S)
        return Session(self, value["sessionId"])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Session:
    def __init__(self, driver, sid):
        self.driver = driver
        self.sid = sid

    def _req(self, method, path, body=None, timeout=STEP_TIMEOUT_S):
        return self.driver.request(method, f"/session/{self.sid}{path}", body, timeout)

    def execute(self, script, *args, timeout=STEP_TIMEOUT_S):
        """Runs a script in the page; `timeout` bounds the wait for a page that is busy meanwhile."""
        return self._req("POST", "/execute/sync", {"script": script, "args": list(args)}, timeout)

    def execute_async(self, script, *args, timeout=STEP_TIMEOUT_S):
        return self._req("POST", "/execute/async", {"script": script, "args": list(args)},
                         timeout=timeout + 5)

    def set_script_timeout(self, ms):
        self._req("POST", "/timeouts", {"script": ms})

    def navigate(self, url):
        return self._req("POST", "/url", {"url": url})

    def url(self):
        return self._req("GET", "/url")

    def title(self):
        return self._req("GET", "/title")

    def window_rect(self):
        return self._req("GET", "/window/rect")

    def set_window_rect(self, **rect):
        return self._req("POST", "/window/rect", rect)

    def close_window(self):
        return self._req("DELETE", "/window")

    def find(self, selector):
        """The first element matching a CSS selector, or an XPath when it starts with "/"."""
        using = "xpath" if selector.startswith("/") else "css selector"
        found = self._req("POST", "/element", {"using": using, "value": selector})
        return next(iter(found.values()))

    def click(self, selector):
        return self._req("POST", f"/element/{self.find(selector)}/click", {})

    def send_keys(self, selector, text):
        return self._req("POST", f"/element/{self.find(selector)}/value", {"text": text})

    def press(self, *keys):
        """Presses the keys together and lets them go in reverse order, like a shortcut."""
        down = [{"type": "keyDown", "value": k} for k in keys]
        up = [{"type": "keyUp", "value": k} for k in reversed(keys)]
        self._req("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": down + up}]})
        self._req("DELETE", "/actions")

    def wait_for(self, script, timeout=STEP_TIMEOUT_S, *args):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.execute(script, *args)
            if last:
                return last
            time.sleep(0.1)
        raise WebDriverError(f"timed out waiting for: {script} (last: {last!r})")

    def delete(self):
        try:
            self.driver.request("DELETE", f"/session/{self.sid}", timeout=5)
        except (OSError, WebDriverError):
            pass


def xvfb(display_env):
    """Starts Xvfb on a free display; returns (process, DISPLAY).

    -noreset: by default the server starts over when its last client leaves, and a program
    that connects during that turns away with "failed to open the display"; between two
    programs of a test there is often no other client."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=display_env)
    os.close(w)
    buf = b""
    deadline = time.monotonic() + STEP_TIMEOUT_S
    with os.fdopen(r, "rb") as f:
        while not buf.endswith(b"\n") and time.monotonic() < deadline:
            chunk = f.read(1)
            if not chunk:
                break
            buf += chunk
    if not buf.strip():
        proc.kill()
        raise WebDriverError("Xvfb did not start")
    return proc, ":" + buf.decode().strip()
