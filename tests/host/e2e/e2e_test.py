"""End to end: the real program under Xvfb, driven through WebKitWebDriver.

Needs VELMOR_BIN (the built test-build program). Every step has its own
time-out, so a hang fails the test instead of stalling the run.
"""

import glob
import hashlib
import json
import os
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from webdriver import BACKSPACE, CONTROL, END, SHIFT, STEP_TIMEOUT_S, Driver, WebDriverError, xvfb
from x11 import drag_pointer, rename_window, request_close, window_icons, window_titles

BIN = os.environ.get("VELMOR_BIN", "")
# The build's default application identifier: it names the folder of the window state.
IDENTIFIER = "app.velmor.editor"
EXIT_TIMEOUT_S = 20
NO_UPDATE_FEED = "--update-endpoint=https://127.0.0.1:9/download/latest.json"
READY_TIMEOUT_S = 90

# Records the program's exit code: the driver starts this in its place.
WRAPPER = """#!/bin/sh
"$VELMOR_BIN" "$@"
echo $? > "$VELMOR_EXIT_FILE"
"""

CALL_JS = """
const [name, args, key, done] = arguments;
const h = window.__VELMOR_HOST__;
fetch(h.invokePath + encodeURIComponent(name), {
  method: 'POST',
  headers: { [h.keyHeader]: key === null ? h.invokeKey : key, 'Content-Type': 'application/json' },
  body: JSON.stringify(args),
}).then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'), text: await r.text() }),
        (e) => done({ error: String(e) }));
"""


BYTES_CALL_JS = """
const [name, args, bytes, done] = arguments;
const h = window.__VELMOR_HOST__;
fetch(h.invokePath + encodeURIComponent(name), {
  method: 'POST',
  headers: { [h.keyHeader]: h.invokeKey, 'Content-Type': 'application/octet-stream',
             [h.argsHeader]: encodeURIComponent(JSON.stringify(args)) },
  body: new Uint8Array(bytes),
}).then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'),
                            bytes: Array.from(new Uint8Array(await r.arrayBuffer())) }),
        (e) => done({ error: String(e) }));
"""


def setUpModule():
    global XVFB, DISPLAY, ROOT
    if not BIN or not os.access(BIN, os.X_OK):
        raise RuntimeError("VELMOR_BIN must name the built program")
    ROOT = tempfile.mkdtemp(prefix="velmor-e2e-")
    XVFB, DISPLAY = xvfb(dict(os.environ))


def tearDownModule():
    XVFB.terminate()
    XVFB.wait(timeout=10)
    shutil.rmtree(ROOT, ignore_errors=True)


BOM = b"\xef\xbb\xbf"
SHOWN_PANEL = "//*[contains(concat(' ', @class, ' '), ' tab-shown ')]"
TAB_NAMES_JS = "return [...document.querySelectorAll('.tab .tab-name')].map((e) => e.textContent)"
CURRENT_TAB_JS = "const t = window.velmorTabs; const p = t.panel(t.current()); return [p.name, p.path, p.dirty]"
# The current tab's record in the workspace store, once every write so far is done.
STORED_TAB_JS = """
const done = arguments[arguments.length - 1];
const t = window.velmorTabs;
const id = t.current();
t.flush().then(() => {
  const req = indexedDB.open('velmor-desktop', 1);
  req.onsuccess = () => {
    const get = req.result.transaction('kv', 'readonly').objectStore('kv').get('tab:' + id);
    get.onsuccess = () => { req.result.close(); done(get.result); };
  };
});
"""


def wait_until(probe, timeout_s=20):
    """Polls until probe() answers something true and returns it; the last answer on time-out."""
    deadline = time.monotonic() + timeout_s
    last = probe()
    while not last and time.monotonic() < deadline:
        time.sleep(0.1)
        last = probe()
    return last


# How often a window loads its page again after the page's web process ended, within a minute.
CRASH_RELOADS = 2


def descendants(pid):
    """The processes below pid, by /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def _named_below(root_pid, prefix):
    return [pid for pid in descendants(root_pid) if process_name(pid).startswith(prefix)]


def kill_web_processes(root_pid, sparing=frozenset(), timeout_s=60):
    """Ends the engine's web process below root_pid as a crash would (SIGKILL), once one runs
    that is not among `sparing` (those already ended); answers the pids ended."""
    pids = wait_until(lambda: set(_named_below(root_pid, "WebKitWebProces")) - set(sparing), timeout_s)
    if not pids:
        raise AssertionError("no web process to end")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    return pids


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def read_pipe(path, timeout_s=30):
    """What one writer puts into the named pipe, read once it has written and closed it."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        data = b""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.2)
            chunk = os.read(fd, 1 << 16) if ready else None
            if chunk:
                data += chunk
            elif chunk == b"" and data:
                return data  # the writer has closed its end
            elif chunk == b"":
                time.sleep(0.05)  # no writer yet
        raise AssertionError(f"nothing was written to {path} within {timeout_s} s")
    finally:
        os.close(fd)


def read_line(proc, timeout_s=30):
    ready, _, _ = select.select([proc.stdout], [], [], timeout_s)
    return proc.stdout.readline().strip() if ready else None


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if proc.stdout:
        proc.stdout.close()


class Launch:
    """One start of the program through the driver, in its own profile."""

    def __init__(self, profile, args=(), cwd=None, extra_env=None):
        os.makedirs(profile, exist_ok=True)
        self.exit_file = os.path.join(profile, "exit-code")
        if os.path.exists(self.exit_file):
            os.remove(self.exit_file)
        wrapper = os.path.join(profile, "velmor-wrapper")
        write_text(wrapper, WRAPPER)
        os.chmod(wrapper, stat.S_IRWXU)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
        env.update({
            "DISPLAY": DISPLAY,
            "HOME": profile,
            "XDG_CONFIG_HOME": os.path.join(profile, "config"),
            "XDG_DATA_HOME": os.path.join(profile, "data"),
            "XDG_CACHE_HOME": os.path.join(profile, "cache"),
            "VELMOR_BIN": BIN,
            "VELMOR_EXIT_FILE": self.exit_file,
            "NO_AT_BRIDGE": "1",
        })
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # The single instance's lock and socket live here: each profile is a user of its own.
        runtime = os.path.join(profile, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        env.update(extra_env or {})
        self.env = env
        self.log_path = os.path.join(profile, "program.log")
        self.log = open(self.log_path, "ab")
        self.driver = Driver(env, cwd=cwd, stderr=self.log)
        try:
            # When the driver was asked to start the program: the start-up benchmarks count from it.
            self.started_at = time.time()
            # The page's own update checks go to a closed local port, never out of the machine;
            # a test of updates names its own feed after this.
            self.session = self.driver.session(wrapper, ["--automation", NO_UPDATE_FEED, *args])
        except Exception as e:
            self.driver.close()
            self.log.close()
            # What the program and the driver said is the one clue to a start that never answered.
            with open(self.log_path, "rb") as f:
                said = f.read()[-4000:].decode(errors="replace")
            raise RuntimeError(f"the program did not start a session: {e}\n--- its log:\n{said}") from e

    def wait_ready(self):
        # The interface's start-up is the slowest step, most of all on a busy machine.
        self.session.wait_for("return document.body && document.body.dataset.ready === '1'", READY_TIMEOUT_S)

    def call(self, name, args=None, key=None, timeout=10):
        self.session.set_script_timeout(timeout * 1000)
        return self.session.execute_async(CALL_JS, name, args or {}, key, timeout=timeout)

    def call_bytes(self, name, args, data, timeout=10):
        self.session.set_script_timeout(timeout * 1000)
        return self.session.execute_async(BYTES_CALL_JS, name, args, list(data), timeout=timeout)

    def close_and_wait(self):
        """Closes the window the way a user would and returns the exit code."""
        if not os.path.exists(self.exit_file):
            try:
                self.session.close_window()
            except (OSError, WebDriverError):
                pass  # the driver may lose the program as it ends
        deadline = time.monotonic() + EXIT_TIMEOUT_S
        while time.monotonic() < deadline and not os.path.exists(self.exit_file):
            time.sleep(0.1)
        self.session.delete()
        self.driver.close()
        self.log.close()
        with open(self.exit_file) as f:
            return int(f.read().strip())

    def second_launch(self, args, cwd, timeout_s=60):
        """Starts the program again beside this one, as a user would; answers the finished
        process and how long it ran, in seconds."""
        start = time.monotonic()
        proc = subprocess.run([BIN, *args], cwd=cwd, env=self.env, capture_output=True, text=True,
                              timeout=timeout_s)
        return proc, time.monotonic() - start

    def program_pid(self):
        pids = [p for p in descendants(self.driver.proc.pid) if process_name(p) == "velmor"]
        if len(pids) != 1:
            raise AssertionError(f"not one program below the driver: {pids}")
        return pids[0]

    def program_log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()


def x_client_accepted(display):
    """Connects to the display as a bare X client; whether the server accepted it."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(STEP_TIMEOUT_S)
        try:
            s.connect(f"/tmp/.X11-unix/X{display.lstrip(':')}")
            # The connection set-up: little-endian, protocol 11.0, no authorization.
            s.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
            return s.recv(1) == b"\x01"
        except OSError:
            return False


class DisplayTest(unittest.TestCase):
    def test_a_program_started_as_the_last_one_leaves_gets_the_display(self):
        # Each connection here is the display's only client, as one program of a test is
        # after the one before it has closed.
        refused = [i for i in range(1000) if not x_client_accepted(DISPLAY)]
        self.assertEqual(refused, [])


class HostEndToEnd(unittest.TestCase):
    def profile(self, name):
        return os.path.join(ROOT, self.id().rsplit(".", 1)[-1], name)

    def test_starts_on_the_embedded_page_and_answers_host_commands(self):
        work = self.profile("work")
        os.makedirs(os.path.join(work, "folder"))
        for name in ("a.json", "b.json"):
            write_text(os.path.join(work, name), "{}")
        app = Launch(self.profile("p"), ["a.json", "folder", "missing.json", "b.json", "/dev/zero"], cwd=work)
        try:
            app.wait_ready()
            self.assertTrue(app.session.url().startswith("velmor://localhost/"))
            page_log = app.session.execute("return window.__VELMOR_TEST_PAGE_LOG__")
            self.assertEqual(page_log["violations"], [], "content-security policy violations")
            self.assertTrue(app.session.execute("return window.isSecureContext"))
            rect = app.session.window_rect()
            self.assertEqual((rect["width"], rect["height"]), (1280, 820))
            self.assertEqual((rect["x"], rect["y"]), ((1920 - 1280) // 2, (1080 - 820) // 2), "centred")
            # The default icon from the configuration is the window's (and the task bar's).
            title = wait_until(lambda: next((t for t in window_titles(DISPLAY) if t.endswith("Velmor")), None))
            icons = window_icons(DISPLAY, title)
            self.assertTrue(icons and all(w > 0 and h > 0 for w, h in icons), icons)
            small = app.session.set_window_rect(width=300, height=200)
            self.assertEqual((small["width"], small["height"]), (640, 420), "the minimum size holds")

            # The page takes the start-up files itself and opens them as tabs; the list is
            # handed over once.
            app.session.wait_for("const t = document.body.textContent; "
                                 "return t.includes('a.json') && t.includes('b.json')")
            again = app.call("take_open_files")
            self.assertEqual((again["status"], json.loads(again["text"])), (200, []))
            # Tabs remember their files by absolute path, so a later start from another folder
            # cannot read or overwrite a different file of the same relative name.
            paths = app.session.execute(
                "const t = window.velmorTabs; return t.order().map((id) => t.panel(id).path).filter(Boolean)")
            self.assertEqual(paths, [os.path.join(work, "a.json"), os.path.join(work, "b.json")])
            self.assertEqual(app.call("reveal_in_folder", {"path": "/no/such"})["text"], "not found: /no/such")
            unknown = app.call("Take_open_files")
            self.assertEqual((unknown["status"], unknown["text"]), (404, "Command Take_open_files not found"))
            refused = app.call("plugin:dialog|message")
            self.assertEqual(refused["text"], "Command plugin:dialog|message not allowed by ACL")

            # A wrong key gets no answer at all, while the next good call does.
            app.session.execute("""
                const h = window.__VELMOR_HOST__; window.__guess = 'waiting';
                fetch(h.invokePath + 'take_open_files', { method: 'POST', headers: { [h.keyHeader]: 'guess' },
                  body: '{}' }).then(() => { window.__guess = 'answered'; }, () => { window.__guess = 'failed'; });""")
            self.assertTrue(wait_until(lambda: "wrong invoke key" in app.program_log()), "the call was not dropped")
            self.assertEqual(app.call("take_open_files")["status"], 200)
            self.assertEqual(app.session.execute("return window.__guess"), "waiting",
                             "a call with a wrong key was answered")
            self.assertEqual(app.session.execute("return window.__VELMOR_TEST_PAGE_LOG__.errors"), [])

            # A page of any other origin in the same window never sees the key, and even
            # with the key its calls are refused.
            key = app.session.execute("return window.__VELMOR_HOST__.invokeKey")
            app.session.navigate("data:text/html,<p>elsewhere</p>")
            self.assertEqual(app.session.execute("return typeof window.__VELMOR_HOST__"), "undefined")
            self.assertEqual(app.session.execute("return typeof window.__VELMOR_FILES__"), "undefined")
            app.session.set_script_timeout(10000)
            # Settled (refused, or blocked as a cross-origin read): the host has judged it.
            app.session.execute_async("""
                const [key, done] = arguments;
                fetch('velmor://localhost/__velmor/invoke/plugin%3Awindow%7Cset_title', { method: 'POST',
                  headers: { 'X-Velmor-Invoke-Key': key, 'Content-Type': 'application/json' },
                  body: JSON.stringify({ label: 'main', value: 'taken over' }) }).then(() => done(), () => done());""",
                key)
            self.assertNotIn("taken over", window_titles(DISPLAY))
        finally:
            code = app.close_and_wait()
        self.assertEqual(code, 0)
        self.assertIn("wrong invoke key", app.program_log())

    def test_start_up_files_open_in_order_and_clean_ones_come_back_from_their_files(self):
        work = self.profile("work")
        os.makedirs(work)
        names = [f"f{i}.json" for i in range(8)]
        for i, name in enumerate(names):
            with open(os.path.join(work, name), "w") as f:
                json.dump({"n": i}, f)
        paths = [os.path.join(work, n) for n in names]
        profile = self.profile("p")
        # A path named twice keeps its first place and, named last, is the tab shown.
        app = Launch(profile, [*names, names[2]], cwd=work)
        try:
            app.wait_ready()
            opened = app.session.wait_for("""
                const t = window.velmorTabs; const files = t.order().map((id) => t.panel(id)).filter((p) => p.path);
                return files.length === arguments[0] && [files.map((p) => [p.path, p.dirty]), t.panel(t.current()).path]""",
                                          READY_TIMEOUT_S, len(names))
            self.assertEqual(opened, [[[p, False] for p in paths], paths[2]])
            # The first start's sample tab, covered by the files before it was ever shown, is drawn
            # when it is shown.
            sample = app.session.execute("""
                const t = window.velmorTabs; const id = t.order()[0]; const p = t.panel(id);
                const drawn = Boolean(p.editor); t.activate(id); return [p.name, drawn];""")
            self.assertEqual(sample, ["document.json", False])
            self.assertTrue(app.session.wait_for("""
                const t = window.velmorTabs; const p = t.panel(t.current());
                return Boolean(p.el.querySelector('.jse-tree-mode .jse-json-node .jse-json-node'))
                  && p.editor.get().text === p.lastText && p.lastText.includes('"проект"')""",
                                                 READY_TIMEOUT_S))
            app.session.execute("""const t = window.velmorTabs;
                t.activate(t.order().find((id) => t.panel(id).path === arguments[0]))""", paths[2])
            app.session.set_script_timeout(30000)
            records = app.session.execute_async("""
                const [done] = arguments;
                window.velmorTabs.flush().then(() => { const open = indexedDB.open('velmor-desktop', 1);
                  open.onsuccess = () => { const all = open.result.transaction('kv').objectStore('kv').getAll();
                    all.onsuccess = () => done(all.result.filter((r) => r && r.path)); }; });""", timeout=30)
            # A clean tab of a file keeps no text in the store: it is read again from its file.
            self.assertEqual(sorted(r["path"] for r in records), sorted(paths))
            self.assertFalse([r for r in records if "text" in r])
        finally:
            self.assertEqual(app.close_and_wait(), 0)

        with open(paths[5], "w") as f:
            json.dump({"n": "changed on disk"}, f)
        again = Launch(profile)
        try:
            again.wait_ready()
            restored = again.session.wait_for("""
                const t = window.velmorTabs; const files = t.order().map((id) => t.panel(id)).filter((p) => p.path);
                if (files.length !== arguments[0]) return null;
                // A hidden tab gets its editor when it is first shown; until then the panel holds its text.
                return [files.map((p) => { const c = p.editor ? p.editor.get() : { text: p.lastText };
                                           return [p.path, c.text ?? JSON.stringify(c.json)]; }),
                        t.panel(t.current()).path]""", READY_TIMEOUT_S, len(names))
            expected = [[p, json.dumps({"n": "changed on disk" if i == 5 else i})] for i, p in enumerate(paths)]
            self.assertEqual([[p, json.dumps(json.loads(text))] for p, text in restored[0]], expected)
            self.assertEqual(restored[1], paths[2])
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    def test_a_large_file_reaches_the_page_by_descriptor_byte_for_byte_and_once(self):
        work = self.profile("work")
        os.makedirs(work)
        texts = ("[" + '"\u043f\u0440\u0438\u0432\u0435\u0442 \U0001F600 \u0000 x",' * 60000 + "1]").encode()
        files = {
            "bytes.json": BOM + b"[" + bytes(range(256)) * 8192 + b"]",  # ill-formed UTF-8
            "text.json": BOM + texts,
            "plain.json": b"[" + b"1," * 600000 + b"1]",
            "utf16.json": b"\xff\xfe" + "[1]".encode("utf-16-le") * 400000,
        }
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        app = Launch(self.profile("p"), cwd=work)
        try:
            app.wait_ready()
            app.session.set_script_timeout(60000)
            # Each file is read three times: its bytes by take, then by takeText, which gives
            # well-formed UTF-8 as the text the page's decoder makes of the bytes and anything else
            # as bytes, and by takeDocument, which gives such a text with whether it nests deeper
            # than a limit (each of these texts is one level deep).
            got = app.session.execute_async("""
                const [dir, names, done] = arguments; const h = window.__VELMOR_HOST__;
                const pass = async (path) => {
                  const res = await fetch(h.invokePath + encodeURIComponent('plugin:fs|read_file'), { method: 'POST',
                    headers: { [h.keyHeader]: h.invokeKey, 'Content-Type': 'application/json' },
                    body: JSON.stringify({ path, pass: true }) });
                  return (await res.json()).passed;
                };
                const hex = async (bytes) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)),
                  (b) => b.toString(16).padStart(2, '0')).join('');
                (async () => {
                  const out = {};
                  for (const name of names) {
                    const ticket = await pass(dir + '/' + name);
                    const bytes = window.__VELMOR_FILES__.take(ticket);
                    const text = window.__VELMOR_FILES__.takeText(await pass(dir + '/' + name));
                    const depth = [];
                    for (const limit of [0, 1]) {
                      const doc = window.__VELMOR_FILES__.takeDocument(await pass(dir + '/' + name), limit);
                      depth.push(doc instanceof Uint8Array ? 'bytes' : [doc.text === text, doc.tooDeep]);
                    }
                    out[name] = { kind: Object.prototype.toString.call(bytes), length: bytes.length,
                      hash: await hex(bytes), again: window.__VELMOR_FILES__.take(ticket),
                      text: typeof text === 'string' ? text === new TextDecoder().decode(bytes) : await hex(text), depth };
                  }
                  return out;
                })().then(done, (e) => done(String(e)));""", work, list(files), timeout=60)
            decoded = {"text.json", "plain.json"}
            self.assertEqual(got, {
                name: {"kind": "[object Uint8Array]", "length": len(data), "hash": hashlib.sha256(data).hexdigest(),
                       "again": None, "text": True if name in decoded else hashlib.sha256(data).hexdigest(),
                       "depth": [[True, True], [True, False]] if name in decoded else ["bytes", "bytes"]}
                for name, data in files.items()})
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_storage_and_window_placement_survive_a_restart(self):
        profile = self.profile("p")
        first = Launch(profile)
        try:
            first.wait_ready()
            first.session.execute("localStorage.setItem('velmor.e2e', 'kept')")
            first.session.set_script_timeout(10000)
            stored = first.session.execute_async("""
                const [done] = arguments; const open = indexedDB.open('velmor-e2e', 1);
                open.onupgradeneeded = () => open.result.createObjectStore('kv');
                open.onerror = () => done('open failed');
                open.onsuccess = () => { const tx = open.result.transaction('kv', 'readwrite');
                  tx.objectStore('kv').put({ n: 42 }, 'meta'); tx.oncomplete = () => done('stored');
                  tx.onerror = () => done('put failed'); };""")
            self.assertEqual(stored, "stored")
            first.session.set_window_rect(x=100, y=60, width=900, height=600)
            placed = first.session.window_rect()
            self.assertEqual((placed["width"], placed["height"]), (900, 600))
        finally:
            code = first.close_and_wait()
        self.assertEqual(code, 0)
        state_files = glob.glob(os.path.join(profile, "config", "*", ".window-state.json"))
        self.assertEqual(len(state_files), 1, "the window state is written to the configuration folder")
        with open(state_files[0]) as f:
            saved = json.load(f)["main"]
        self.assertEqual((saved["width"], saved["height"], saved["x"], saved["y"]), (900, 600, 100, 60))

        second = Launch(profile)
        try:
            second.wait_ready()
            self.assertEqual(second.session.execute("return localStorage.getItem('velmor.e2e')"), "kept")
            second.session.set_script_timeout(10000)
            read = second.session.execute_async("""
                const [done] = arguments; const open = indexedDB.open('velmor-e2e', 1);
                open.onerror = () => done('open failed');
                open.onsuccess = () => { const get = open.result.transaction('kv').objectStore('kv').get('meta');
                  get.onsuccess = () => done(get.result); get.onerror = () => done('get failed'); };""")
            self.assertEqual(read, {"n": 42})
            rect = second.session.window_rect()
            self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (100, 60, 900, 600))
        finally:
            self.assertEqual(second.close_and_wait(), 0)

    def test_a_saved_size_past_the_screen_opens_limited_to_it_and_is_saved_so(self):
        profile = self.profile("p")
        state_file = os.path.join(profile, "config", IDENTIFIER, ".window-state.json")
        os.makedirs(os.path.dirname(state_file))
        with open(state_file, "w") as f:
            json.dump({"main": {"width": 20000, "height": 20000, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                                "maximized": False, "visible": True, "decorated": True, "fullscreen": False}}, f)
        app = Launch(profile)
        try:
            app.wait_ready()
            rect = app.session.window_rect()
            # The screen of the test display is 1920 × 1080, and no panel takes any of it.
            self.assertEqual((rect["width"], rect["height"]), (1920, 1080))
            self.assertEqual(app.session.execute("return [innerWidth, innerHeight]"), [1920, 1080])
        finally:
            self.assertEqual(app.close_and_wait(), 0)
        with open(state_file) as f:
            saved = json.load(f)["main"]
        self.assertEqual((saved["width"], saved["height"]), (1920, 1080), "what is saved is what was applied")

    def test_the_licences_text_reads_as_utf_8(self):
        app = Launch(self.profile("p"))
        try:
            app.wait_ready()
            app.session.navigate("velmor://localhost/third-party-licenses.txt")
            text = app.session.wait_for("return document.readyState === 'complete' && document.body.textContent")
            self.assertEqual(app.session.execute("return document.characterSet"), "UTF-8")
            self.assertTrue(text.startswith("Velmor \u2014 third-party open-source software notices"), text[:80])
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_the_page_reaches_files_dialogs_and_its_window(self):
        work = self.profile("work")
        os.makedirs(work)
        answers = os.path.join(work, "dialog-answers.json")
        picked = os.path.join(work, "picked.json")
        with open(answers, "w") as f:
            json.dump([picked, None], f)
        app = Launch(self.profile("p"), [f"--scripted-dialogs={answers}"])
        try:
            app.wait_ready()
            target = os.path.join(work, "ключ \"1\".json")
            data = '{"ключ": "\u00e9"}\n'.encode() + bytes([0, 255, 128])
            wrote = app.call_bytes("plugin:fs|write_file", {"path": target}, data)
            self.assertEqual(wrote["status"], 200, wrote)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), data, "the body's bytes reach the file unchanged")
            read = app.call_bytes("plugin:fs|read_file", {"path": target}, b"")
            self.assertEqual((read["status"], read["type"]), (200, "application/octet-stream"))
            self.assertEqual(bytes(read["bytes"]), data)
            self.assertTrue(app.call("plugin:fs|read_file", {"path": "/dev/zero"})["text"].endswith(
                "not a regular file"))

            filters = [{"name": "JSON", "extensions": ["json"]}, {"name": "All files", "extensions": ["*"]}]
            saved = app.call("plugin:dialog|save", {"options": {"defaultPath": "b.json", "filters": filters}})
            self.assertEqual(json.loads(saved["text"]), picked)
            cancelled = app.call("plugin:dialog|open", {"options": {"multiple": True, "directory": False}})
            self.assertIsNone(json.loads(cancelled["text"]))
            with open(answers + ".log") as f:
                asked = [json.loads(line) for line in f]
            self.assertEqual(asked[0], {"command": "plugin:dialog|save",
                                        "options": {"defaultPath": "b.json", "filters": filters}})

            self.assertEqual(app.call("plugin:window|set_title", {"label": "main", "value": "● a.json — Velmor"})[
                "status"], 200)
            self.assertEqual(json.loads(app.call("plugin:window|title", {"label": "main"})["text"]),
                             "● a.json — Velmor")
            self.assertEqual(json.loads(app.call("plugin:app|version")["text"]), "1.3.1")
            # alert returns at once and confirm returns a promise; the window may not call the
            # message dialog, so both fail, and no blocking dialog of the engine's own appears.
            app.session.set_script_timeout(10000)
            asked = app.session.execute_async("""
                const [done] = arguments;
                const alerted = window.alert('hello');
                const answer = window.confirm('sure?');
                const promise = answer instanceof Promise;
                answer.then((v) => done({ alerted, promise, value: v }),
                            (e) => done({ alerted: alerted === undefined, promise, error: e.message }));""")
            self.assertEqual(asked, {"alerted": True, "promise": True,
                                     "error": "Command plugin:dialog|message not allowed by ACL"})
            page_log = app.session.execute("return window.__VELMOR_TEST_PAGE_LOG__")
            self.assertEqual(page_log, {"violations": [], "errors": []})
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def _type_at_the_end(self, app, text):
        """Replaces the shown document's last character by text, typed in its text view."""
        app.session.click(SHOWN_PANEL + "//button[normalize-space()='text' or normalize-space()='Текст']")
        app.session.wait_for("return !!document.querySelector('.tab-shown .cm-content')")
        app.session.click(".tab-shown .cm-content")
        app.session.press(CONTROL, END)
        app.session.press(BACKSPACE)
        app.session.send_keys(".tab-shown .cm-content", text)

    def _wait_for_title(self, title):
        titles = wait_until(lambda: title in window_titles(DISPLAY) and [title]) or window_titles(DISPLAY)
        self.assertEqual(titles, [title])

    def test_ctrl_s_writes_in_place_and_save_as_renames_the_tab(self):
        work = self.profile("work")
        os.makedirs(work)
        a, b = os.path.join(work, "a.json"), os.path.join(work, "b.json")
        with open(a, "wb") as f:
            f.write(BOM + '{"город": "Тверь"}'.encode())
        write_text(b, "[1]")
        chosen = os.path.join(work, "новое имя.json")
        answers = os.path.join(work, "dialog-answers.json")
        with open(answers, "w") as f:
            json.dump([chosen], f)
        app = Launch(self.profile("p"), [a, b, f"--scripted-dialogs={answers}"])
        try:
            app.wait_ready()
            # Two start-up files, two tabs beside the welcome document; the last one is shown.
            names = wait_until(lambda: "b.json" in app.session.execute(TAB_NAMES_JS) and app.session.execute(
                TAB_NAMES_JS))
            self.assertEqual(names, ["document.json", "a.json", "b.json"])
            self._wait_for_title("b.json — Velmor")

            app.session.click("//*[contains(@class, 'tab-name')][normalize-space()='a.json']")
            self._wait_for_title("a.json — Velmor")
            self._type_at_the_end(app, ', "n": "é"}')
            self._wait_for_title("● a.json — Velmor")

            # In place: UTF-8 without the byte-order mark the file had, and the tab turns clean.
            app.session.press(CONTROL, "s")
            saved = wait_until(lambda: file_bytes(a) != BOM + '{"город": "Тверь"}'.encode() and file_bytes(a))
            self.assertFalse(saved.startswith(BOM), saved)
            self.assertEqual(json.loads(saved.decode("utf-8")), {"город": "Тверь", "n": "é"})
            self._wait_for_title("a.json — Velmor")
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["a.json", a, False])

            # Under a new name: the native dialog proposes the document's folder and name, the
            # file is written where the user chose, and the tab takes that file.
            self._type_at_the_end(app, ', "m": 2}')
            self._wait_for_title("● a.json — Velmor")
            app.session.press(CONTROL, SHIFT, "s")
            app.session.wait_for("return !!document.querySelector('dialog[open] input')")
            app.session.click("//dialog[@open]//button[normalize-space()='Сохранить файл']")
            written = wait_until(lambda: file_bytes(chosen))
            self.assertEqual(json.loads(written.decode("utf-8")), {"город": "Тверь", "n": "é", "m": 2})
            self.assertFalse(written.startswith(BOM))
            self._wait_for_title("новое имя.json — Velmor")
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["новое имя.json", chosen, False])
            self.assertEqual(app.session.execute(TAB_NAMES_JS), ["document.json", "новое имя.json", "b.json"])
            self.assertEqual(file_bytes(a), saved, "the first file stays as it was saved")
            with open(answers + ".log") as f:
                asked = [json.loads(line) for line in f]
            self.assertEqual(asked, [{"command": "plugin:dialog|save", "options": {
                "defaultPath": os.path.join(work, "a.json"),
                "filters": [{"name": "JSON", "extensions": ["json", "geojson", "jsonc", "json5", "ndjson", "har",
                                                            "webmanifest"]},
                            {"name": "Все файлы", "extensions": ["*"]}]}}])
            self.assertEqual(app.session.execute("return window.__VELMOR_TEST_PAGE_LOG__.errors"), [])
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_an_edit_typed_while_ctrl_s_is_writing_stays_unsaved(self):
        work = self.profile("work")
        os.makedirs(work)
        a = os.path.join(work, "a.json")
        write_text(a, '{"a": 1}')
        app = Launch(self.profile("p"), [a])
        try:
            app.wait_ready()
            self._wait_for_title("a.json — Velmor")
            self._type_at_the_end(app, ', "b": 2}')
            self._wait_for_title("● a.json — Velmor")
            # A named pipe in the file's place: the host's write waits until the test reads it,
            # as a slow disk or share would keep it waiting.
            os.remove(a)
            os.mkfifo(a)
            app.session.press(CONTROL, "s")
            self._type_at_the_end(app, ', "c": 3}')
            written = read_pipe(a)
            self.assertEqual(json.loads(written.decode("utf-8")), {"a": 1, "b": 2})
            app.session.wait_for("return [...document.querySelectorAll('.toast')].some("
                                 "(e) => e.textContent.includes('Сохранено: a.json'))")
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["a.json", a, True])
            self._wait_for_title("● a.json — Velmor")
            app.session.set_script_timeout(20_000)
            record = app.session.execute_async(STORED_TAB_JS)
            self.assertEqual((record["dirty"], json.loads(record["text"])), (True, {"a": 1, "b": 2, "c": 3}))

            # Saved again with nothing typed meanwhile, the tab turns clean.
            os.remove(a)
            app.session.press(CONTROL, "s")
            saved = wait_until(lambda: file_bytes(a))
            self.assertEqual(json.loads(saved.decode("utf-8")), {"a": 1, "b": 2, "c": 3})
            self._wait_for_title("a.json — Velmor")
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def _toast_with(self, app, text):
        app.session.wait_for("return [...document.querySelectorAll('.toast')].some("
                             f"(e) => e.textContent.includes({json.dumps(text)}))")

    def test_a_save_that_would_not_keep_the_file_whole_is_refused_and_the_tab_stays_changed(self):
        work = self.profile("work")
        small = os.path.join(work, "small")
        os.makedirs(small)
        # A file system of 64 KiB holding a file of 40 KB: the new text cannot fit beside the old.
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "velmor-e2e", small],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a small file system here: {mounted.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", small], check=False)
        long_name = os.path.join(small, "ж" * 121 + "-12.json")  # 250 bytes
        self.assertEqual(len(os.path.basename(long_name).encode()), 250)
        full_text = json.dumps({"a": "x" * 40_000})
        write_text(long_name, full_text)
        read_only = os.path.join(work, "ro.json")
        write_text(read_only, '{"r": 1}')
        os.chmod(read_only, 0o444)
        app = Launch(self.profile("p"), [long_name, read_only])
        try:
            app.wait_ready()
            self._wait_for_title("ro.json — Velmor")

            # A read-only file of the user's own: refused in the interface's language.
            self._type_at_the_end(app, ', "s": 2}')
            self._wait_for_title("● ro.json — Velmor")
            app.session.press(CONTROL, "s")
            self._toast_with(app, "Не сохранено: файл «ro.json» только для чтения")
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["ro.json", read_only, True])
            self.assertEqual(file_bytes(read_only), b'{"r": 1}')
            self._wait_for_title("● ro.json — Velmor")

            # The full disk: the old text stays whole, and nothing is left beside it.
            app.session.click("//*[contains(@class, 'tab-name')][starts-with(normalize-space(), 'жжж')]")
            self._type_at_the_end(app, ', "b": 2}')
            wait_until(lambda: app.session.execute(CURRENT_TAB_JS)[2])
            app.session.press(CONTROL, "s")
            self._toast_with(app, "(os error 28)")
            self.assertEqual(app.session.execute(CURRENT_TAB_JS)[1:], [long_name, True])
            self.assertEqual(file_bytes(long_name), full_text.encode())
            self.assertEqual(os.listdir(small), [os.path.basename(long_name)])
            self.assertEqual(app.session.execute("return window.__VELMOR_TEST_PAGE_LOG__.errors"), [])

            # Both stay changed: closing asks.
            self._close_without_saving(app)
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def _close_from_the_window_manager(self, app):
        # The bridge has subscribed to close requests once it has set the title.
        title = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            title = json.loads(app.call("plugin:window|title")["text"])
            if title != "Velmor":
                break
            time.sleep(0.1)
        self.assertTrue(title.endswith(" — Velmor"), title)
        self.assertEqual(request_close(DISPLAY, title), 1)

    def _close_without_saving(self, app):
        """A close request with changed tabs: the question comes, and not saving closes the window."""
        self._close_from_the_window_manager(app)
        app.session.wait_for("return !!document.querySelector('dialog[open]')")
        app.session.click("//dialog[@open]//button[normalize-space()='Не сохранять']")
        self.assertTrue(self._exited_within(app, EXIT_TIMEOUT_S), "Don't save did not close the window")

    def _exited_within(self, app, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not os.path.exists(app.exit_file):
            time.sleep(0.1)
        return os.path.exists(app.exit_file)

    def test_a_close_from_the_window_manager_goes_through_the_page(self):
        clean = Launch(self.profile("clean"))
        try:
            clean.wait_ready()
            self._close_from_the_window_manager(clean)
            self.assertTrue(self._exited_within(clean, EXIT_TIMEOUT_S), "the window did not close")
        finally:
            self.assertEqual(clean.close_and_wait(), 0)

        dirty = Launch(self.profile("dirty"))
        try:
            dirty.wait_ready()
            dirty.session.wait_for("return !!(window.velmorTabs && window.velmorTabs.openDoc)")
            dirty.session.execute("window.velmorTabs.openDoc({ text: '{\"a\": 1}', name: 'unsaved.json' })")
            self._wait_for_title("● unsaved.json — Velmor")
            self._close_from_the_window_manager(dirty)
            # The question is open, so the host handed the close to the page instead of closing.
            dirty.session.wait_for("return !!document.querySelector('dialog[open]')")
            self.assertFalse(os.path.exists(dirty.exit_file), "closed without asking about unsaved work")

            # Cancel keeps the window and the work; the next close request asks again.
            dirty.session.click("//dialog[@open]//button[normalize-space()='Отмена']")
            dirty.session.wait_for("return !document.querySelector('dialog[open]')")
            # Still there: the window answers, and a second close request reaches it and asks again.
            self._wait_for_title("● unsaved.json — Velmor")
            self._close_without_saving(dirty)
        finally:
            self.assertEqual(dirty.close_and_wait(), 0)

        # Not saving keeps the changed tab in the workspace: it comes back, still unsaved.
        again = Launch(self.profile("dirty"))
        try:
            again.wait_ready()
            restored = again.session.wait_for("""
                const t = window.velmorTabs; const id = t && t.order().find((i) => t.panel(i).name === 'unsaved.json');
                if (!id) return null; const c = t.panel(id).editor.get();
                return [t.panel(id).dirty, c.text ?? JSON.stringify(c.json), id === t.current()]""")
            self.assertEqual((restored[0], json.loads(restored[1]), restored[2]), (True, {"a": 1}, True))
            self._wait_for_title("● unsaved.json — Velmor")
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    def test_after_its_web_process_ends_the_page_comes_back_and_the_window_still_closes(self):
        profile = self.profile("p")
        title = "● unsaved.json — Velmor"
        app = Launch(profile)
        try:
            app.wait_ready()
            app.session.wait_for("return !!(window.velmorTabs && window.velmorTabs.openDoc)")
            app.session.execute("window.velmorTabs.openDoc({ text: '{\"a\": 1}', name: 'unsaved.json' })")
            self._wait_for_title(title)
            app.session.set_script_timeout(20000)
            self.assertTrue(app.session.execute_async(
                "const [done] = arguments; window.velmorTabs.flush().then(done, () => done(false))"))

            # The driver gives up its session with the page; the window's title shows the rest:
            # renamed behind the page's back, it is the page's own again once the page is back.
            # Loaded again, the page brings the changed tab back from its store.
            ended = set()
            empty = lambda: "the window stays empty" in app.program_log()  # noqa: E731
            for n in range(CRASH_RELOADS + 8):
                if empty():
                    break
                renamed = f"crash {n}"
                self.assertEqual(rename_window(DISPLAY, title, renamed), 1)
                self._wait_for_title(renamed)
                ended |= kill_web_processes(app.driver.proc.pid, sparing=ended)
                # Back with its tab, or (past the bound; on a slow machine the bound's minute
                # may run out first) left empty.
                wait_until(lambda: empty() or title in window_titles(DISPLAY), READY_TIMEOUT_S)
                if not empty():
                    self._wait_for_title(title)
            self.assertTrue(empty(), app.program_log())
            self.assertGreaterEqual(app.program_log().count("it is loaded again"), CRASH_RELOADS)
            # The empty window keeps the last name it was given.
            self.assertEqual(rename_window(DISPLAY, renamed, title), 1)
            # ... and then nobody is left to answer a close request: the window closes at once.
            self.assertEqual(request_close(DISPLAY, title), 1)
            self.assertTrue(self._exited_within(app, EXIT_TIMEOUT_S), "the window did not close")
        finally:
            if not os.path.exists(app.exit_file):
                os.kill(app.program_pid(), signal.SIGKILL)
            self.assertEqual(app.close_and_wait(), 0)

        again = Launch(profile)
        try:
            again.wait_ready()
            self.assertTrue(again.session.wait_for("""
                const t = window.velmorTabs; const id = t && t.order().find((i) => t.panel(i).name === 'unsaved.json');
                return !!id && t.panel(id).dirty"""))
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    OPEN_FILES_JS = ("window.__opened = [];"
                     "window.__VELMOR_HOST__.listen('open-files', (paths) => window.__opened.push(paths))")

    def test_a_second_launch_hands_its_files_to_the_first_and_ends(self):
        work, elsewhere = self.profile("work"), self.profile("elsewhere")
        os.makedirs(work)
        os.makedirs(os.path.join(elsewhere, "folder"))
        a, b = os.path.join(work, "a.json"), os.path.join(elsewhere, "b.json")
        for path in (a, b):
            write_text(path, "[]")
        app = Launch(self.profile("p"))
        try:
            app.wait_ready()
            app.session.execute(self.OPEN_FILES_JS)
            bare, _ = app.second_launch([], cwd=elsewhere)
            self.assertEqual((bare.returncode, bare.stderr), (0, ""))
            handed, _ = app.second_launch([a, "b.json", a, "folder", "missing.json", "-x"], cwd=elsewhere)
            self.assertEqual((handed.returncode, handed.stderr), (0, ""))
            # One event, in argument order, the relative path taken against the second launch's
            # folder; the launch without files sent none, as its answer came first.
            opened = app.session.wait_for("return window.__opened.length > 0 && window.__opened")
            self.assertEqual(opened, [[a, b, a]])
            app.session.wait_for("const t = document.body.textContent; return t.includes('a.json') && "
                                 "t.includes('b.json')")
            self.assertEqual(len([t for t in window_titles(DISPLAY) if t.endswith("Velmor")]), 1,
                             "the second launches opened no window")
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    SHOWN_FILE_JS = ("const t = window.velmorTabs; const p = t.panel(t.current()); "
                     "return p && p.path === arguments[0] && t.order().map((id) => t.panel(id).path).filter(Boolean)")

    def _hand_over_and_wait_for(self, app, args, cwd, shown_path):
        """A second launch with args from cwd; answers the tabs' paths once shown_path is the tab shown."""
        handed, _ = app.second_launch(args, cwd=cwd)
        self.assertEqual((handed.returncode, handed.stderr), (0, ""))
        return app.session.wait_for(self.SHOWN_FILE_JS, READY_TIMEOUT_S, shown_path)

    def test_a_file_whose_name_is_not_utf8_opens_saves_and_comes_back_as_itself(self):
        work = os.path.realpath(self.profile("work"))
        os.makedirs(work)
        latin = os.path.join(os.fsencode(work), b"caf\xe9.json")
        # Beside it, a file whose name holds a real U+FFFD: the name the host used to send.
        other = os.path.join(work, "caf\ufffd.json")
        write_text(latin, '{"file": "latin"}')
        write_text(other, '{"file": "other"}')
        page_path = os.path.join(work, "caf\uefe9.json")  # the host's text for the byte 0xE9
        profile = self.profile("p")
        app = Launch(profile)
        try:
            app.wait_ready()
            self.assertEqual(self._hand_over_and_wait_for(app, [b"caf\xe9.json"], work, page_path), [page_path])
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["caf\ufffd.json", page_path, False])
            self.assertEqual(app.session.execute("const t = window.velmorTabs; "
                                                 "return JSON.parse(t.panel(t.current()).lastText)"), {"file": "latin"})
            self._type_at_the_end(app, ', "n": 1}')
            self._wait_for_title("● caf\ufffd.json — Velmor")
            app.session.press(CONTROL, "s")
            saved = wait_until(lambda: b'"n"' in file_bytes(latin) and file_bytes(latin))
            self.assertEqual(json.loads(saved), {"file": "latin", "n": 1})
            self.assertEqual(file_bytes(other), b'{"file": "other"}', "the other file is never written")
            self._wait_for_title("caf\ufffd.json — Velmor")
        finally:
            self.assertEqual(app.close_and_wait(), 0)

        # The tab's stored path names the same bytes at the next start.
        write_text(latin, '{"file": "latin, changed on disk"}')
        again = Launch(profile)
        try:
            again.wait_ready()
            restored = again.session.wait_for("""
                const t = window.velmorTabs; const p = t.order().map((id) => t.panel(id)).find((p) => p.path);
                return p && p.lastText && [p.path, JSON.parse(p.lastText)]""", READY_TIMEOUT_S)
            self.assertEqual(restored, [page_path, {"file": "latin, changed on disk"}])
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    def test_a_second_launch_from_a_folder_with_a_bar_hands_over_its_own_files(self):
        work = os.path.realpath(self.profile("we|ird"))
        os.makedirs(work)
        x, bar = os.path.join(work, "x.json"), os.path.join(work, "p|q.json")
        for path in (x, bar):
            write_text(path, "[]")
        app = Launch(self.profile("p"))
        try:
            app.wait_ready()
            app.session.execute(self.OPEN_FILES_JS)
            self.assertEqual(self._hand_over_and_wait_for(app, ["x.json", "p|q.json"], work, bar), [x, bar])
            self.assertEqual(app.session.execute("return window.__opened"), [[x, bar]])
            self.assertEqual(app.session.execute(TAB_NAMES_JS)[-2:], ["x.json", "p|q.json"])
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_one_file_named_in_several_ways_opens_in_one_tab(self):
        work = os.path.realpath(self.profile("work"))
        w1, w2 = os.path.join(work, "w1"), os.path.join(work, "w2")
        os.makedirs(w1)
        os.makedirs(w2)
        f1, c = os.path.join(w1, "f1.json"), os.path.join(w2, "c.json")
        for path in (f1, c):
            write_text(path, "{}")
        os.symlink(f1, os.path.join(w2, "link.json"))
        app = Launch(self.profile("p"), ["./f1.json"], cwd=w1)
        try:
            app.wait_ready()
            self.assertEqual(app.session.wait_for(self.SHOWN_FILE_JS, READY_TIMEOUT_S, f1), [f1])
            # Each hand-over shows its file; a file already open is the tab it is in.
            self.assertEqual(self._hand_over_and_wait_for(app, ["../w2/c.json"], w1, c), [f1, c])
            self.assertEqual(self._hand_over_and_wait_for(app, ["f1.json"], w1, f1), [f1, c])
            self.assertEqual(self._hand_over_and_wait_for(app, ["./c.json"], w2, c), [f1, c])
            self.assertEqual(self._hand_over_and_wait_for(app, ["link.json"], w2, f1), [f1, c])
            self.assertEqual(app.session.execute(TAB_NAMES_JS).count("f1.json"), 1)
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_a_stopped_first_instance_is_waited_for_10_s_and_a_killed_one_gives_way(self):
        profile, work = self.profile("p"), self.profile("work")
        os.makedirs(work)
        c = os.path.join(work, "c.json")
        write_text(c, "{}")
        first = Launch(profile)
        try:
            first.wait_ready()
            pid = first.program_pid()
            os.kill(pid, signal.SIGSTOP)
            try:
                waited, seconds = first.second_launch([c], cwd=work)
            finally:
                os.kill(pid, signal.SIGCONT)
            self.assertEqual(waited.returncode, 0)
            self.assertGreaterEqual(seconds, 9.5, "the second launch waits for the answer")
            self.assertLess(seconds, 30)
            os.kill(pid, signal.SIGKILL)
            self.assertTrue(self._exited_within(first, EXIT_TIMEOUT_S))
        finally:
            first.close_and_wait()

        # The kernel let go of the lock: the next launch is the first, and takes hand-overs.
        again = Launch(profile)
        try:
            again.wait_ready()
            again.session.execute(self.OPEN_FILES_JS)
            handed, _ = again.second_launch(["c.json"], cwd=work)
            self.assertEqual(handed.returncode, 0)
            self.assertEqual(again.session.wait_for("return window.__opened.length > 0 && window.__opened"), [[c]])
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    def _drag_file_onto(self, app, path, points, position):
        """Drags path from a window of another program along points (root pixels) and drops it
        at the last, once the page has the drag at `position` (its pixels); answers the page's
        "file-drop" events once the drop has come."""
        # Drops that reach the page's own document count too: a file must open once.
        app.session.execute("window.__drops = []; window.__pageDrops = 0;"
                            "window.addEventListener('drop', () => { window.__pageDrops += 1; }, true);"
                            "window.__VELMOR_HOST__.listen('file-drop', (e) => window.__drops.push(e))")
        at_target = ("const [p] = arguments; return window.__drops.some((e) => e.type !== 'leave' && "
                     "e.position.x === p.x && e.position.y === p.y)")
        env = dict(os.environ, DISPLAY=DISPLAY, NO_AT_BRIDGE="1")
        env.pop("GDK_SCALE", None)
        # The system Python has the GTK bindings (python3-gi).
        source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "drag_source.py"),
                                   "file://" + path], env=env, stdout=subprocess.PIPE, text=True)
        try:
            ready, _, _ = select.select([source.stdout], [], [], 30)
            self.assertTrue(ready, "the drag source did not show")
            self.assertEqual(source.stdout.readline().strip(), "shown")
            drag_pointer(DISPLAY, [(100, 100), (130, 110), *points],
                         lambda: app.session.wait_for(at_target, 20, position))
            return app.session.wait_for("return window.__drops.some((e) => e.type === 'drop') && window.__drops", 20)
        finally:
            try:
                source.wait(timeout=30)
            except subprocess.TimeoutExpired:
                source.kill()
                source.wait()
            source.stdout.close()

    def _dropped_file(self, work):
        os.makedirs(work)
        dropped = os.path.join(work, "dropped.json")
        write_text(dropped, '{"dropped": true}')
        return dropped

    def _opened_once(self, app):
        # The engine delivers a drop to the document before the host's event that follows it, so
        # by now a drop of the page's own would have been counted.
        state = app.session.execute("return [window.__pageDrops, window.__drops.filter((e) => e.type === 'drop').length]")
        self.assertEqual(state, [0, 1], "drops seen by the document, drops sent by the host")
        names = app.session.execute(TAB_NAMES_JS)
        self.assertEqual(names.count("dropped.json"), 1, names)

    def test_a_dropped_file_reaches_the_page_by_its_path_once(self):
        dropped = self._dropped_file(self.profile("work"))
        app = Launch(self.profile("p"))
        try:
            app.wait_ready()
            rect = app.session.window_rect()
            inside = (rect["x"] + 380, rect["y"] + 320)
            drops = self._drag_file_onto(app, dropped, [(inside[0] - 100, inside[1] - 50), inside],
                                         {"x": 380, "y": 320})
            self.assertEqual(drops[0]["type"], "enter")
            self.assertEqual(drops[-1], {"type": "drop", "paths": [dropped], "position": {"x": 380, "y": 320}})
            app.session.wait_for("return document.body.textContent.includes('dropped.json')", 20)
            self._opened_once(app)
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_at_a_scale_of_2_a_dropped_file_opens_in_the_column_under_the_pointer(self):
        dropped = self._dropped_file(self.profile("work"))
        app = Launch(self.profile("p"), extra_env={"GDK_SCALE": "2"})
        try:
            app.wait_ready()
            self.assertEqual(app.session.execute("return window.devicePixelRatio"), 2)
            # The window in logical pixels, clear of the drag source at the screen's top-left
            # and whole on the 1920x1080 screen once doubled.
            rect = app.session.set_window_rect(x=150, y=20, width=800, height=500)
            self.assertEqual((rect["x"], rect["y"], rect["width"], rect["height"]), (150, 20, 800, 500))
            app.session.wait_for("return !!(window.velmorTabs && window.velmorTabs.createTab)")
            # Two columns; the left one has the focus, so only the drop's position can send the
            # file to the right one.
            app.session.execute("""
                const t = window.velmorTabs; const left = t.current();
                t.createTab({ text: '{"side": "right"}', name: 'right.json' });
                t.moveToNeighbour(t.current()); t.activate(left, { focus: false });""")
            right = app.session.wait_for("""
                const cols = document.querySelectorAll('.col');
                if (cols.length !== 2) return null; const r = cols[1].getBoundingClientRect();
                return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2), r.left]""")
            at = right[:2]
            # Halved once too often, the point would fall into the left column; not halved at
            # all, into no column.
            self.assertLess(at[0] / 2, right[2])
            self.assertTrue(app.session.execute(
                "return document.querySelectorAll('.col')[0].classList.contains('focused')"))
            root = (2 * (rect["x"] + at[0]), 2 * (rect["y"] + at[1]))
            drops = self._drag_file_onto(app, dropped, [(root[0] - 200, root[1] - 100), root],
                                         {"x": 2 * at[0], "y": 2 * at[1]})
            self.assertEqual(drops[-1], {"type": "drop", "paths": [dropped],
                                         "position": {"x": 2 * at[0], "y": 2 * at[1]}}, "physical pixels")
            columns_js = ("return [...document.querySelectorAll('.col')]"
                          ".map((c) => [...c.querySelectorAll('.tab .tab-name')].map((e) => e.textContent))")
            app.session.wait_for("return document.body.textContent.includes('dropped.json')", 20)
            self._opened_once(app)
            columns = app.session.execute(columns_js)
            self.assertEqual(len(columns), 2, columns)
            self.assertNotIn("dropped.json", columns[0], columns)
            self.assertEqual(columns[1], ["right.json", "dropped.json"], columns)
            self.assertEqual(app.session.execute(CURRENT_TAB_JS), ["dropped.json", dropped, False])
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_reveal_asks_the_file_manager_and_falls_back_to_opening_the_folder(self):
        work = self.profile("work")
        folder = os.path.join(work, "a folder; $(touch pwned) 'q'")
        os.makedirs(folder)
        target = os.path.join(folder, "doc \"1\".json")
        write_text(target, "{}")

        # With a file manager on the session bus: it is asked to show the file.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        manager = None
        try:
            address = read_line(bus)
            self.assertTrue(address, "dbus-daemon did not start")
            record = os.path.join(work, "show-items.jsonl")
            manager = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "file_manager.py"),
                                        address, record], stdout=subprocess.PIPE, text=True)
            self.assertEqual(read_line(manager), "ready")
            app = Launch(self.profile("with-bus"), extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
            try:
                app.wait_ready()
                shown = app.call("reveal_in_folder", {"path": target})
                self.assertEqual((shown["status"], shown["text"]), (200, "null"))
            finally:
                self.assertEqual(app.close_and_wait(), 0)
            with open(record) as f:
                calls = [json.loads(line) for line in f]
            self.assertEqual(len(calls), 1, calls)
            uris, startup_id = calls[0]["args"]
            self.assertEqual((calls[0]["method"], startup_id), ("ShowItems", ""))
            self.assertEqual([urllib.parse.unquote(u) for u in uris], ["file://" + target])
        finally:
            if manager:
                stop(manager)
            stop(bus)

        # Without one: the folder is opened, its path one argument of the opener.
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        opened = os.path.join(work, "opened.txt")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            # Written aside and renamed, so the test never reads the file half written.
            f.write(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done > "{opened}.part"\n'
                    f'mv "{opened}.part" "{opened}"\n')
        os.chmod(opener, stat.S_IRWXU)
        app = Launch(self.profile("no-bus"), cwd=work,
                     extra_env={"PATH": bin_dir + os.pathsep + os.environ.get("PATH", "")})
        try:
            app.wait_ready()
            shown = app.call("reveal_in_folder", {"path": target})
            self.assertEqual((shown["status"], shown["text"]), (200, "null"))
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not os.path.exists(opened):
                time.sleep(0.1)
            with open(opened) as f:
                self.assertEqual(f.read(), folder + "\n")
            self.assertFalse(os.path.exists(os.path.join(work, "pwned")))
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_without_a_display_it_ends_with_101_and_says_why(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_CONFIG_HOME"] = self.profile("config")
        proc = subprocess.run([BIN, "a.json"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(proc.returncode, 101)
        self.assertTrue(proc.stderr.startswith("error while building Velmor: "), proc.stderr)


if __name__ == "__main__":
    unittest.main()
