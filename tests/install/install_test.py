#!/usr/bin/env python3
"""The installed programs, as a user or a distribution gets them: installed
into a temporary DESTDIR, the files and their modes are checked, the desktop
entries and the AppStream metadata go through their validators, and each
installed launcher starts its program offscreen with a home of its own."""
import argparse
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

# What each program installs besides the desktop's files: its executables
# and launchers, per personality.
PROGRAMS = {
    "penwick": {"32": ("Penwick32", "penwick"), "16": ("PENWICK", "penwick16")},
    "talebin": {"32": ("Talebin32", "talebin"), "16": ("TALEBIN", "talebin16")},
}
PREFIX = "usr"
START_SECONDS = 30  # for a program to make its folder and come up
END_SECONDS = 20  # for it to close once asked to

ARGS = None


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def tree(root):
    """Every path under root with its kind, size and mode."""
    found = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            p = os.path.join(base, name)
            st = os.lstat(p)
            found[os.path.relpath(p, root)] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    return found


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="installtest")
        cls.destdir = os.path.join(cls.tmp, "root")
        env = dict(os.environ, DESTDIR=cls.destdir)
        r = run(["cmake", "--install", ARGS.build, "--prefix", "/" + PREFIX], env=env)
        if r.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + r.stdout)
        cls.prefix = os.path.join(cls.destdir, PREFIX)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def expected_files(self):
        """The installed files with the mode each must have (a link: the
        name it points to)."""
        want = {}
        share = ARGS.datadir
        for prog in ARGS.programs:
            for p in ARGS.personalities:
                exe, launcher = PROGRAMS[prog][p]
                want[f"{ARGS.libexecdir}/{prog}/{exe}"] = 0o755
                want[f"{ARGS.bindir}/{launcher}"] = 0o755
                # Another launcher's page is a link to the program's page.
                want[f"{ARGS.mandir}/man1/{launcher}.1"] = 0o644 if launcher == prog else prog + ".1"
            want[f"{share}/applications/{prog}.desktop"] = 0o644
            want[f"{share}/metainfo/{prog}.metainfo.xml"] = 0o644
            for size in ARGS.icon_sizes:
                want[f"{share}/icons/hicolor/{size}x{size}/apps/{prog}.png"] = 0o644
        return want

    def test_file_list_and_modes(self):
        got = {}
        for rel, (kind, _, _) in tree(self.prefix).items():
            path = os.path.join(self.prefix, rel)
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            if kind == stat.S_IFDIR:
                self.assertFalse(mode & 0o022, f"{rel}/ is writable by others: {mode:o}")
            elif kind == stat.S_IFLNK:
                got[rel] = os.readlink(path)
            else:
                got[rel] = mode
        want = self.expected_files()
        self.assertEqual(sorted(got), sorted(want))
        for rel, mode in want.items():
            self.assertEqual(got[rel], mode, rel)
        for rel in want:
            if rel.endswith(".png"):
                size = int(rel.split("/")[-3].split("x")[0])
                self.assertEqual(png_size(os.path.join(self.prefix, rel)), (size, size), rel)

    def test_validators_and_manual_pages(self):
        for prog in ARGS.programs:
            desktop = os.path.join(self.prefix, ARGS.datadir, "applications", prog + ".desktop")
            r = run(["desktop-file-validate", desktop])
            self.assertEqual((r.returncode, r.stdout), (0, ""), desktop)
            metainfo = os.path.join(self.prefix, ARGS.datadir, "metainfo", prog + ".metainfo.xml")
            r = run(["appstreamcli", "validate", "--no-net", "--explain", "--pedantic", metainfo])
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertNotIn("\nP: ", "\n" + r.stdout, r.stdout)
            for p in ARGS.personalities:
                page = os.path.join(self.prefix, ARGS.mandir, "man1", PROGRAMS[prog][p][1] + ".1")
                r = run(["groff", "-man", "-ww", "-z", page])
                self.assertEqual((r.returncode, r.stdout), (0, ""), page)
                # As a packager or a user reads a page outside a manual tree.
                r = run(["man", "-l", "-P", "cat", page], env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
                self.assertEqual(r.returncode, 0, f"{page}: {r.stdout}")
                self.assertIn("NAME", r.stdout, page)
                self.assertNotIn("can't open", r.stdout, page)

    def test_desktop_entries_start_their_launchers(self):
        """GLib reads the installed entries as a GLib-based desktop does
        (TryExec found, the link handed over through %u) and starts the
        launcher they name; a stand-in for it records its arguments."""
        cases = {"penwick": (["mailto:someone@example.org"], "mailto:someone@example.org"),
                 "talebin": ([], "")}
        for prog in ARGS.programs:
            with self.subTest(prog=prog):
                args, want = cases[prog]
                bindir = os.path.join(self.tmp, "stand-in-" + prog)
                os.makedirs(bindir)
                out = os.path.join(bindir, "arguments")
                with open(os.path.join(bindir, prog), "w") as f:
                    f.write('#!/bin/sh\necho "$@" > "%s.part" && mv "%s.part" "%s"\n' % (out, out, out))
                os.chmod(os.path.join(bindir, prog), 0o755)
                desktop = os.path.join(self.prefix, ARGS.datadir, "applications", prog + ".desktop")
                home, _, env = self.private_home("gio-" + prog)
                env["PATH"] = bindir + ":/usr/bin:/bin"
                r = run(["gio", "launch", desktop] + args, env=env)
                self.assertEqual(r.returncode, 0, r.stdout)
                deadline = time.monotonic() + START_SECONDS
                while not os.path.exists(out) and time.monotonic() < deadline:
                    time.sleep(0.05)
                with open(out) as f:
                    self.assertEqual(f.read(), want + "\n")

    def private_home(self, name):
        """A home, settings, data, cache, runtime and temporary folder of the
        program's own, and a working folder to start it from."""
        home = os.path.join(self.tmp, "home-" + name)
        dirs = {k: os.path.join(home, v) for k, v in (
            ("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"), ("XDG_STATE_HOME", ".state"),
            ("XDG_RUNTIME_DIR", "run"), ("TMPDIR", "tmp"), ("cwd", "cwd"))}
        for d in dirs.values():
            os.makedirs(d, mode=0o700)
        env = {k: v for k, v in os.environ.items() if k.startswith(("ASAN_", "UBSAN_", "LSAN_"))}
        env.update({k: v for k, v in dirs.items() if k != "cwd"})
        env.update(HOME=home, LANG="C.UTF-8", QT_QPA_PLATFORM="offscreen",
                   PATH=os.path.join(self.prefix, ARGS.bindir) + ":/usr/bin:/bin",
                   # no credential store: the password is kept for the session
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"))
        return home, dirs["cwd"], env

    def start_and_close(self, cmd, env, cwd, store):
        """Starts cmd, waits for the store folder, and asks the program to
        close as the desktop does at the end of a session; it must still be
        running then and end with 0 through its own message loop."""
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + START_SECONDS
            while not os.path.isdir(store) and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            ready = os.path.isdir(store)
            time.sleep(0.5)  # the frame is shown right after the folder is made
            running = proc.poll() is None
            if running:
                proc.send_signal(signal.SIGTERM)
            code = proc.wait(timeout=END_SECONDS)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        out = proc.stdout.read().decode(errors="replace")
        proc.stdout.close()
        self.assertTrue(ready, f"{cmd}: {store} was not made\n{out}")
        self.assertTrue(running, f"{cmd} ended by itself with {proc.returncode}\n{out}")
        self.assertEqual(code, 0, f"{cmd}\n{out}")

    def test_launchers_start_the_programs_in_their_data_folders(self):
        for prog in ARGS.programs:
            for p in ARGS.personalities:
                launcher = PROGRAMS[prog][p][1]
                with self.subTest(launcher=launcher):
                    home, cwd, env = self.private_home(launcher)
                    before = tree(home)
                    data = os.path.join(home, ".local", "share", prog)
                    store = os.path.join(data, "messages") if prog == "penwick" else data
                    self.start_and_close([launcher], env, cwd, store)
                    self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)
                    if prog == "penwick":
                        self.assertEqual(stat.S_IMODE(os.stat(store).st_mode), 0o700)
                    after = tree(home)
                    mine = os.path.join(".local", "share", prog)
                    elsewhere = sorted(k for k in set(after) | set(before)
                                       if k not in (".local", os.path.join(".local", "share"))
                                       and k != mine and not k.startswith(mine + os.sep)
                                       and after.get(k) != before.get(k))
                    self.assertEqual(elsewhere, [], f"{launcher} wrote outside its data folder")

    def test_store_option_and_data_home(self):
        home, cwd, env = self.private_home("store")
        # --store makes a missing folder (and its parents) and starts there.
        store = os.path.join(home, "mail", "work")
        self.start_and_close(["penwick", "--store", store], env, cwd, os.path.join(store, "messages"))
        self.assertEqual(stat.S_IMODE(os.stat(store).st_mode), 0o700)
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))
        # XDG_DATA_HOME moves the data folder; a relative one is ignored.
        env["XDG_DATA_HOME"] = os.path.join(home, "data")
        self.start_and_close(["penwick"], env, cwd, os.path.join(home, "data", "penwick", "messages"))
        env["XDG_DATA_HOME"] = "relative"
        self.start_and_close(["penwick"], env, cwd, os.path.join(home, ".local", "share", "penwick", "messages"))
        # A mail link, as the desktop hands it over, opens an editor, which
        # closes without a question since nothing is being sent.
        for launcher in [PROGRAMS["penwick"][p][1] for p in ARGS.personalities]:
            linked = os.path.join(home, "linked-" + launcher)  # a new store shows when it is up
            self.start_and_close([launcher, "--store", linked, "mailto:someone@example.org?subject=Hi"], env,
                                 cwd, os.path.join(linked, "messages"))
        self.assertEqual(os.listdir(cwd), [])

    def test_launcher_refuses_a_wrong_command_line(self):
        home, cwd, env = self.private_home("usage")
        for args in (["--store"], ["--frobnicate"], ["one", "two"], ["http://example.org/"],
                     ["mailto:a@example.org", "mailto:b@example.org"]):
            r = run(["penwick"] + args, env=env, cwd=cwd)
            self.assertEqual(r.returncode, 2, f"{args}: {r.stdout}")
            self.assertIn("usage: penwick", r.stdout)
        for args in (["mailto:a@example.org"], ["news:a", "news:b"], ["--newsrc"], ["http://example.org/"]):
            r = run(["talebin"] + args, env=env, cwd=cwd)
            self.assertEqual(r.returncode, 2, f"{args}: {r.stdout}")
            self.assertIn("usage: talebin", r.stdout)
        r = run(["penwick", "--newsrc", "x"], env=env, cwd=cwd)
        self.assertEqual(r.returncode, 2)
        r = run(["penwick", "--help"], env=env, cwd=cwd)
        self.assertEqual(r.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(home, ".local")), "a refused start made the data folder")


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--programs", required=True, type=lambda s: s.split(";"))
    ap.add_argument("--personalities", required=True, type=lambda s: s.split(";"))
    ap.add_argument("--bindir", required=True)
    ap.add_argument("--libexecdir", required=True)
    ap.add_argument("--datadir", required=True)
    ap.add_argument("--mandir", required=True)
    ap.add_argument("--icon-sizes", required=True, type=lambda s: s.split(";"))
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
