#!/usr/bin/env python3
"""The command line as scripts use it: each row a command line, run in a scratch folder of its
own, with its status, standard output and standard error compared to the byte. Names are bytes
all the way (a line feed in one, bytes that are not UTF-8), so rows are written as bytes and the
program is started without a shell.

    command-line.py VARNESKA

Then the failures that name their cause (a read-only file system, a folder as OUT, a closed
output...), each with its number and the system's words, and the progress line on a
pseudo-terminal of 40 columns and on a dumb one. Exits 1 on the first row that differs, saying
how."""

import errno
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

PROGRAM = sys.argv[1].encode()
FAILED = []


def words(number):
    return os.strerror(number).encode()


def run(arguments, folder, stdin=None, env=None, stdout=subprocess.PIPE, preexec=None,
        pass_fds=()):
    result = subprocess.run([PROGRAM] + arguments, cwd=folder, input=stdin,
                            stdout=stdout, stderr=subprocess.PIPE,
                            env=env if env is not None else dict(os.environ, LC_ALL="C.UTF-8"),
                            timeout=120, preexec_fn=preexec, pass_fds=pass_fds)
    return result.returncode, result.stdout if result.stdout is not None else b"", result.stderr


def check(name, got, want):
    if got != want:
        FAILED.append(name)
        print(f"FAIL {name}\n  got:  {got!r}\n  want: {want!r}")
    else:
        print(f"ok   {name}")


def is_png(data):
    return data.startswith(b"\x89PNG\r\n\x1a\n")


FIELDS = b" 1 2 3 4 5 6 7 8 9 "
HELP = b"See varneska --help."

# (name, arguments, standard input, status, standard output (None: any PNG), standard error,
#  files that must exist afterwards, files that must not)
ROWS = [
    ("--save, then FILE", [b"--save", b"a.png", b"a.txt"], None, 0, b"", b"", [b"a.png"], []),
    ("--save=OUT", [b"--save=a.png", b"a.txt"], None, 0, b"", b"", [b"a.png"], []),
    ("--save-to with two files", [b"--save-to", b"pictures", b"a.txt", b"b.txt"], None, 0, b"",
     b"", [b"pictures/a.png", b"pictures/b.png"], []),
    ("--save-to makes its folder and the ones on the way",
     [b"--save-to", b"new/deeper", b"a.txt"], None, 0, b"", b"", [b"new/deeper/a.png"], []),
    ("-- before a name that begins with a dash", [b"--save-to", b"pictures", b"--", b"-n.txt"],
     None, 0, b"", b"", [b"pictures/-n.png"], []),
    ("-j 1 and -j2", [b"-j", b"1", b"--save-to", b"pictures", b"-j2", b"a.txt", b"b.txt"], None,
     0, b"", b"", [b"pictures/a.png", b"pictures/b.png"], []),
    ("--jobs 0", [b"--jobs", b"0", b"--save-to", b"pictures", b"a.txt"], None, 2, b"",
     b"varneska: --jobs takes a number of cores from 1 to 4096, not 0. " + HELP + b"\n", [],
     [b"pictures/a.png"]),
    ("--files-from - with NUL names, one with a line feed",
     [b"--save-to", b"pictures", b"--files-from", b"-", b"-0"], b"a.txt\0line\nfeed.txt\0", 0,
     b"", b"", [b"pictures/a.png", b"pictures/line\nfeed.png"], []),
    ("--files-from with lines, beside an operand",
     [b"--save-to", b"pictures", b"--files-from=list", b"b.txt"], None, 0, b"", b"",
     [b"pictures/a.png", b"pictures/b.png"], []),
    ("--files-from keeps the collision check over the whole list",
     [b"--save-to", b"pictures", b"--files-from", b"-"], b"a.txt\nsub/a.txt\n", 2, b"",
     b"varneska: a.txt and sub/a.txt would both be saved as pictures/a.png. " + HELP + b"\n",
     [], [b"pictures/a.png"]),
    ("- as both the list of files and a data file",
     [b"--save-to", b"pictures", b"--files-from", b"-", b"-"], b"a.txt\n", 2, b"",
     b"varneska: - is the list of files (--files-from -): it cannot be a data file too. " + HELP +
     b"\n", [], [b"pictures/a.png"]),
    ("--save-to takes no standard input", [b"--save-to", b"pictures", b"-"], b" 1 2 ", 2, b"",
     b"varneska: --save-to takes no standard input (-): its picture would have no name. " +
     HELP + b"\n", [], [b"pictures/-.png", b"pictures/plot.png"]),
    ("--null without --files-from", [b"-0", b"--save", b"a.png", b"a.txt"], None, 2, b"",
     b"varneska: --null tells how the names of --files-from end, and comes with it. " + HELP +
     b"\n", [], [b"a.png"]),
    ("--no-clobber keeps a picture", [b"--no-clobber", b"--save-to", b"old", b"a.txt", b"b.txt"],
     None, 0, b"", b"varneska: old/a.png exists: kept (--no-clobber), its data file not "
     b"plotted.\n", [b"old/b.png"], []),
    ("unknown long option", [b"--save", b"a.png", b"--bogus", b"a.txt"], None, 2, b"",
     b"varneska: unknown option --bogus. " + HELP + b"\n", [], [b"a.png"]),
    ("unknown short option", [b"-x", b"--save", b"a.png", b"a.txt"], None, 2, b"",
     b"varneska: unknown option -x. " + HELP + b"\n", [], [b"a.png"]),
    ("unknown option in windows mode", [b"--bogus"], None, 2, b"",
     b"varneska: unknown option --bogus. " + HELP + b"\n", [], []),
    ("an option that takes no value", [b"--quiet=yes", b"--save", b"a.png", b"a.txt"], None, 2,
     b"", b"varneska: --quiet takes no value. " + HELP + b"\n", [], []),
    ("an option for pictures in windows mode", [b"-j", b"2", b"a.txt"], None, 2, b"",
     b"varneska: --jobs goes with --save or --save-to. " + HELP + b"\n", [], []),
    ("Qt's option with --save", [b"-platform", b"offscreen", b"--save", b"a.png", b"a.txt"], None,
     2, b"", b"varneska: -platform is an option of the windows, which --save and --save-to do "
     b"not open. " + HELP + b"\n", [], [b"a.png"]),
    ("Qt's -platform joined by =, which Qt would not take", [b"--platform=offscreen"], None, 2,
     b"", b"varneska: unknown option --platform=offscreen. " + HELP + b"\n", [], []),
    ("--save with two files", [b"--save", b"a.png", b"a.txt", b"b.txt"], None, 2, b"",
     b"varneska: --save takes one data file: varneska --save OUT FILE. " + HELP + b"\n", [],
     [b"a.png"]),
    ("--save and --save-to", [b"--save", b"a.png", b"--save-to", b"p", b"a.txt"], None, 2, b"",
     b"varneska: --save and --save-to are given once, and not together. " + HELP + b"\n", [],
     []),
    ("--help beside an unknown option answers", [b"--bogus", b"--help"], None, 0, None, b"", [],
     []),
    ("-v is the version", [b"-v"], None, 0, b"varneska " + os.environb.get(b"VARNESKA_VERSION",
                                                                          b"") , b"", [], []),
    ("a missing file named with a line feed", [b"--save", b"out.png", b"miss\ning.txt"], None, 1,
     b"", b"varneska: 'miss'$'\\n''ing.txt': Error 53: File not found (" +
     words(errno.ENOENT) + b")\n", [], [b"out.png"]),
    ("an OUT that is not UTF-8 is written under its own bytes",
     [b"--save", b"caf\xe9.png", b"a.txt"], None, 0, b"", b"", [b"caf\xe9.png"], []),
    ("a folder that is not UTF-8", [b"--save-to", b"d\xe9j\xe0", b"a.txt"], None, 0, b"", b"",
     [b"d\xe9j\xe0/a.png"], []),
    ("an OUT that is not UTF-8 in a folder that is missing",
     [b"--save", b"n\xe9ant/x.png", b"a.txt"], None, 1, b"",
     b"varneska: 'n'$'\\351''ant/x.png': Error 76: Path not found (" + words(errno.ENOENT) +
     b")\n", [], []),
    ("a file named .txt gives plot.png", [b"--save-to", b"pictures", b".txt"], None, 0, b"", b"",
     [b"pictures/plot.png"], []),
    ("standard output", [b"--save", b"-", b"a.txt"], None, 0, None, b"", [], []),
]


def scratch():
    folder = tempfile.mkdtemp(prefix="varneska-cli-").encode()
    for name in (b"a.txt", b"b.txt", b"-n.txt", b"line\nfeed.txt", b".txt"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(FIELDS)
    os.mkdir(os.path.join(folder, b"sub"))
    shutil.copy(os.path.join(folder, b"a.txt"), os.path.join(folder, b"sub/a.txt"))
    os.mkdir(os.path.join(folder, b"old"))
    with open(os.path.join(folder, b"old/a.png"), "wb") as f:
        f.write(b"old")
    with open(os.path.join(folder, b"list"), "wb") as f:
        f.write(b"a.txt\n\n")
    return folder


def table():
    version = subprocess.run([PROGRAM, b"--version"], capture_output=True).stdout
    for name, arguments, stdin, status, out, err, present, absent in ROWS:
        folder = scratch()
        if name == "-v is the version":
            out = version
        got = run(arguments, folder, stdin=stdin)
        want_out = got[1] if out is None else out
        if out is None and got[1][:1] != b"U" and not is_png(got[1]):
            want_out = b"(a PNG or the help)"
        check(name, got, (status, want_out, err))
        for path in present:
            check(f"{name}: {path!r} written", os.path.exists(os.path.join(folder, path)), True)
        for path in absent:
            check(f"{name}: {path!r} not written", os.path.exists(os.path.join(folder, path)),
                  False)
        if name == "--no-clobber keeps a picture":
            with open(os.path.join(folder, b"old/a.png"), "rb") as f:
                check(f"{name}: its bytes", f.read(), b"old")
        shutil.rmtree(folder)


def line(path, number, code_words, error, cause=b""):
    inner = words(error) + (b": " + cause if cause else b"")
    return (b"varneska: " + path + b": Error " + str(number).encode() + b": " + code_words +
            b" (" + inner + b")\n")


def causes():
    folder = scratch()
    # A read-only file system: only root may mount one, and a container may forbid even root.
    readonly = os.path.join(folder, b"ro")
    os.mkdir(readonly)
    mounted = subprocess.run([b"mount", b"-t", b"tmpfs", b"-o", b"ro,size=1m", b"tmpfs",
                              readonly], capture_output=True).returncode == 0
    if mounted:
        try:
            check("EROFS saving", run([b"--save", b"ro/a.png", b"a.txt"], folder),
                  (1, b"", line(b"ro/a.png", 70, b"Permission denied", errno.EROFS)))
            check("EROFS saving into a folder",
                  run([b"--save-to", b"ro", b"a.txt"], folder),
                  (1, b"", line(b"ro", 70, b"Permission denied", errno.EROFS)))
        finally:
            subprocess.run([b"umount", readonly])
    else:
        print("skip EROFS: a read-only tmpfs cannot be mounted here (not root, or not allowed)")
    check("EISDIR: a folder as OUT", run([b"--save", b"sub", b"a.txt"], folder),
          (1, b"", line(b"sub", 75, b"Path/File access error", errno.EISDIR)))
    check("ENOTDIR: a file as a folder", run([b"--save", b"a.txt/", b"b.txt"], folder),
          (1, b"", line(b"a.txt/", 76, b"Path not found", errno.ENOTDIR)))
    long_name = b"n" * 251 + b".png"  # 255 bytes: the longest name a folder takes
    check("a 255-byte name is written", run([b"--save", long_name, b"a.txt"], folder),
          (0, b"", b""))
    too_long = b"n" * 252 + b".png"
    check("ENAMETOOLONG", run([b"--save", too_long, b"a.txt"], folder),
          (1, b"", line(too_long, 76, b"Path not found", errno.ENAMETOOLONG)))
    # Started with standard output or input closed (>&-, <&-): the picture is lost, or the text
    # missing, and said so as coreutils say it, though the program opens /dev/null on the
    # descriptor to keep its number taken.
    check("EBADF: standard output closed at the start",
          run([b"--save", b"-", b"b.txt"], folder, preexec=lambda: os.close(1)),
          (1, b"", line(b"-", 75, b"Path/File access error", errno.EBADF)))
    check("EBADF: standard input closed at the start is no empty text",
          run([b"--save", b"closed.png", b"-"], folder, preexec=lambda: os.close(0)),
          (1, b"", line(b"-", 75, b"Path/File access error", errno.EBADF)))
    check("nothing saved from a closed standard input",
          os.path.exists(os.path.join(folder, b"closed.png")), False)
    read_end, write_end = os.pipe()
    os.close(read_end)
    check("EPIPE on a FIFO whose reader has gone ends quietly, as SIGPIPE would",
          run([b"--save", b"/dev/fd/%d" % write_end, b"a.txt"], folder,
              pass_fds=(write_end,))[0] in (-13, 141), True)
    os.close(write_end)
    check("/dev/fd/N of a descriptor that is not open is a missing path", run([b"--save", b"/dev/fd/9", b"a.txt"],
                                                      folder),
          (1, b"", line(b"/dev/fd/9", 76, b"Path not found", errno.ENOENT)))
    # Standard output closed after the start, as a program that closes it does: fd 1 open on a
    # descriptor that takes no writes (opened read-only) gives EBADF.
    with open(os.path.join(folder, b"a.txt"), "rb") as reading:
        check("EBADF: standard output that takes no writes",
              run([b"--save", b"-", b"b.txt"], folder, stdout=reading.fileno()),
              (1, b"", line(b"-", 75, b"Path/File access error", errno.EBADF)))
    # A picture its owner made read-only: root may write it, and replaces it as cp does.
    with open(os.path.join(folder, b"readonly.png"), "wb") as f:
        f.write(b"old")
    os.chmod(os.path.join(folder, b"readonly.png"), 0o444)
    if os.geteuid() == 0:
        check("a read-only picture, as root", run([b"--save", b"readonly.png", b"a.txt"], folder),
              (0, b"", b""))
    else:
        check("a read-only picture", run([b"--save", b"readonly.png", b"a.txt"], folder),
              (1, b"", line(b"readonly.png", 70, b"Permission denied", errno.EACCES,
                            b"the file is read-only")))
    full = os.path.join(folder, b"full")
    os.mkdir(full)
    if subprocess.run([b"mount", b"-t", b"tmpfs", b"-o", b"size=64k", b"tmpfs", full],
                      capture_output=True).returncode == 0:
        try:
            with open(os.path.join(full, b"filler"), "wb") as f:
                try:
                    f.write(b"x" * (1 << 20))
                except OSError:
                    pass
            check("ENOSPC", run([b"--save", b"full/a.png", b"a.txt"], folder),
                  (1, b"", line(b"full/a.png", 61, b"Disk full", errno.ENOSPC)))
        finally:
            subprocess.run([b"umount", full])
    else:
        print("skip ENOSPC: a small tmpfs cannot be mounted here")
    shutil.rmtree(folder)


def few_threads():
    """Under a limit on its memory (ulimit -v), the threads the program asks for may not start:
    raised a step at a time, every run short of success fails on a file with a line that names
    its cause, never on the folder as if it were at fault, and the first run that succeeds has
    every picture."""
    import resource
    folder = scratch()
    names = [b"a.txt", b"b.txt", b"c.txt", b"d.txt", b"e.txt", b"f.txt"]
    for name in names[2:]:
        shutil.copy(os.path.join(folder, b"a.txt"), os.path.join(folder, name))
    arguments = [b"-j", b"8", b"--save-to", b"o8"] + names
    for mib in range(48, 512, 2):
        limit = mib << 20
        got = run(arguments, folder,
                  preexec=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
        if got[0] == 0:
            check("few threads: every picture once it succeeds",
                  sorted(os.listdir(os.path.join(folder, b"o8"))),
                  sorted(n.replace(b".txt", b".png") for n in names))
            check("few threads: nothing said when it succeeds", got[2], b"")
            print(f"     (it succeeded under a limit of {mib} MiB)")
            break
        if got[0] == 127:
            continue  # the loader could not map the libraries: the program never started
        blamed = [l for l in got[2].splitlines() if l.startswith(b"varneska: o8: ")]
        check(f"few threads, {mib} MiB: the folder is not blamed", blamed, [])
        shutil.rmtree(os.path.join(folder, b"o8"), ignore_errors=True)
    else:
        print("skip few threads: it never succeeded under a limit (a sanitizer's build?)")
    shutil.rmtree(folder)


def on_terminal(arguments, folder, columns, term):
    """What the program shows on a pseudo-terminal of columns, and its status."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        import fcntl
        import struct
        import termios
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        env = dict(os.environ, TERM=term, LC_ALL="C.UTF-8")
        os.execve(PROGRAM, [PROGRAM] + arguments, env)
    shown = b""
    while True:
        ready, _, _ = select.select([fd], [], [], 120)
        if not ready:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), shown


def terminal_columns(text):
    """The columns text takes on a terminal: two for a wide character, one for any other."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def progress():
    folder = scratch()
    long_folder = b"a-folder-with-a-name-far-wider-than-the-terminal"
    os.mkdir(os.path.join(folder, long_folder))
    big = os.path.join(folder, long_folder, b"long.txt")
    with open(big, "wb") as f:
        f.write(b" 5 ")
    os.truncate(big, 1 << 30)  # long enough for a few lines of progress
    arguments = [b"--save", b"long.png", long_folder + b"/long.txt"]
    status, shown = on_terminal(arguments, folder, 40, "xterm")
    check("progress on 40 columns: the picture", status, 0)
    lines = [part for part in shown.replace(b"\x1b[K", b"").split(b"\r") if part.strip()]
    check("progress on 40 columns: shown", len(lines) > 0, True)
    check("progress on 40 columns: no line wider than 39",
          [part for part in lines if len(part.decode()) > 39], [])
    check("progress on 40 columns: the name's end shown", all(b"long.txt" in p for p in lines),
          True)
    check("progress on 40 columns: no line feed", b"\n" in shown, False)
    # A name of wide characters, two columns each on a terminal, is shortened by its columns.
    wide_folder = "数値の表のフォルダの長い名前".encode()
    os.mkdir(os.path.join(folder, wide_folder))
    os.rename(big, os.path.join(folder, wide_folder, b"long.txt"))
    wide_arguments = [b"--save", b"wide.png", wide_folder + b"/long.txt"]
    status, shown = on_terminal(wide_arguments, folder, 40, "xterm")
    check("progress of a wide name on 40 columns: the picture", status, 0)
    lines = [part.decode() for part in shown.replace(b"\x1b[K", b"").split(b"\r") if part.strip()]
    check("progress of a wide name on 40 columns: shown", len(lines) > 0, True)
    check("progress of a wide name on 40 columns: no line wider than 39 columns",
          [line for line in lines if terminal_columns(line) > 39], [])
    check("progress of a wide name on 40 columns: the name's end shown",
          all("long.txt" in line for line in lines), True)
    os.rename(os.path.join(folder, wide_folder, b"long.txt"), big)
    status, shown = on_terminal(arguments, folder, 40, "dumb")
    check("progress with TERM=dumb: the picture", status, 0)
    check("progress with TERM=dumb: shown", b"%" in shown, True)
    check("progress with TERM=dumb: no escape code", b"\x1b" in shown, False)
    # Many files: how many are done of all, not a file's share. Each made as the first is, with
    # its zeros a hole: a copy would write them, 4 GiB of the machine's disk.
    for k in range(4):
        with open(os.path.join(folder, b"f%d.txt" % k), "wb") as f:
            f.write(b" 5 ")
        os.truncate(os.path.join(folder, b"f%d.txt" % k), 1 << 30)
    status, shown = on_terminal([b"-j", b"2", b"--save-to", b"many"] +
                                [b"f%d.txt" % k for k in range(4)], folder, 80, "xterm")
    check("progress of --save-to: the pictures", status, 0)
    check("progress of --save-to: files done of all", b" of 4 files done" in shown, True)
    check("progress of --save-to: no file's percentage", b"%" in shown, False)
    shutil.rmtree(folder)


def terminal_output():
    folder = scratch()
    status, shown = on_terminal([b"--save", b"-", b"a.txt"], folder, 80, "xterm")
    check("--save - refuses a terminal", (status, shown),
          (2, b"varneska: standard output is a terminal: a picture is not written to it; send "
              b"it to a file (> OUT) or a program (| ...). See varneska --help.\r\n"))
    shutil.rmtree(folder)


table()
causes()
few_threads()
terminal_output()
progress()
if FAILED:
    print(f"{len(FAILED)} checks failed: {FAILED}")
    sys.exit(1)
print("every check passed")
