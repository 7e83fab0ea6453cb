"""Runs the README's typical Python run, and the demo script, against the
installed modules alone: the installed folder is the whole PYTHONPATH and
no library path is set. The typical run plays into a null ALSA device of a
scratch home until Ctrl-C, which must end it with KeyboardInterrupt.
   readme_python_run.py <source-dir> <site-dir> <work-dir>"""

import os
import shutil
import signal
import subprocess
import sys
import textwrap
import time

src, site, work = sys.argv[1:4]
sys.path.insert(0, os.path.join(src, "python", "tests"))
from alsa_home import ASOUNDRC  # noqa: E402

# Generous: a loaded machine may take long to start a graph; a run that
# ignores Ctrl-C never ends.
TIMEOUT = 60


def fail(text):
    sys.exit("readme_python_run: " + text)


def typical_run(readme):
    """The indented script that follows the README's paragraph on the
    typical run."""
    with open(readme) as f:
        lines = f.read().splitlines()
    start = next((k for k, line in enumerate(lines) if "The typical run" in line), None)
    if start is None:
        fail("no typical run in " + readme)
    end_of_paragraph = lines.index("", start)
    block = []
    for line in lines[end_of_paragraph + 1:]:
        if line.startswith("    ") or (not line.strip() and block):
            block.append(line)
        else:
            break
    if not block:
        fail("no script after the typical run line of " + readme)
    return textwrap.dedent("\n".join(block)).strip() + "\n"


def restore_sigint():
    # A test runner may have left SIGINT ignored, and Python installs its
    # KeyboardInterrupt handler only over the default disposition.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


shutil.rmtree(work, ignore_errors=True)
home = os.path.join(work, "home")
os.makedirs(home)
with open(os.path.join(home, ".asoundrc"), "w") as f:
    f.write(ASOUNDRC.replace("@DIR@", home))
env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
env.update(PYTHONPATH=site, HOME=home, PYTHONDONTWRITEBYTECODE="1", PYTHONNOUSERSITE="1")


def python(args, **kw):
    return subprocess.run([sys.executable] + args, env=env, cwd=work, capture_output=True,
                          text=True, timeout=TIMEOUT, **kw)


# Each module that the scripts import comes from the installed folder.
wanted = ["_sigmill_core_hier", "_audio_swig"]
found = python(["-c", "import importlib.util as u, sys\n"
                "for name in sys.argv[1:]:\n"
                "    s = u.find_spec(name)\n"
                "    print(s.origin if s else '')\n"] + wanted)
origins = dict(zip(wanted, found.stdout.split("\n")))
for name, origin in origins.items():
    if origin and os.path.dirname(origin) != site:
        fail("%s loads from %s, not from %s" % (name, origin, site))
if not origins["_sigmill_core_hier"]:
    fail("_sigmill_core_hier is not installed in " + site)

demo = python([os.path.join(src, "examples", "hier_demo.py")])
if demo.returncode != 0 or "0.5 1.5 2.5 3.5 4.5" not in demo.stdout:
    fail("hier_demo.py failed (%d):\n%s%s" % (demo.returncode, demo.stdout, demo.stderr))
print("examples/hier_demo.py ran against the installed modules")

if not origins["_audio_swig"]:
    print("the typical run skipped: the audio module is not installed")
    sys.exit(0)
script = os.path.join(work, "typical_run.py")
with open(script, "w") as f:
    f.write(typical_run(os.path.join(src, "README.md")))
played = os.path.join(home, "out.raw")


def tone_played():
    """Whether the sound output holds samples other than silence."""
    try:
        with open(played, "rb") as f:
            pcm = f.read()
    except FileNotFoundError:
        return False
    return any(pcm[k] or pcm[k + 1] for k in range(0, len(pcm) - 1, 2))


run = subprocess.Popen([sys.executable, script], env=env, cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, preexec_fn=restore_sigint)
deadline = time.monotonic() + TIMEOUT
while not tone_played() and run.poll() is None and time.monotonic() < deadline:
    time.sleep(0.1)
if run.poll() is not None:
    fail("the typical run ended by itself (%d):\n%s" % (run.returncode, run.communicate()[1]))
if not tone_played():
    run.kill()
    fail("the typical run played nothing:\n" + run.communicate()[1])
run.send_signal(signal.SIGINT)
try:
    out, err = run.communicate(timeout=TIMEOUT)
except subprocess.TimeoutExpired:
    run.kill()
    fail("the typical run went on after Ctrl-C:\n" + run.communicate()[1])
if not err.rstrip().endswith("KeyboardInterrupt"):
    fail("the typical run did not end with KeyboardInterrupt (%d):\n%s" % (run.returncode, err))
print("the README's typical Python run played against the installed modules until Ctrl-C")
