"""End to end: an update from a feed of the test's own, over HTTPS with a test authority.

The program is a test build started with its update options: the feed, the public key, one more
trusted authority and the installer record (the launcher writes what it would start there).
Keys and signatures come from minisign, certificates from openssl, both made afresh for the run.
"""

import base64
import http.server
import json
import os
import ssl
import subprocess
import threading
import unittest

import e2e_test
from e2e_test import Launch, wait_until

BAD_SIGNATURE_RU = "подпись обновления не прошла проверку, файл отклонён"
NO_INSTALL_SYSTEM_RU = "На этой системе Velmor не может установить обновление сам"
NO_INSTALL_KEY_RU = "В этой сборке нет действующего ключа проверки обновлений"
CHECK_UPDATES_RU = "Проверить обновления"
ABOUT_RU = "О программе"
# A download that receives nothing for this long fails (the test build's shorter wait).
STALL_MS = 5000
PACKAGE = b"MZ" + bytes(range(256)) * 64 + b"setup program of 1.4.0"


def setUpModule():
    e2e_test.setUpModule()


def tearDownModule():
    e2e_test.tearDownModule()


def run(*argv, cwd):
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder):
    """A test authority and a certificate for 127.0.0.1 signed by it; answers (ca, cert, key)."""
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmor test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign", cwd=folder)
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=folder)
    return tuple(os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key"))


class Stalling:
    """A response that announces `length` bytes, sends the first `sent` of them and then sends nothing more."""

    def __init__(self, length, sent):
        self.length, self.sent = length, sent


class FeedServer:
    """Serves `routes` (path -> bytes, a Stalling, or a status without a body) over HTTPS on 127.0.0.1 and
    remembers what was asked."""

    def __init__(self, cert, key):
        self.routes = {}
        self.asked = []
        self.released = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.asked.append((self.path, self.headers.get("Accept"), self.headers.get("User-Agent")))
                body = server.routes.get(self.path)
                if isinstance(body, Stalling):
                    self.send_response(200)
                    self.send_header("Content-Length", str(body.length))
                    self.end_headers()
                    self.wfile.write(b"MZ" + bytes(body.sent - 2))
                    self.wfile.flush()
                    server.released.wait(120)
                    return
                if body is None or isinstance(body, int):
                    self.send_response(body or 404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.base = f"https://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.released.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class UpdateEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(e2e_test.ROOT, "update-fixtures")
        os.makedirs(cls.folder)
        ca, cert, key = make_authority(cls.folder)
        cls.ca = ca
        cls.server = FeedServer(cert, key)
        run("minisign", "-G", "-W", "-p", "k.pub", "-s", "k.sec", cwd=cls.folder)
        with open(os.path.join(cls.folder, "k.pub"), "rb") as f:
            cls.pubkey = base64.b64encode(f.read()).decode()
        with open(os.path.join(cls.folder, "package.exe"), "wb") as f:
            f.write(PACKAGE)
        run("minisign", "-S", "-s", "k.sec", "-m", "package.exe", "-t", "version:1.4.0", cwd=cls.folder)
        with open(os.path.join(cls.folder, "package.exe.minisig"), "rb") as f:
            signature = base64.b64encode(f.read()).decode()
        cls.signature = signature
        cls.server.routes["/download/latest.json"] = json.dumps({
            "version": "1.4.0", "notes": "<b>Faster</b>", "pub_date": "2026-03-01T12:00:00Z",
            "platforms": {"linux-x86_64": {"url": cls.server.base + "/velmor-1.4.0.exe", "signature": signature}},
        }).encode()
        cls.server.routes["/no-update.json"] = 204

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def launch(self, name, record, feed="/download/latest.json", extra=()):
        """Starts the program on `feed`; with a `record`, the installer is written there instead of started
        (without one, this system's own launcher, which installs nothing)."""
        profile = os.path.join(e2e_test.ROOT, self.id().rsplit(".", 1)[-1], name)
        os.makedirs(os.path.join(profile, "tmp"), exist_ok=True)
        return Launch(profile, [
            f"--update-endpoint={self.server.base}{feed}",
            f"--update-pubkey={self.pubkey}",
            f"--update-ca={self.ca}",
            *([f"--installer-record={record}"] if record else []),
            *extra,
        ], extra_env={"TMPDIR": os.path.join(profile, "tmp")}), profile

    def serve_feed(self, path, package_path, signature=None, **extra):
        self.server.routes[path] = json.dumps({
            "version": "1.4.0", "notes": "<b>Faster</b>", **extra,
            "platforms": {"linux-x86_64": {"url": self.server.base + package_path,
                                           "signature": signature or self.signature}},
        }).encode()

    def asked_for(self, path):
        return sum(1 for asked in self.server.asked if asked[0] == path)

    def check_from_the_menu(self, app):
        app.session.click('.menu-btn[data-i18n="menu.help"]')
        self.click_in(app, ".dropdown .dd-item", CHECK_UPDATES_RU)

    def check_from_about(self, app):
        app.session.click('.menu-btn[data-i18n="menu.help"]')
        self.click_in(app, ".dropdown .dd-item", ABOUT_RU)
        self.click_in(app, "#modal .modal-footer button", CHECK_UPDATES_RU)

    @staticmethod
    def click_in(app, selector, text):
        app.session.wait_for(
            "const [sel, text] = arguments; const b = [...document.querySelectorAll(sel)]"
            ".find((e) => e.textContent.includes(text)); if (b) b.click(); return Boolean(b)", 30, selector, text)

    def accept_the_offer(self, app):
        # The page checks by itself 5 s after start and offers the newer version.
        app.session.wait_for("return document.querySelector('#modal .update-offer') !== null", 60)
        self.assertEqual(app.session.execute("return document.querySelector('#modal .update-offer .note').textContent"),
                         "<b>Faster</b>")
        app.session.click("#modal .modal-footer .btn.primary")

    def test_a_package_that_does_not_match_its_signature_is_refused_and_nothing_starts(self):
        self.server.routes["/velmor-1.4.0.exe"] = PACKAGE[:-1] + b"!"
        record = os.path.join(self.folder, "refused.jsonl")
        app, _ = self.launch("p", record)
        try:
            app.wait_ready()
            self.accept_the_offer(app)
            toast = app.session.wait_for(
                "const t = document.querySelector('.toast-error'); return t && t.textContent", 60)
            self.assertIn(BAD_SIGNATURE_RU, toast)
            self.assertFalse(app.session.execute("return document.getElementById('modal').open"))
            self.assertFalse(os.path.exists(record), "an installer was started")
            self.assertIn(("/velmor-1.4.0.exe", "application/octet-stream", "velmor-updater/1.3.1"), self.server.asked)
            self.assertIn(("/download/latest.json", "application/json", "velmor-updater/1.3.1"), self.server.asked)
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_a_verified_package_goes_to_the_installer_after_the_workspace_is_kept(self):
        self.server.routes["/velmor-1.4.0.exe"] = PACKAGE
        record = os.path.join(self.folder, "installed.jsonl")
        app, profile = self.launch("p", record)
        try:
            app.wait_ready()
            app.session.execute("window.velmorTabs.createTab({ text: '{\"kept\": \"through the update\"}', "
                                "name: 'unsaved.json', dirty: true })")
            self.accept_the_offer(app)
            self.assertTrue(wait_until(lambda: os.path.exists(app.exit_file), 60), "the program did not end")
        finally:
            code = app.close_and_wait()
        self.assertEqual(code, 0)
        with open(record) as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(len(lines), 1)
        program, *args = lines[0]
        self.assertEqual(args, ["/P", "/UPDATE"])
        self.assertTrue(program.startswith(os.path.join(profile, "tmp")) and program.endswith(".exe"), program)
        with open(program, "rb") as f:
            self.assertEqual(f.read(), PACKAGE)

        # What the page held was in the workspace store before the installer was started.
        again, _ = self.launch("p", record, feed="/no-update.json")
        try:
            again.wait_ready()
            again.session.wait_for("return document.body.textContent.includes('unsaved.json')")
            texts = again.session.execute(
                "const t = window.velmorTabs; return t.order().map((id) => t.panel(id).lastText)")
            self.assertTrue(any("through the update" in (text or "") for text in texts), texts)
            self.assertTrue(wait_until(lambda: ("/no-update.json", "application/json", "velmor-updater/1.3.1")
                                       in self.server.asked, 30), "the restarted program checks again")
            # Closing without the quit question: the kept tab is still unsaved.
            again.session.execute("const t = window.velmorTabs; for (const id of t.order()) "
                                  "t.panel(id).dirty = false")
        finally:
            self.assertEqual(again.close_and_wait(), 0)

    def test_an_update_this_build_cannot_install_is_offered_with_the_reason_and_not_downloaded(self):
        self.server.routes["/unused.exe"] = PACKAGE
        self.serve_feed("/not-installable.json", "/unused.exe")
        cases = [
            ("this system starts no installer", None, (), NO_INSTALL_SYSTEM_RU),
            ("no update key", os.path.join(self.folder, "keyless.jsonl"), ("--update-pubkey=",), NO_INSTALL_KEY_RU),
        ]
        for name, record, extra, text in cases:
            with self.subTest(name):
                app, _ = self.launch(name.replace(" ", "-"), record, feed="/not-installable.json", extra=extra)
                try:
                    app.wait_ready()
                    said = app.session.wait_for(
                        "const p = document.querySelector('#modal .update-offer .update-blocked'); "
                        "return p && p.textContent", 60)
                    self.assertIn(text, said)
                    buttons = app.session.execute(
                        "return [...document.querySelectorAll('#modal .modal-footer button')].map((b) => b.textContent)")
                    self.assertNotIn("Обновить сейчас", buttons)
                    self.assertEqual(self.asked_for("/unused.exe"), 0, "the package was downloaded")
                finally:
                    self.assertEqual(app.close_and_wait(), 0)

    def test_a_feed_nested_sixty_thousand_deep_is_refused_and_the_program_goes_on(self):
        deep = b'{"version": "1.4.0", "url": "https://127.0.0.1/x.exe", "signature": "c2ln", "extra": ' + \
            b"[" * 60000 + b"]" * 60000 + b"}"
        self.server.routes["/deep.json"] = deep
        app, _ = self.launch("p", os.path.join(self.folder, "deep.jsonl"), feed="/deep.json")
        try:
            app.wait_ready()
            # The page checks by itself after 5 s; it used to end the program.
            self.assertTrue(wait_until(lambda: self.asked_for("/deep.json") >= 1, 60), "no check")
            # A check asked for while the page's own still runs does nothing: ask until one answers.
            toast_js = "const t = document.querySelector('.toast-warn'); return t && t.textContent"
            toast = None
            for _ in range(3):
                self.check_from_the_menu(app)
                toast = wait_until(lambda: app.session.execute(toast_js), 20)
                if toast:
                    break
            self.assertIn("Не удалось проверить обновления", toast or "")
            self.assertGreaterEqual(self.asked_for("/deep.json"), 2)
            self.assertFalse(os.path.exists(app.exit_file), "the program ended")
        finally:
            self.assertEqual(app.close_and_wait(), 0)

    def test_a_stalled_download_fails_and_later_checks_run_again(self):
        self.server.routes["/stalled.exe"] = Stalling(200_000, 40_000)
        self.serve_feed("/stalling.json", "/stalled.exe")
        app, _ = self.launch("p", os.path.join(self.folder, "stalled.jsonl"), feed="/stalling.json",
                             extra=(f"--update-stall-ms={STALL_MS}",))
        try:
            app.wait_ready()
            self.accept_the_offer(app)
            app.session.wait_for("const n = document.querySelector('#modal .update-progress .note'); "
                                 "return n && n.textContent.endsWith(' 20%')", 60)
            # Closed, the progress goes on out of sight; the failure is told all the same.
            app.session.execute("const m = document.getElementById('modal'); "
                                "if (m.open) m.querySelector('.modal-footer button:last-child').click()")
            toast = app.session.wait_for(
                "const t = document.querySelector('.toast-error'); return t && t.textContent", 60)
            self.assertIn("Не удалось установить обновление", toast)
            self.assertIn(f"no data arrived for {STALL_MS // 1000} s", toast)
            self.assertFalse(os.path.exists(os.path.join(self.folder, "stalled.jsonl")), "an installer was started")

            for check in (self.check_from_the_menu, self.check_from_about):
                asked = self.asked_for("/stalling.json")
                check(app)
                app.session.wait_for("return document.querySelector('#modal .update-offer') !== null", 60)
                self.assertEqual(self.asked_for("/stalling.json"), asked + 1)
                self.click_in(app, "#modal .modal-footer button", "Позже")
                app.session.wait_for("return !document.getElementById('modal').open")
        finally:
            self.assertEqual(app.close_and_wait(), 0)


if __name__ == "__main__":
    unittest.main()
