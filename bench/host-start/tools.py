"""The tools on a large document in the desktop program itself under Xvfb.

Usage: tools.py <velmor (test build)>

Per size (10 MB, the lossless parser's bound, and 50 MB): the document is named at start, and once
its tree shows, the row's state is prepared and what the user does is timed until the first frame
that shows the result, against JSON.parse of the same text in the same page (the median of five).
The in-page half is bench/tools-probe.js, shared with the browser's benchmark (bench/tools.mjs);
WebKitGTK reports no long tasks, so the longest gap between frames stands for the longest task.
Ctrl+S writes the file in place through the host and counts until its toast shows.

Environment: BENCH_TOOLS_SIZES (MB, default 10,50), BENCH_HOST_TOOLS_ROWS (default: save, format,
compact, smart, tree-text, text-tree, tab-switch, neighbour), BENCH_TOOLS_RUNS (default 3).
"""

import json
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "host", "e2e"))
import e2e_test  # noqa: E402
from open_files import moments_when, start  # noqa: E402

SIZES_MB = [int(s) for s in os.environ.get("BENCH_TOOLS_SIZES", "10,50").split(",") if s]
ROWS = os.environ.get("BENCH_HOST_TOOLS_ROWS", "save,format,compact,smart,tree-text,text-tree,tab-switch,neighbour").split(",")
RUNS = int(os.environ.get("BENCH_TOOLS_RUNS", "3"))
ROW_TIMEOUT_S = 900
MIB = 1024 * 1024
LOSSLESS_MAX_CHARS = 10_485_760
GOAL_X = 5
TAB_SWITCH_GOAL_MS = 100

with open(os.path.join(HERE, "..", "tools-probe.js")) as f:
    PROBE = f.read()

ROW_JS = """
const [row, done] = arguments;
window.__toolBench.row(row).then(done, (e) => done('failed: ' + e.message));
"""
SETTLE_JS = "const [done] = arguments; window.__toolBench.settle().then(() => done(true), (e) => done('failed: ' + e.message));"


def make_document(path, chars):
    """An array of records like the browser benchmark's, of at most `chars` characters."""
    with open(path, "w") as f:
        f.write("[")
        size, i = 2, 0
        while True:
            item = (f'{"," if i else ""}{{"id":{i},"x":{i * 1.618:.6f},"y":{-i * 31},'
                    f'"z":[{i % 97},{i % 89},{i % 83}],"ok":{"true" if i % 2 == 0 else "false"}}}')
            if size + len(item) > chars:
                break
            f.write(item)
            size += len(item)
            i += 1
        f.write("]")


def run_row(work, path, row, run):
    name = os.path.basename(path)
    # A copy of its own for each run: Ctrl+S writes the document it opened formatted.
    own = os.path.join(work, f"doc-{row}-{run}")
    os.makedirs(own, exist_ok=True)
    doc = shutil.copy(path, os.path.join(own, name))
    app = start(os.path.join(work, f"{row}-{name}-{run}"), [doc])
    try:
        moments_when(app, f"m.trees[{json.dumps(name)}] !== undefined")
        app.session.execute(PROBE)
        app.session.set_script_timeout(ROW_TIMEOUT_S * 1000)
        settled = app.session.execute_async(SETTLE_JS, timeout=ROW_TIMEOUT_S)
        if settled is not True:
            raise RuntimeError(settled)
        r = app.session.execute_async(ROW_JS, row, timeout=ROW_TIMEOUT_S)
        if not isinstance(r, dict):
            raise RuntimeError(f"{row}: {r}")
        return r
    finally:
        app.close_and_wait()
        shutil.rmtree(own, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    e2e_test.BIN = os.path.abspath(sys.argv[1])
    e2e_test.setUpModule()
    work = e2e_test.ROOT
    try:
        print(f"tools on a document named at start (the desktop program, WebKitGTK) vs JSON.parse [median of {RUNS}]")
        print(f"{'row':34} {'ms':>8} {'parse':>7} {'ratio':>7} [range]   longest frame gap (to drawn / +1.5 s)  goal")
        for mb in SIZES_MB:
            chars = LOSSLESS_MAX_CHARS if mb == 10 else mb * MIB
            path = os.path.join(work, f"doc-{mb}.json")
            make_document(path, chars)
            print(f"-- {mb} MB ({'native' if chars > LOSSLESS_MAX_CHARS else 'lossless'} parser)")
            for row in ROWS:
                rs = []
                for run in range(RUNS):
                    try:
                        rs.append(run_row(work, path, row, run))
                    except Exception as e:  # noqa: BLE001 - a row that fails is reported, the others go on
                        print(f"  {row}: failed: {str(e).splitlines()[0]}")
                if not rs:
                    continue
                for r in rs:
                    if r["errors"]:
                        print(f"  {row}: {'; '.join(r['errors'])}")
                med = lambda k: statistics.median(r[k] for r in rs)  # noqa: E731
                ratios = [r["ms"] / r["parse"] for r in rs]
                goal = f"<= {TAB_SWITCH_GOAL_MS} ms" if row == "tab-switch" else f"<= {GOAL_X}x"
                print(f"{row:34} {med('ms'):8.0f} {med('parse'):7.0f} {statistics.median(ratios):6.1f}x "
                      f"[{min(ratios):.1f}-{max(ratios):.1f}]   {med('gap'):8.0f} / {med('gapAfter'):.0f} ms   {goal}")
            os.remove(path)
    finally:
        e2e_test.tearDownModule()


if __name__ == "__main__":
    main()
