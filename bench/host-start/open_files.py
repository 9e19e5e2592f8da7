"""Documents named at start, chosen and dropped, opened by the desktop program itself under Xvfb.

Usage: open_files.py <velmor (test build)> <velmor-bare-window>

Per size (20, 60, 100 MB): from launch until the document's tree shows in its tab, minus the
program's cold start (launch until the page is ready, no document) measured in the same run,
against JSON.parse of the same text in the same page. Then the time a file for 300 small files
named at start, and the resident memory with the 100 MB document open next to the bare window's
and to what the text and its parsed value take in the same page.

Then, per size, the document opened in the ready program through the native chooser (Ctrl+O,
answered by the scripted dialog) and through a drop (the host's own drop event), from that moment
until its tree shows, with the longest gap between frames during the open (WebKitGTK reports no
long tasks) and the time spent reading, parsing and writing the store; and 300 small files dropped
at once.

The program runs through the host end-to-end tests' launch helper (WebKitWebDriver, a fresh
profile each start); when things happened comes from the page's own moments (the test build's
--report-ready hooks: the first frame that shows the page ready, and each document's tree), so no
step waits a fixed time or depends on how often the driver looks.
"""

import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "host", "e2e"))
import e2e_test  # noqa: E402
from cold_start import one_run, tree_kib  # noqa: E402

SIZES_MB = [int(s) for s in os.environ.get("BENCH_OPEN_SIZES", "20,60,100").split(",")]
RUNS = int(os.environ.get("BENCH_OPEN_RUNS", "3"))
SMALL_FILES = int(os.environ.get("BENCH_OPEN_SMALL", "300"))
# A large document may take this long to show on a loaded machine; it is a bound, not a wait.
SHOWN_TIMEOUT_S = 300
MIB = 1024 * 1024

# Reads the file over the host's own command, decodes it as the page does, and times JSON.parse
# (the median of five);
# with keep, the text and its value stay in the page (to weigh what a parsed document needs).
PARSE_JS = """
const [path, keep, done] = arguments;
const PARSES = 5;
(async () => {
  const h = window.__VELMOR_HOST__;
  const res = await fetch(h.invokePath + encodeURIComponent('plugin:fs|read_file'), {
    method: 'POST', headers: { [h.keyHeader]: h.invokeKey, 'Content-Type': 'application/json' },
    body: JSON.stringify({ path }), cache: 'no-store' });
  if (!res.ok) throw new Error(await res.text());
  const text = new TextDecoder().decode(await res.arrayBuffer());
  text.indexOf('\\u0001');
  // The median of several parses, as the browser benchmark takes it; one when the value is
  // kept, so that only its memory is weighed.
  const times = [];
  let value;
  for (let i = 0; i < (keep ? 1 : PARSES); i++) {
    const t0 = performance.now();
    value = JSON.parse(text);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  if (keep) window.__benchKept = [text, value];
  return times[Math.floor(times.length / 2)];
})().then(done, (e) => done('failed: ' + e.message));
"""

# Installed in a ready page: the gaps between frames (WebKitGTK reports no long tasks, so the
# longest gap stands for the longest main-thread task), and the time spent in the steps of an
# open (reading the file through the host, JSON.parse of the text, the store's writes).
PROBE_JS = """
const b = { gaps: [], steps: { read: 0, parse: 0, store: 0 }, t0: 0,
  longtask: (PerformanceObserver.supportedEntryTypes || []).includes('longtask') };
window.__bench = b;
const clock = () => performance.timeOrigin + performance.now();
let last = clock();
const frame = () => { const now = clock(); b.gaps.push([last, now - last]); last = now; requestAnimationFrame(frame); };
requestAnimationFrame(frame);
const time = (owner, name, step, big) => {
  const orig = owner[name];
  owner[name] = function (...args) {
    if (!big(args)) return orig.apply(this, args);
    const s = clock();
    try { return orig.apply(this, args); } finally { b.steps[step] += clock() - s; }
  };
};
time(JSON, 'parse', 'parse', (a) => typeof a[0] === 'string' && a[0].length > 100000);
time(IDBObjectStore.prototype, 'put', 'store', () => true);
const files = window.__VELMOR_FILES__;
if (files) for (const k of ['take', 'takeText']) { try { if (files[k]) time(files, k, 'read', () => true); } catch (e) {} }
const f = window.fetch;
window.fetch = function (input, init) {
  if (!String(input).includes('read_file')) return f.call(this, input, init);
  const s = clock();
  return f.call(this, input, init).then((r) => { b.steps.read += clock() - s; return r; });
};
"""

# Starts an open the way a person does: the native chooser (Ctrl+O, answered by the scripted
# dialog) or a drop of the paths on the window (the host's own drop event).
TRIGGER_JS = """
const [way, paths] = arguments;
const b = window.__bench;
for (const k of Object.keys(b.steps)) b.steps[k] = 0;
b.t0 = performance.timeOrigin + performance.now();
if (way === 'chooser') {
  window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyO', key: 'o', ctrlKey: true, bubbles: true, cancelable: true }));
} else {
  window.__VELMOR_HOST__.dispatch({ event: 'file-drop', payload: { type: 'drop', paths } });
}
"""

# After the document showed and the store took the writes: its figures.
RESULT_JS = """
const [shown, done] = arguments;
window.velmorTabs.flush().then(() => {
  const b = window.__bench;
  const end = performance.timeOrigin + performance.now();
  const gap = Math.max(0, ...b.gaps.filter(([s, d]) => s + d >= b.t0 && s <= end).map(([, d]) => d));
  done({ ms: shown - b.t0, gap, steps: b.steps, longtask: b.longtask });
}, (e) => done('failed: ' + e.message));
"""

# Settles once every store write issued so far is done: memory is read after the page is idle.
FLUSH_JS = "const [done] = arguments; window.velmorTabs.flush().then(() => done(true), () => done(false));"


def make_document(path, mb):
    """An array of small records, like the browser benchmark's "numbers" documents."""
    target = mb * MIB
    with open(path, "w") as f:
        f.write("[")
        size, i = 2, 0
        while size < target:
            item = (f'{"," if i else ""}{{"id":{i},"x":{i * 1.618:.6f},"y":{-i * 31},'
                    f'"z":[{i % 97},{i % 89},{i % 83}],"ok":{"true" if i % 2 == 0 else "false"}}}')
            f.write(item)
            size += len(item)
            i += 1
        f.write("]")


def start(profile, args=()):
    app = e2e_test.Launch(profile, ["--report-ready", *args])
    return app


def moments_when(app, check, timeout_s=SHOWN_TIMEOUT_S):
    """The page's moments once `check` holds of them. A page opening many documents at once may
    not run a script for a while, so each look may wait as long as the whole."""
    script = f"const m = window.__VELMOR_TEST_MOMENTS__; return m && ({check}) ? m : null"
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        moments = app.session.execute(script, timeout=timeout_s)
        if moments:
            return moments
        time.sleep(0.1)
    raise RuntimeError(f"the page did not get to: {check}")


def cold_start_ms(profile):
    """Launch until the page shows ready, without a document; the program is closed after."""
    app = start(profile)
    try:
        m = moments_when(app, "m.ready !== null")
        return m["ready"] - app.started_at * 1000
    finally:
        app.close_and_wait()


def parse_ms(app, path, keep=False):
    app.session.set_script_timeout(SHOWN_TIMEOUT_S * 1000)
    ms = app.session.execute_async(PARSE_JS, path, keep, timeout=SHOWN_TIMEOUT_S)
    if not isinstance(ms, (int, float)):
        raise RuntimeError(f"JSON.parse in the page: {ms}")
    return ms


def flush(app):
    app.session.set_script_timeout(60000)
    if not app.session.execute_async(FLUSH_JS, timeout=60):
        raise RuntimeError("the workspace store did not take the writes")


def memory_kib(app):
    pid = app.program_pid()
    return tree_kib(pid), tree_kib(pid, "VmHWM")


def open_large(work, mb, run):
    """One start with the document named: (ms until its tree shows, JSON.parse ms, memory)."""
    path = os.path.join(work, f"doc-{mb}.json")
    name = os.path.basename(path)
    app = start(os.path.join(work, f"open-{mb}-{run}"), [path])
    try:
        m = moments_when(app, f"m.trees[{json.dumps(name)}] !== undefined")
        shown = m["trees"][name] - app.started_at * 1000
        flush(app)
        memory = memory_kib(app)
        return shown, parse_ms(app, path), memory
    finally:
        app.close_and_wait()


def open_by(work, mb, run, way):
    """One start, then the document opened through the chooser or a drop: its figures."""
    path = os.path.join(work, f"doc-{mb}.json")
    name = os.path.basename(path)
    profile = os.path.join(work, f"{way}-{mb}-{run}")
    args = []
    if way == "chooser":
        os.makedirs(profile, exist_ok=True)
        answers = os.path.join(profile, "dialog-answers.json")
        with open(answers, "w") as f:
            json.dump([[path]], f)
        args = [f"--scripted-dialogs={answers}"]
    app = start(profile, args)
    try:
        moments_when(app, "m.ready !== null")
        app.session.execute(PROBE_JS)
        app.session.execute(TRIGGER_JS, way, [path])
        m = moments_when(app, f"m.trees[{json.dumps(name)}] !== undefined")
        app.session.set_script_timeout(SHOWN_TIMEOUT_S * 1000)
        r = app.session.execute_async(RESULT_JS, m["trees"][name], timeout=SHOWN_TIMEOUT_S)
        if not isinstance(r, dict):
            raise RuntimeError(f"{way}: {r}")
        r["parse"] = parse_ms(app, path)
        return r
    finally:
        app.close_and_wait()


def drop_many(work, count):
    """One start, then `count` small files dropped at once: ms until the last one's tree shows."""
    folder = os.path.join(work, "small")
    paths = [os.path.join(folder, f"s{i:03}.json") for i in range(count)]
    last = os.path.basename(paths[-1])
    app = start(os.path.join(work, "drop-many"))
    try:
        moments_when(app, "m.ready !== null")
        app.session.execute(PROBE_JS)
        app.session.execute(TRIGGER_JS, "drop", paths)
        m = moments_when(app, f"m.trees[{json.dumps(last)}] !== undefined")
        app.session.set_script_timeout(SHOWN_TIMEOUT_S * 1000)
        return app.session.execute_async(RESULT_JS, m["trees"][last], timeout=SHOWN_TIMEOUT_S)
    finally:
        app.close_and_wait()


def needed_memory(work, mb):
    """(resident KiB of the ready page, the same after it holds the text and its parsed value)."""
    path = os.path.join(work, f"doc-{mb}.json")
    app = start(os.path.join(work, f"need-{mb}"))
    try:
        moments_when(app, "m.ready !== null")
        flush(app)
        before = memory_kib(app)[0]
        parse_ms(app, path, keep=True)
        return before, memory_kib(app)[0]
    finally:
        app.close_and_wait()


def open_small(work, count, run):
    """One start with `count` small files named: ms until the last one's tree shows."""
    folder = os.path.join(work, "small")
    paths = [os.path.join(folder, f"s{i:03}.json") for i in range(count)]
    if not os.path.isdir(folder):
        os.makedirs(folder)
        for i, p in enumerate(paths):
            with open(p, "w") as f:
                json.dump({"n": i, "name": f"file {i}", "items": list(range(i % 7 + 1))}, f)
    last = os.path.basename(paths[-1])
    app = start(os.path.join(work, f"small-{run}"), paths)
    try:
        m = moments_when(app, f"m.ready !== null && m.trees[{json.dumps(last)}] !== undefined")
        done = max(m["ready"], m["trees"][last]) - app.started_at * 1000
        tabs = app.session.execute("return window.velmorTabs.order().length", timeout=SHOWN_TIMEOUT_S)
        if tabs < count:
            raise RuntimeError(f"{tabs} tabs for {count} files")
        return done
    finally:
        app.close_and_wait()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    e2e_test.BIN = os.path.abspath(sys.argv[1])
    bare = os.path.abspath(sys.argv[2])
    e2e_test.setUpModule()
    work = e2e_test.ROOT
    try:
        for mb in SIZES_MB:
            make_document(os.path.join(work, f"doc-{mb}.json"), mb)
        one_run([bare], e2e_test.DISPLAY)  # warms the system's file cache for both programs
        # Each start with a document follows a cold start of its own, so both see the same machine;
        # the figures are medians of those pairs.
        rows, memory = {}, {}
        for run in range(RUNS):
            for mb in SIZES_MB:
                cold = cold_start_ms(os.path.join(work, f"cold-{mb}-{run}"))
                shown, parse, kib = open_large(work, mb, run)
                rows.setdefault(mb, []).append((cold, shown, parse, kib))
        print("documents named at start (the desktop program, WebKitGTK), beyond its cold start")
        print(f"size   cold start ms  open ms  beyond ms  JSON.parse ms  ratio (goal <= 2.5x)  [median of {RUNS}; the runs' range]")
        for mb in SIZES_MB:
            cold, shown, parse, kib = zip(*rows[mb])
            beyond = [s - c for s, c in zip(shown, cold)]
            ratios = [b / p for b, p in zip(beyond, parse)]
            print(f"{mb:3} MB {statistics.median(cold):14.0f} {statistics.median(shown):8.0f} "
                  f"{statistics.median(beyond):10.0f} {statistics.median(parse):14.0f}   {statistics.median(ratios):.2f}x"
                  f"  [{min(ratios):.2f}x-{max(ratios):.2f}x]")
            memory[mb] = tuple(statistics.median(k[i] for k in kib) for i in (0, 1))

        print(f"documents opened in the ready program through the native chooser or a drop [median of {RUNS}; the runs' range]")
        print("size / way        open ms  JSON.parse ms  ratio (goal <= 2x)   longest frame gap  (read, parse, store; tree and the rest)")
        for mb in SIZES_MB:
            for way in ("chooser", "drop"):
                rs = [open_by(work, mb, run, way) for run in range(RUNS)]
                ratios = [r["ms"] / r["parse"] for r in rs]
                med = lambda k: statistics.median(r[k] for r in rs)  # noqa: E731
                steps = {k: statistics.median(r["steps"][k] for r in rs) for k in rs[0]["steps"]}
                rest = med("ms") - sum(steps.values())
                print(f"{mb:3} MB {way:8} {med('ms'):10.0f} {med('parse'):14.0f}  {statistics.median(ratios):.2f}x "
                      f"[{min(ratios):.2f}x-{max(ratios):.2f}x]   {med('gap'):8.0f} ms  "
                      f"(read {steps['read']:.0f}, parse {steps['parse']:.0f}, store {steps['store']:.0f}; {rest:.0f})")
        if not rs[0]["longtask"]:
            print("  (WebKitGTK reports no long tasks: the longest gap between frames stands for the longest task)")

        small = []
        for run in range(RUNS):
            cold = cold_start_ms(os.path.join(work, f"small-cold-{run}"))
            small.append((cold, open_small(work, SMALL_FILES, run)))
        per_file = statistics.median((done - cold) / SMALL_FILES for cold, done in small)
        print(f"{SMALL_FILES} small files named at start: {statistics.median(d for _, d in small):.0f} ms, cold start "
              f"{statistics.median(c for c, _ in small):.0f} ms: {per_file:.1f} ms a file (goal <= 25 ms)")
        dropped = drop_many(work, SMALL_FILES)
        print(f"{SMALL_FILES} small files dropped on the ready program: {dropped['ms']:.0f} ms, "
              f"longest frame gap {dropped['gap']:.0f} ms (goal: no task over 1000 ms)")

        big = max(SIZES_MB)
        _, bare_kib = one_run([bare], e2e_test.DISPLAY)
        ready_kib, holding_kib = needed_memory(work, big)
        open_kib, peak_kib = memory[big]
        need = holding_kib - ready_kib
        grown = open_kib - ready_kib
        print(f"resident memory (process tree), {big} MB document: open {open_kib / 1024:.0f} MiB "
              f"(peak {peak_kib / 1024:.0f} MiB), ready without it {ready_kib / 1024:.0f} MiB, "
              f"bare WebKitGTK window {bare_kib / 1024:.0f} MiB")
        print(f"  grown by the document {grown / 1024:.0f} MiB; its text and parsed value in the same page "
              f"{need / 1024:.0f} MiB: {grown / need:.2f}x (goal <= 1x)")
    finally:
        e2e_test.tearDownModule()


if __name__ == "__main__":
    main()
