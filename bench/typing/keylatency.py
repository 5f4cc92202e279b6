#!/usr/bin/env python3
"""Keystroke latency as the user feels it: Talvo's production build beside ghostwriter.

X key press -> first repaint wider than 4 px, measured from outside each program by the
shared keylatency tool (../shared/tools/keylatency), in fresh folders, the two programs
alternating in the same run, for each corpus file and the caret at the start, the middle
and the end of the document. On a shared machine compare the ratios of one run.

Needs (for this bench only): apt-get install -y xvfb python3-xlib python3-numpy ghostwriter
usage: bench/typing/keylatency.py [--rounds 2] [--keys 12] [--out /tmp/talvo-keylatency]
Corpus: $TALVO_CORPUS_DIR, else ../shared/corpus beside the repository.
"""
import argparse, json, os, shutil, statistics, subprocess, sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def beside_repository(*parts):
    """`../shared/...` beside the repository, or beside its main checkout for a worktree."""
    common = subprocess.run(["git", "-C", REPO, "rev-parse", "--path-format=absolute", "--git-common-dir"],
                            capture_output=True, text=True).stdout.strip()
    for top in (REPO, os.path.dirname(common) if common else REPO):
        path = os.path.join(top, "..", "shared", *parts)
        if os.path.isdir(path):
            return os.path.normpath(path)
    return os.path.join(REPO, "..", "shared", *parts)


TOOL = os.environ.get("TALVO_KEYLATENCY_DIR") or beside_repository("tools", "keylatency")
CORPUS = os.environ.get("TALVO_CORPUS_DIR") or beside_repository("corpus")
HERE = os.path.dirname(os.path.abspath(__file__))
# The system's Python, which has Debian's python3-xlib and python3-numpy.
PYTHON = "/usr/bin/python3"

# Where each program's text is clicked to give it the keyboard (window-relative).
CLICK = {"talvo": "450,300", "ghostwriter": "200,250"}
# Roughly the bytes of one screen of text: PageUp presses from the end to the middle.
BYTES_PER_PAGE = 1350


def corpus_files():
    order = {"small": 0, "medium": 1, "large": 2}
    names = [n for n in os.listdir(CORPUS) if n.endswith(".md") and n.split("-")[0] in order]
    return sorted((os.path.join(CORPUS, n) for n in names), key=lambda p: order.get(os.path.basename(p).split("-")[0], 3))


def trial(out, program, document, caret, keys, duration):
    """One measured start of `program` on a copy of `document`; returns edbench's result."""
    shutil.rmtree(out, ignore_errors=True)
    home, runtime = os.path.join(out, "home"), os.path.join(out, "xdg")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    doc = os.path.join(out, "doc.md")
    shutil.copyfile(document, doc)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_STATE_HOME=os.path.join(home, ".local/state"), NO_AT_BRIDGE="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    if program == "ghostwriter":
        cmd = ["ghostwriter", doc]
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    else:
        # Talvo reads no arguments: the document is the active one of a one-document library.
        subprocess.run([PYTHON, os.path.join(TOOL, "mklib.py"), env["XDG_DATA_HOME"], doc,
                        os.path.basename(document)], check=True)
        cmd = [os.path.join(REPO, "build", "talvo_desk")]
    pages = max(1, os.path.getsize(document) // BYTES_PER_PAGE // 2)
    # The caret is placed by the keys a user would press, sent while edbench waits after its click.
    caret_keys = {"start": ["ctrl+Home"], "middle": ["ctrl+End"] + ["Page_Up"] * pages, "end": ["ctrl+End"]}[caret]
    settle = 3.0 + 0.02 * len(caret_keys)
    edbench = [PYTHON, os.path.join(TOOL, "edbench.py"), "--out", os.path.join(out, "result.json"),
               "--duration", str(duration), "--rss-at", str(duration - 1), "--type", str(keys),
               "--key-spacing", "0.6", "--click", CLICK[program], "--after-click", str(settle), "--"] + cmd
    helper = [PYTHON, os.path.join(HERE, "press-keys.py"), str(duration + 1.2)] + caret_keys
    inner = f"{' '.join(map(quote, helper))} & exec {' '.join(map(quote, edbench))}"
    with open(os.path.join(out, "trial.log"), "w") as log:
      subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", inner], env=env,
                   stdout=log, stderr=subprocess.STDOUT, timeout=duration + settle + keys * 2 + 60)
    with open(os.path.join(out, "result.json")) as f:
        return json.load(f)


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


def latencies(result):
    keys = [k.get("first_big_damage_ms") for k in result.get("keys") or []]
    return [k for k in keys if k is not None]


def pss_mib(result):
    after = result.get("rss_after_typing") or {}
    return after.get("pss_kb", 0) / 1024 if after else None


def p90(values):
    v = sorted(values)
    return v[int(0.9 * (len(v) - 1))] if v else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--keys", type=int, default=12)
    ap.add_argument("--duration", type=float, default=8.0)
    ap.add_argument("--out", default="/tmp/talvo-keylatency")
    ap.add_argument("--carets", default="start,middle,end")
    ap.add_argument("--documents", default="", help="comma-separated prefixes of corpus files (default: all)")
    a = ap.parse_args()
    docs = corpus_files()
    if a.documents:
        docs = [d for d in docs if any(os.path.basename(d).startswith(p) for p in a.documents.split(","))]
    samples = {}
    for doc in docs:
        for caret in a.carets.split(","):
            for r in range(a.rounds):
                for program in ("talvo", "ghostwriter"):
                    name = f"{os.path.basename(doc)[:-3]}-{caret}-{program}-{r}"
                    result = trial(os.path.join(a.out, name), program, doc, caret, a.keys, a.duration)
                    lat = latencies(result)[1:]  # the first key pays for the click's focus
                    entry = samples.setdefault((doc, caret, program), {"lat": [], "pss": []})
                    entry["lat"] += lat
                    if pss_mib(result):
                        entry["pss"].append(pss_mib(result))
                    print(f"{name}: {len(lat)} keys, median {statistics.median(lat) if lat else float('nan'):.1f} ms",
                          file=sys.stderr)
    print("| document | caret | Talvo median | Talvo p90 | ghostwriter median | ghostwriter p90 | ratio (medians) | Talvo PSS MiB | ghostwriter PSS MiB |")
    print("|---|---|---|---|---|---|---|---|---|")
    for doc in docs:
        for caret in a.carets.split(","):
            t, g = samples[(doc, caret, "talvo")], samples[(doc, caret, "ghostwriter")]
            tm, gm = statistics.median(t["lat"] or [float("nan")]), statistics.median(g["lat"] or [float("nan")])
            tp = statistics.median(t["pss"]) if t["pss"] else float("nan")
            gp = statistics.median(g["pss"]) if g["pss"] else float("nan")
            print(f"| {os.path.basename(doc)} | {caret} | {tm:.1f} ms | {p90(t['lat']):.1f} ms | {gm:.1f} ms | "
                  f"{p90(g['lat']):.1f} ms | {tm / gm:.2f} | {tp:.0f} | {gp:.0f} |")


if __name__ == "__main__":
    main()
