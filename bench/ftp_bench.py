"""FTP benchmark: cvhost fetch against curl on the same vsftpd, and the
listing page's growth with the listing size. One run; prints ratios.

ftp_bench.py CVHOST
"""
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

cvhost = sys.argv[1]
ip = "127.0.77.1"


def free_port():
    s = socket.socket()
    s.bind((ip, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def timed(argv):
    """Wall time and the child's peak memory (KiB) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.monotonic() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(argv))
    return elapsed, usage.ru_maxrss


def main():
    work = tempfile.mkdtemp(prefix="ftpbench")
    root = os.path.join(work, "root")
    os.makedirs(os.path.join(work, "empty"))
    os.makedirs(root)
    with open(os.path.join(root, "big.bin"), "wb") as f:
        block = os.urandom(1 << 20)
        for _ in range(256):
            f.write(block)
    for n in (10000, 100000):
        d = os.path.join(root, "d%d" % n)
        os.makedirs(d)
        for i in range(n):
            open(os.path.join(d, "entry-%07d.txt" % i), "w").close()
    os.makedirs(os.path.join(root, "d1"))
    os.chmod(root, 0o555)
    port = free_port()
    conf = os.path.join(work, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=%s\nlisten_port=%d\n"
                "anonymous_enable=YES\nno_anon_password=YES\nanon_root=%s\nseccomp_sandbox=NO\n"
                "secure_chroot_dir=%s\nconnect_from_port_20=NO\n" % (ip, port, root, os.path.join(work, "empty")))
    server = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                socket.create_connection((ip, port), 0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        base = "ftp://%s:%d/" % (ip, port)
        ours, _ = timed([cvhost, "fetch", base + "big.bin", "-o", "/dev/null"])
        theirs, _ = timed(["/usr/bin/curl", "-s", base + "big.bin", "-o", "/dev/null"])
        print("RETR 256 MiB: cvhost %.2fs, curl %.2fs, ratio %.2f (limit 1.2)" % (ours, theirs, ours / theirs))
        _, idle = timed([cvhost, "fetch", base + "d1/", "-o", "/dev/null"])
        small, _ = timed([cvhost, "fetch", base + "d10000/", "-o", "/dev/null"])
        large, peak = timed([cvhost, "fetch", base + "d100000/", "-o", "/dev/null"])
        raw = subprocess.run(["/usr/bin/curl", "-s", base + "d100000/"], capture_output=True).stdout
        print("LIST 10,000: %.2fs; 100,000: %.2fs; ratio %.1f (limit 12)" % (small, large, large / small))
        grown = max(peak - idle, 0) * 1024
        print("LIST 100,000: memory above an empty listing %.1f MiB, listing %.1f MiB, ratio %.2f (limit 3)"
              % (grown / 1048576.0, len(raw) / 1048576.0, grown / max(len(raw), 1)))
    finally:
        server.terminate()
        server.wait()
        os.chmod(root, 0o755)
        shutil.rmtree(work)


main()
