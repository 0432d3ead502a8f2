"""Host set-up that lets Windows programs under Wine reach the fixture update server
by the maker's host names over HTTPS, with certificate checks as they are:

- the test CA joins the host's bundle /etc/ssl/certs/ca-certificates.crt (through
  /usr/local/share/ca-certificates and update-ca-certificates); WinINet under Wine
  reads that bundle when a process starts, so add the CA before starting programs;
- the host names map to 127.0.0.1 in /etc/hosts.

Both are taken out again afterwards: exactly the lines, the file and the links that
this run added (the bundle is rebuilt to the same bytes).
Entries are tagged with the owning process id, so a run also clears what an
interrupted earlier run left behind without touching a run still going on.
Needs root.

    with HostTrust(ca.ca_cert, HOST_NAMES):
        ... run Wine programs ...
"""
import errno
import fcntl
import glob
import os
import re
import subprocess

HOSTS = "/etc/hosts"
BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
LOCAL_CAS = "/usr/local/share/ca-certificates"
LOCK = "/tmp/tds-host-trust.lock"
TAG = "tds-test-"
CA_FILE = re.compile(r"^" + TAG + r"ca-(\d+)\.crt$")
HOSTS_LINE = re.compile(r"^127\.0\.0\.1\t\S+\t# " + TAG + r"(\d+)$")


def _alive(pid):
    try:
        os.kill(pid, 0)
    except OSError as e:
        return e.errno == errno.EPERM
    return True


def _stale(pid):
    return pid != os.getpid() and not _alive(pid)


class HostTrust:
    def __init__(self, ca_cert, hosts):
        self.ca_cert = ca_cert
        self.hosts = list(hosts)
        self.pid = os.getpid()
        self.ca_path = os.path.join(LOCAL_CAS, "%sca-%d.crt" % (TAG, self.pid))
        self.lines = ["127.0.0.1\t%s\t# %s%d" % (host, TAG, self.pid) for host in self.hosts]

    def __enter__(self):
        self.add()
        return self

    def __exit__(self, *exc):
        self.remove()

    def add(self):
        with _Locked():
            self._edit_hosts(add=True)
            os.makedirs(LOCAL_CAS, exist_ok=True)
            with open(self.ca_cert, "rb") as src, open(self.ca_path, "wb") as dst:
                dst.write(src.read())
            _clear_stale_cas()
            _update_bundle()

    def remove(self):
        with _Locked():
            self._edit_hosts(add=False)
            if os.path.exists(self.ca_path):
                os.remove(self.ca_path)
            _clear_stale_cas()
            _update_bundle()
            _clear_dangling_links()

    def _edit_hosts(self, add):
        # Edited in place: /etc/hosts may be a mount point that cannot be replaced.
        with open(HOSTS, "r+") as f:
            text = f.read()
            lines = text.split("\n")
            kept = []
            for line in lines:
                m = HOSTS_LINE.match(line)
                if m and (int(m.group(1)) == self.pid or _stale(int(m.group(1)))):
                    continue
                kept.append(line)
            if add:
                # Ours go before the file's final line break, one per host.
                if kept and kept[-1] == "":
                    kept = kept[:-1] + self.lines + [""]
                else:
                    kept = kept + self.lines
            new = "\n".join(kept)
            if new != text:
                f.seek(0)
                f.write(new)
                f.truncate()


class _Locked:
    """Serialises the edits of concurrent test runs on this machine."""

    def __enter__(self):
        self.file = open(LOCK, "w")
        fcntl.flock(self.file, fcntl.LOCK_EX)

    def __exit__(self, *exc):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


def _clear_stale_cas():
    for path in glob.glob(os.path.join(LOCAL_CAS, TAG + "ca-*.crt")):
        m = CA_FILE.match(os.path.basename(path))
        if m and _stale(int(m.group(1))):
            os.remove(path)


def _clear_dangling_links():
    # update-ca-certificates leaves the links to a removed local CA behind (the
    # name link and its hash link); take out ours, and only ours.
    certs = os.path.dirname(BUNDLE)
    changed = True
    while changed:
        changed = False
        for name in os.listdir(certs):
            path = os.path.join(certs, name)
            if (os.path.islink(path) and os.path.basename(os.readlink(path)).startswith(TAG)
                    and not os.path.exists(path)):
                os.remove(path)
                changed = True


def _update_bundle():
    subprocess.run(["update-ca-certificates"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                   stdin=subprocess.DEVNULL, timeout=120)
