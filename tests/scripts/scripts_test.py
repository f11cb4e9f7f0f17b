#!/usr/bin/env python3
"""The set-up and demonstration scripts. scripts/setup runs against
stand-ins for the package tools, sudo and the service managers, which
record what they are asked; scripts/demo starts its real servers and a
stand-in for the program, which records what it was started with."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Every stand-in appends "name arg..." to $STUB_LOG; dpkg also records the
# INNCONF it was given and what that file held.
STUB = r'''#!/bin/sh
printf '%s' "$(basename "$0")" >> "$STUB_LOG"
for a in "$@"; do printf ' %s' "$a" >> "$STUB_LOG"; done
echo >> "$STUB_LOG"
'''
STUBS = {
    "id": 'echo 1000\n',
    "sudo": '"$@"\n',
    # Installed unless named in $STUB_MISSING.
    "dpkg-query": 'for p in $STUB_MISSING; do [ "$p" = "$3" ] && exit 1; done\necho "install ok installed"\n',
    "apt-get": '[ "$1" = install ] && [ -n "$STUB_APT_FAILS" ] && exit 100\nexit 0\n',
    "dpkg": 'if [ -n "$INNCONF" ]; then echo "INNCONF holds: $(grep "^domain:" "$INNCONF")" >> "$STUB_LOG"; '
            'echo "$INNCONF" > "$STUB_LOG.innconf"; fi\n',
    "systemctl": '', "service": '', "update-rc.d": '', "tee": 'cat > /dev/null\n',
}


class Setup(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="setuptest")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        for name, body in STUBS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(STUB + body)
            os.chmod(path, 0o755)
        self.log = os.path.join(self.tmp, "log")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_setup(self, missing, apt_fails=False):
        open(self.log, "w").close()
        env = dict(os.environ, PATH=self.bin + ":/usr/bin:/bin", STUB_LOG=self.log, STUB_MISSING=" ".join(missing),
                   STUB_APT_FAILS="1" if apt_fails else "")
        r = subprocess.run(["bash", os.path.join(ARGS.source, "scripts", "setup")], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        with open(self.log) as f:
            return [l.split() for l in f.read().splitlines()]

    @staticmethod
    def services_touched(calls):
        touched = set()
        for c in calls:
            if c[0] == "systemctl" and len(c) > 1 and c[1] in ("stop", "disable", "mask", "restart"):
                touched.add(c[-1])
            elif c[0] == "service" and len(c) > 2:
                touched.add(c[1])
            elif c[0] == "update-rc.d" and len(c) > 2:
                touched.add(c[1])
        return touched

    def test_only_the_servers_it_installed_are_stopped(self):
        cases = [
            ("nothing missing", [], set()),
            ("a client missing", ["mpop"], set()),
            ("the name server's tools missing", ["dnsmasq-base"], set()),
            ("both servers missing", ["dovecot-core", "dovecot-pop3d", "inn2", "mpop"], {"dovecot", "inn2"}),
            ("the news server missing", ["inn2"], {"inn2"}),
        ]
        for what, missing, stopped in cases:
            with self.subTest(what):
                calls = self.run_setup(missing)
                installs = [c for c in calls if c[:2] == ["apt-get", "install"]]
                self.assertEqual(len(installs), 1 if missing else 0, calls)
                if missing:
                    self.assertEqual(installs[0][-len(missing):], missing)
                self.assertEqual(self.services_touched(calls), stopped, calls)

    def test_a_failed_install_leaves_the_systems_news_configuration_alone(self):
        calls = self.run_setup(["inn2"], apt_fails=True)
        self.assertIn(["dpkg", "--configure", "-a"], calls)
        # The news server's set-up read a copy that names a domain...
        self.assertIn(["INNCONF", "holds:", "domain:"], [c[:3] for c in calls])
        with open(self.log + ".innconf") as f:
            copy = f.read().strip()
        self.assertNotEqual(copy, "/etc/news/inn.conf")
        self.assertFalse(os.path.exists(copy), "the copy is removed")
        # ...and nothing was written to the system's files.
        self.assertEqual([c for c in calls if c[0] == "tee"], [])


class Demo(unittest.TestCase):
    """The demonstration tells the user what to do in the program it runs."""

    def run_demo(self, name):
        tmp = tempfile.mkdtemp(prefix="demotest")
        try:
            prog = os.path.join(tmp, name)
            seen = os.path.join(tmp, "seen")
            with open(prog, "w") as f:
                f.write('#!/bin/sh\necho "$@" > "%s"\ncat "$XDG_CONFIG_HOME"/*.ini >> "%s"\n' % (seen, seen))
            os.chmod(prog, 0o755)
            r = subprocess.run([os.path.join(ARGS.source, "scripts", "demo"), prog, "--store", "."],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=100)
            self.assertEqual(r.returncode, 0, r.stdout)
            with open(seen) as f:
                return r.stdout, f.read()
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_each_program_gets_its_own_instructions(self):
        out, seen = self.run_demo("talebin")
        self.assertIn("File > Open Group", out)
        self.assertNotIn("Mailbox", out)
        self.assertNotIn("POP3", out)
        self.assertIn("[NNTP]", seen)
        out, seen = self.run_demo("penwick")
        self.assertIn("File > Open Mailbox, then Mail > Retrieve", out)
        self.assertNotIn("Open Group", out)
        self.assertIn("[POP]", seen)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
