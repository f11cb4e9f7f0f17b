#!/usr/bin/python3
# Real mail and news servers for the tests and the demo: Dovecot (POP3),
# aiosmtpd with our delivering handler (SMTP) and INN (NNTP), each on
# 127.0.0.1 on a free port with every file under one state folder.
#
#   servers.py start DIR [pop3] [smtp] [nntp] [--certs CERTDIR] [--watch PID]
#       prints POP3_PORT=n SMTP_PORT=n NNTP_PORT=n; with --watch, the servers
#       are stopped and DIR removed once process PID has gone. With --certs
#       (a folder made by testca.sh) also POP3S_PORT (implicit TLS) and
#       POP3STLS_PORT (STLS required) from a second Dovecot on the same
#       mailboxes, and SMTPS_PORT (implicit TLS) and SUBMISSION_PORT
#       (STARTTLS required, AUTH LOGIN only), both requiring AUTH, and
#       NNTPS_PORT (implicit TLS) and NNTPSTLS_PORT (STARTTLS offered), two
#       nnrpd daemons on INN's spool that require AUTHINFO
#   servers.py stop DIR [--remove]
#   servers.py user DIR NAME PASSWORD          a POP3 mailbox
#   servers.py smtpuser DIR NAME PASSWORD      a sign-in of the TLS SMTP servers
#   servers.py newsuser DIR NAME PASSWORD      a sign-in of the TLS news servers
#   servers.py deliver DIR NAME FILE...        messages into its Maildir
#   servers.py group DIR NAME...               newsgroups
#   servers.py nopost DIR NAME...              newsgroups that refuse posts
#   servers.py describe DIR NAME TEXT          a newsgroup's description
#   servers.py post DIR FILE...                articles, in order
#   servers.py fill DIR GROUP COUNT [SIZE]     COUNT generated articles
#
# Every wait is bounded; failures print one line on stderr and exit 1.
import os
import pwd
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
INNBIN = "/usr/lib/news/bin"
START_TRIES = 5
WAIT_S = 15.0


def die(text):
    sys.stderr.write("servers.py: %s\n" % text)
    sys.exit(1)


def am_root():
    return os.geteuid() == 0


def account(name):
    """(uid, gid) of the named system user, or our own when not root."""
    if not am_root():
        return os.getuid(), os.getgid()
    p = pwd.getpwnam(name)
    return p.pw_uid, p.pw_gid


def user_name(name):
    return name if am_root() else pwd.getpwuid(os.getuid()).pw_name


def chown_tree(path, owner):
    uid, gid = account(owner)
    if not am_root():
        return
    for root, dirs, files in os.walk(path):
        os.chown(root, uid, gid)
        for f in files:
            os.chown(os.path.join(root, f), uid, gid)


def write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def greeting(port, prefix, deadline):
    """Waits until the server on port answers with a line starting prefix."""
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                line = s.makefile("rb").readline()
                if line.startswith(prefix):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def wait_gone(pid, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if not alive(pid):
            return True
        time.sleep(0.02)
    return not alive(pid)


def read_pid(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0


def spawn(argv, log, env=None, as_user=None):
    """Starts a daemon in its own session, detached from us."""
    if as_user and am_root():
        argv = ["setpriv", "--reuid=" + as_user, "--regid=" + as_user,
                "--init-groups"] + argv
    with open(log, "ab") as out:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=out, env=env, start_new_session=True,
                                cwd="/")


# ---- POP3: Dovecot -----------------------------------------------------------

def pop3_conf(d, port):
    login = user_name("dovenull")
    internal = user_name("dovecot")
    mail = user_name("mail")
    return """\
protocols = pop3
listen = 127.0.0.1
base_dir = {d}/run
state_dir = {d}/state
instance_name = harness-{tag}
log_path = {d}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
auth_failure_delay = 0
first_valid_uid = 1
first_valid_gid = 1
default_login_user = {login}
default_internal_user = {internal}
mail_location = maildir:~/Maildir
mail_fsync = never
pop3_uidl_format = %g
passdb {{
  driver = passwd-file
  # One file per mailbox: a new mailbox is seen at once, whereas a change
  # to a shared file can go unnoticed within the second of its last read.
  args = scheme=PLAIN {d}/passwd.d/%u
}}
userdb {{
  driver = static
  args = uid={mail} gid={mail} home={d}/users/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
}}
# Refused logins are answered at once and bring no penalty for the next.
login_trusted_networks = 127.0.0.0/8
service anvil {{
  chroot =
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
""".format(d=d, port=port, tag=os.path.basename(os.path.dirname(d)),
           login=login, internal=internal, mail=mail)


def pop3_start(top):
    d = os.path.join(top, "pop3")
    for sub in ("run", "state", "users", "passwd.d"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    chown_tree(os.path.join(d, "users"), "mail")
    for _ in range(START_TRIES):
        port = free_port()
        conf = os.path.join(d, "dovecot.conf")
        write(conf, pop3_conf(d, port))
        # The master daemonizes; its children keep the output open, so it
        # goes to a file rather than a pipe we would wait on.
        with open(os.path.join(d, "start.log"), "ab") as out:
            r = subprocess.run(["/usr/sbin/dovecot", "-c", conf], stdin=subprocess.DEVNULL,
                               stdout=out, stderr=out, timeout=WAIT_S)
        if r.returncode == 0 and greeting(port, b"+OK", time.time() + WAIT_S):
            return port
        pop3_stop(top)
    die("Dovecot did not start; see %s/dovecot.log" % d)


def pop3_stop(top):
    pidfile = os.path.join(top, "pop3", "run", "master.pid")
    pid = read_pid(pidfile)
    if pid and alive(pid):
        os.kill(pid, signal.SIGTERM)
        if not wait_gone(pid, WAIT_S):
            os.killpg(pid, signal.SIGKILL)


def pop3tls_conf(top, certs, port, sport):
    """The second Dovecot: TLS required, on the first one's mailboxes."""
    d = os.path.join(top, "pop3tls")
    conf = pop3_conf(os.path.join(top, "pop3"), port)
    conf = conf.replace("base_dir = %s/pop3/run" % top, "base_dir = %s/run" % d)
    conf = conf.replace("state_dir = %s/pop3/state" % top, "state_dir = %s/state" % d)
    conf = conf.replace("log_path = %s/pop3/dovecot.log" % top, "log_path = %s/dovecot.log" % d)
    conf = conf.replace("instance_name = harness-", "instance_name = harness-tls-")
    # Trusted networks count as secure and would take plain logins.
    conf = conf.replace("login_trusted_networks = 127.0.0.0/8\n", "")
    conf = conf.replace("ssl = no\ndisable_plaintext_auth = no\n",
                        "ssl = required\nssl_min_protocol = TLSv1.2\n"
                        "ssl_cert = <%s/server.chain.pem\nssl_key = <%s/server.key\n"
                        "disable_plaintext_auth = yes\n" % (certs, certs))
    conf = conf.replace("  inet_listener pop3s {{\n    port = 0\n  }}".replace("{{", "{").replace("}}", "}"),
                        "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = %d\n"
                        "    ssl = yes\n  }" % sport)
    return conf


def tls_greeting(port, prefix, deadline, cafile):
    ctx = ssl.create_default_context(cafile=cafile)
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as raw:
                with ctx.wrap_socket(raw, server_hostname="127.0.0.1") as s:
                    if s.makefile("rb").readline().startswith(prefix):
                        return True
        except (OSError, ssl.SSLError):
            pass
        time.sleep(0.05)
    return False


def pop3tls_start(top, certs):
    d = os.path.join(top, "pop3tls")
    for sub in ("run", "state"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    for _ in range(START_TRIES):
        port, sport = free_port(), free_port()
        conf = os.path.join(d, "dovecot.conf")
        write(conf, pop3tls_conf(top, certs, port, sport))
        with open(os.path.join(d, "start.log"), "ab") as out:
            r = subprocess.run(["/usr/sbin/dovecot", "-c", conf], stdin=subprocess.DEVNULL,
                               stdout=out, stderr=out, timeout=WAIT_S)
        deadline = time.time() + WAIT_S
        if r.returncode == 0 and greeting(port, b"+OK", deadline) and \
                tls_greeting(sport, b"+OK", deadline, os.path.join(certs, "ca.pem")):
            return port, sport
        pop3tls_stop(top)
    die("the TLS Dovecot did not start; see %s/dovecot.log" % d)


def pop3tls_stop(top):
    pid = read_pid(os.path.join(top, "pop3tls", "run", "master.pid"))
    if pid and alive(pid):
        os.kill(pid, signal.SIGTERM)
        if not wait_gone(pid, WAIT_S):
            os.killpg(pid, signal.SIGKILL)


def pop3_user(top, name, password):
    d = os.path.join(top, "pop3")
    if not re.fullmatch(r"[A-Za-z0-9_][A-Za-z0-9._-]*", name) or \
            any(c in password for c in ":\r\n"):
        die("a mailbox name must be letters, digits and ._- ; a password without ':' or line ends")
    home = os.path.join(d, "users", name)
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(home, "Maildir", sub), exist_ok=True)
    chown_tree(home, "mail")
    passwd = os.path.join(d, "passwd.d", name)
    # nodelay: a refused login is answered at once.
    write(passwd + ".tmp", "%s:{PLAIN}%s::::::nodelay=yes\n" % (name, password))
    os.replace(passwd + ".tmp", passwd)


_seq = [0]


def maildir_deliver(home, data):
    """Stores one message under a name that sorts in delivery order."""
    md = os.path.join(home, "Maildir")
    _seq[0] += 1
    name = "%d.M%06dP%d_%d.harness" % (time.time(), time.time_ns() // 1000 % 1000000,
                                        os.getpid(), _seq[0])
    tmp = os.path.join(md, "tmp", name)
    with open(tmp, "wb") as f:
        f.write(data)
    uid, gid = account("mail")
    if am_root():
        os.chown(tmp, uid, gid)
    os.rename(tmp, os.path.join(md, "new", name))


def pop3_deliver(top, name, files):
    home = os.path.join(top, "pop3", "users", name)
    if not os.path.isdir(home):
        die("no mailbox " + name)
    for path in files:
        with open(path, "rb") as f:
            maildir_deliver(home, f.read())


# ---- SMTP: aiosmtpd ----------------------------------------------------------

def read_ports(path):
    try:
        with open(path) as f:
            return [int(x) for x in f.read().split()]
    except (OSError, ValueError):
        return []


def smtp_start(top, certs=None):
    """The plain port, and with certs the implicit-TLS and submission ports."""
    d = os.path.join(top, "smtp")
    os.makedirs(os.path.join(d, "envelopes"), exist_ok=True)
    portfile = os.path.join(d, "port")
    if os.path.exists(portfile):
        os.unlink(portfile)
    argv = [PY, os.path.join(HERE, "smtp_server.py"), top]
    if certs:
        argv += ["--certs", certs]
        if not os.path.exists(os.path.join(d, "users")):
            write(os.path.join(d, "users"), "")
    p = spawn(argv, os.path.join(d, "smtp.log"))
    write(os.path.join(d, "pid"), "%d\n" % p.pid)
    deadline = time.time() + WAIT_S
    while time.time() < deadline and p.poll() is None:
        ports = read_ports(portfile)
        if ports and greeting(ports[0], b"220", deadline):
            if certs and not tls_greeting(ports[1], b"220", deadline, os.path.join(certs, "ca.pem")):
                break
            return ports
        time.sleep(0.02)
    smtp_stop(top)
    die("the SMTP server did not start; see %s/smtp.log" % d)


def smtp_stop(top):
    pid = read_pid(os.path.join(top, "smtp", "pid"))
    if pid and alive(pid):
        os.kill(pid, signal.SIGTERM)
        if not wait_gone(pid, WAIT_S):
            os.kill(pid, signal.SIGKILL)


# ---- NNTP: INN ---------------------------------------------------------------

def nntp_conf(d, port):
    paths = {
        "pathnews": "/usr/lib/news", "pathbin": INNBIN,
        "pathcontrol": INNBIN + "/control", "pathfilter": d + "/filter",
        "pathetc": d + "/etc", "pathdb": d + "/db", "pathrun": d + "/run",
        "pathlog": d + "/log", "pathspool": d + "/spool",
        "patharticles": d + "/spool/articles",
        "pathoverview": d + "/spool/overview",
        "pathincoming": d + "/spool/incoming",
        "pathoutgoing": d + "/spool/outgoing",
        "patharchive": d + "/spool/archive", "pathtmp": d + "/tmp",
        "pathhttp": d + "/http",
    }
    text = """\
domain: localdomain
pathhost: harness.localdomain
server: 127.0.0.1
bindaddress: 127.0.0.1
port: %d
organization: harness
ovmethod: tradindexed
hismethod: hisv6
enableoverview: true
wireformat: true
docancels: require-auth
pgpverify: false
doinnwatch: false
noreader: false
readerswhenstopped: false
artcutoff: 0
checkincludedtext: false
nnrpdloadlimit: 0
maxartsize: 0
localmaxartsize: 0
mta: "/bin/true %%s"
mailcmd: /bin/true
""" % port
    return text + "".join("%s: %s\n" % kv for kv in paths.items())


def nntp_env(d):
    env = dict(os.environ)
    env["INNCONF"] = d + "/etc/inn.conf"
    return env


def nntp_prepare(d):
    for sub in ("etc", "db", "run", "log", "tmp", "http", "filter",
                "spool/articles", "spool/overview", "spool/incoming/tmp",
                "spool/outgoing", "spool/archive"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    etc = d + "/etc"
    write(etc + "/readers.conf", """\
auth "local" {
    hosts: "127.0.0.1, localhost, ::1, stdin"
    default: "<local>"
}
access "local" {
    users: "<local>"
    newsgroups: "*"
    access: RPA
}
""")
    write(etc + "/storage.conf", "method tradspool {\n    newsgroups: *\n    class: 0\n}\n")
    write(etc + "/newsfeeds", "ME:*::\n")
    # No peers: every connection from 127.0.0.1 is a reader and gets nnrpd.
    write(etc + "/incoming.conf", "streaming: true\nmax-connections: 8\n")
    for f in ("expire.ctl", "control.ctl", "distrib.pats", "moderators"):
        if os.path.exists("/etc/news/" + f):
            shutil.copy("/etc/news/" + f, etc + "/" + f)
    for f in ("inn-secrets.conf", "passwd.nntp", "subscriptions", "localgroups",
              "distributions", "control.ctl.local"):
        write(etc + "/" + f, "")
    write(d + "/db/active", "control 0000000000 0000000001 n\n"
          "control.cancel 0000000000 0000000001 n\njunk 0000000000 0000000001 n\n")
    for f in ("active.times", "newsgroups", "history"):
        write(d + "/db/" + f, "")
    write(etc + "/inn.conf", nntp_conf(d, 0))
    chown_tree(d, "news")
    r = subprocess.run(spawn_argv([INNBIN + "/makedbz", "-i", "-o"], "news"),
                       cwd=d + "/db", env=nntp_env(d), capture_output=True, timeout=WAIT_S)
    if r.returncode != 0:
        die("makedbz failed: " + r.stderr.decode(errors="replace"))


def spawn_argv(argv, as_user):
    if am_root():
        return ["setpriv", "--reuid=" + as_user, "--regid=" + as_user,
                "--init-groups"] + argv
    return argv


def nntp_start(top):
    d = os.path.join(top, "nntp")
    if not os.path.exists(d + "/db/history.dir"):
        nntp_prepare(d)
    for _ in range(START_TRIES):
        port = free_port()
        write(d + "/etc/inn.conf", nntp_conf(d, port))
        chown_tree(d + "/etc", "news")
        p = spawn([INNBIN + "/innd", "-d"], d + "/log/innd.out",
                  env=nntp_env(d), as_user=user_name("news"))
        write(d + "/innd.pid", "%d\n" % p.pid)
        deadline = time.time() + WAIT_S
        while time.time() < deadline and p.poll() is None:
            if greeting(port, b"200", min(deadline, time.time() + 0.5)):
                return port
        nntp_stop(top)
    die("INN did not start; see %s/log" % d)


def nntptls_start(top, certs):
    """Two nnrpd daemons on INN's spool: TLS from the start, and STARTTLS;
    both with readers.conf of their own that let only signed-in users read."""
    d = os.path.join(top, "nntp")
    etc = d + "/etc-tls"
    if os.path.isdir(etc):
        shutil.rmtree(etc)
    shutil.copytree(d + "/etc", etc)
    for f in ("server.chain.pem", "server.key", "ca.pem"):
        shutil.copy(os.path.join(certs, f), etc + "/" + f)
    os.chmod(etc + "/server.key", 0o600)
    if not os.path.exists(etc + "/newsusers"):
        write(etc + "/newsusers", "")
    with open(d + "/etc/inn.conf") as f:
        conf = re.sub(r"(?m)^pathetc: .*$", "pathetc: " + etc, f.read())
    conf += ("tlscertfile: %s/server.chain.pem\ntlskeyfile: %s/server.key\n"
             "tlscafile: %s/ca.pem\n" % (etc, etc, etc))
    write(etc + "/inn.conf", conf)
    write(etc + "/readers.conf", """\
auth "users" {
    hosts: "*"
    auth: "ckpasswd -f %s/newsusers"
}
access "users" {
    users: "*"
    newsgroups: "*"
    access: RPA
}
""" % etc)
    chown_tree(etc, "news")
    env = dict(os.environ, INNCONF=etc + "/inn.conf")
    ports = []
    for tls_first in (True, False):
        for _ in range(START_TRIES):
            port = free_port()
            argv = [INNBIN + "/nnrpd", "-D", "-b", "127.0.0.1", "-p", str(port)] + (["-S"] if tls_first else [])
            subprocess.run(spawn_argv(argv, user_name("news")), env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=WAIT_S)
            deadline = time.time() + WAIT_S
            up = tls_greeting(port, b"200", deadline, certs + "/ca.pem") if tls_first else \
                greeting(port, b"200", deadline)
            if up:
                ports.append(port)
                break
            nntptls_stop_port(d, port)
        else:
            die("nnrpd over TLS did not start; see %s/log" % d)
    write(d + "/tlsports", "%d %d\n" % tuple(ports))
    return ports


def nntptls_stop_port(d, port):
    pid = read_pid("%s/run/nnrpd-%d.pid" % (d, port))
    if pid and alive(pid):
        os.kill(pid, signal.SIGTERM)
        wait_gone(pid, WAIT_S)


def nntptls_stop(top):
    d = os.path.join(top, "nntp")
    for port in read_ports(d + "/tlsports"):
        nntptls_stop_port(d, port)


def news_user(top, name, password):
    if any(c in name + password for c in ":\r\n"):
        die("a news sign-in without ':' or line ends")
    r = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password.encode(),
                       capture_output=True, timeout=WAIT_S)
    if r.returncode != 0:
        die("openssl passwd failed")
    path = os.path.join(top, "nntp", "etc-tls", "newsusers")
    with open(path, "a") as f:
        f.write("%s:%s\n" % (name, r.stdout.decode().strip()))


def ctlinnd(d, *args):
    return subprocess.run(spawn_argv(["/usr/sbin/ctlinnd", "-t", "10"] + list(args),
                                     user_name("news")),
                          env=nntp_env(d), capture_output=True, timeout=WAIT_S)


def nntp_stop(top):
    d = os.path.join(top, "nntp")
    pid = read_pid(d + "/innd.pid")
    if not pid or not alive(pid):
        return
    ctlinnd(d, "shutdown", "harness")
    if not wait_gone(pid, WAIT_S):
        os.kill(pid, signal.SIGKILL)
        wait_gone(pid, 2)


def nntp_group(top, names, status="y"):
    """Groups that take posts (y), or that refuse them (n)."""
    d = os.path.join(top, "nntp")
    for name in names:
        r = ctlinnd(d, "newgroup", name, status, "harness")
        if r.returncode != 0:
            die("newgroup %s: %s" % (name, r.stdout.decode(errors="replace").strip()))


def nntp_describe(top, name, text):
    """A line of LIST NEWSGROUPS: the file the server reads it from."""
    if any(c in name + text for c in "\t\r\n"):
        die("a description without tabs or line ends")
    path = os.path.join(top, "nntp", "db", "newsgroups")
    with open(path, "a") as f:
        f.write("%s\t%s\n" % (name, text))


class Poster:
    """One reader connection that posts articles with POST."""

    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.f = self.s.makefile("rb")
        self.expect(b"200")

    def expect(self, code):
        line = self.f.readline()
        if not line.startswith(code):
            die("NNTP server said %r" % line)

    def post(self, article):
        self.s.sendall(b"POST\r\n")
        self.expect(b"340")
        lines = article.replace(b"\r\n", b"\n").split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        out = b"".join((b"." + l if l.startswith(b".") else l) + b"\r\n" for l in lines)
        self.s.sendall(out + b".\r\n")
        self.expect(b"240")

    def close(self):
        self.s.sendall(b"QUIT\r\n")
        self.s.close()


def nntp_port(top):
    return read_pid(os.path.join(top, "nntp", "port"))


def complete(article, n):
    """Adds the Date and Message-ID headers the server insists on."""
    head = article.split(b"\n\n")[0].replace(b"\r", b"").lower()
    extra = b""
    if not head.startswith(b"date:") and b"\ndate:" not in head:
        extra += time.strftime("Date: %a, %d %b %Y %H:%M:%S +0000\r\n",
                               time.gmtime()).encode()
    if not head.startswith(b"message-id:") and b"\nmessage-id:" not in head:
        extra += b"Message-ID: <%d.%d.%d@harness.localdomain>\r\n" % (
            time.time_ns(), os.getpid(), n)
    return extra + article


def nntp_post(top, files):
    p = Poster(nntp_port(top))
    for i, path in enumerate(files):
        with open(path, "rb") as f:
            p.post(complete(f.read(), i))
    p.close()


def nntp_fill(top, group, count, size):
    p = Poster(nntp_port(top))
    body = b"".join(b"line %05d of a generated article body to make it longer\r\n" % i
                    for i in range(max(1, size // 58)))
    for i in range(count):
        art = (b"From: filler@harness.localdomain\r\nNewsgroups: %s\r\n"
               b"Subject: generated article %d\r\n\r\n" % (group.encode(), i + 1)) + body
        p.post(complete(art, i))
    p.close()


# ---- the commands ------------------------------------------------------------

def watch(top, pid):
    """Stops the servers once the process that started them has gone."""
    stopped = os.path.join(top, "stopped")
    while alive(pid) and os.path.isdir(top) and not os.path.exists(stopped):
        time.sleep(0.5)
    if os.path.isdir(top) and not os.path.exists(stopped):
        stop(top, remove=True)


def smtp_user(top, name, password):
    if any(c in name + password for c in ":\r\n"):
        die("an SMTP sign-in without ':' or line ends")
    path = os.path.join(top, "smtp", "users")
    with open(path, "a") as f:
        f.write("%s:%s\n" % (name, password))


def stop(top, remove=False):
    nntptls_stop(top)
    nntp_stop(top)
    smtp_stop(top)
    pop3tls_stop(top)
    pop3_stop(top)
    if os.path.isdir(top):
        write(os.path.join(top, "stopped"), "")
    if remove:
        shutil.rmtree(top, ignore_errors=True)


def main(argv):
    if len(argv) < 3:
        die("usage: servers.py start|stop|user|deliver|group|describe|post|fill DIR ...")
    cmd, top, rest = argv[1], os.path.abspath(argv[2]), argv[3:]
    if cmd == "start":
        watch_pid = 0
        if "--watch" in rest:
            i = rest.index("--watch")
            watch_pid = int(rest[i + 1])
            del rest[i:i + 2]
        certs = None
        if "--certs" in rest:
            i = rest.index("--certs")
            certs = os.path.abspath(rest[i + 1])
            del rest[i:i + 2]
        which = rest or ["pop3", "smtp", "nntp"]
        os.makedirs(top, exist_ok=True)
        os.chmod(top, 0o755)
        if os.path.exists(os.path.join(top, "stopped")):
            os.unlink(os.path.join(top, "stopped"))
        out = []
        try:
            if "pop3" in which:
                out.append("POP3_PORT=%d" % pop3_start(top))
                if certs:
                    out.append("POP3STLS_PORT=%d\nPOP3S_PORT=%d" % pop3tls_start(top, certs))
            if "smtp" in which:
                ports = smtp_start(top, certs)
                out.append("SMTP_PORT=%d\nSMTPPIPE_PORT=%d" % (ports[0], ports[-1]))
                if certs:
                    out.append("SMTPS_PORT=%d\nSUBMISSION_PORT=%d" % (ports[1], ports[2]))
            if "nntp" in which:
                port = nntp_start(top)
                write(os.path.join(top, "nntp", "port"), "%d\n" % port)
                out.append("NNTP_PORT=%d" % port)
                if certs:
                    out.append("NNTPS_PORT=%d\nNNTPSTLS_PORT=%d" % tuple(nntptls_start(top, certs)))
        except BaseException:
            stop(top)
            raise
        if watch_pid:
            spawn([PY, os.path.abspath(__file__), "watch", top, str(watch_pid)],
                  os.devnull)
        print("\n".join(out))
    elif cmd == "stop":
        stop(top, remove="--remove" in rest)
    elif cmd == "watch":
        watch(top, int(rest[0]))
    elif cmd == "user":
        pop3_user(top, rest[0], rest[1])
    elif cmd == "smtpuser":
        smtp_user(top, rest[0], rest[1])
    elif cmd == "newsuser":
        news_user(top, rest[0], rest[1])
    elif cmd == "deliver":
        pop3_deliver(top, rest[0], rest[1:])
    elif cmd == "group":
        nntp_group(top, rest)
    elif cmd == "nopost":
        nntp_group(top, rest, "n")
    elif cmd == "describe":
        nntp_describe(top, rest[0], rest[1])
    elif cmd == "post":
        nntp_post(top, rest)
    elif cmd == "fill":
        nntp_fill(top, rest[0], int(rest[1]), int(rest[2]) if len(rest) > 2 else 600)
    else:
        die("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
