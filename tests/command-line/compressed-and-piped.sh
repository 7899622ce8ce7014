#!/usr/bin/env bash
# Compressed files and streams on the command line, against the program itself: each picture must
# be, to the byte, the picture of the same text saved as a plain file; each failure the one line
# and status it must give, with no picture, whole or partial, and no temporary file left.
#
#   compressed-and-piped.sh VARNESKA_BINARY
set -uo pipefail
binary=$(realpath "$1")
for tool in gzip pigz zstd pzstd xz bzip2 pbzip2 python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (bash scripts/install-deps test)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Fields of several widths, long enough for pieces, members and the picture's every row.
python3 -c '
import random
random.seed(7)
print("".join(" %.*f " % (random.randint(0, 4), random.uniform(-20, 900)) for _ in range(120000)), end="")
' >text.txt
head -c 400000 text.txt >part1
tail -c +400001 text.txt | head -c 500000 >part2
tail -c +900001 text.txt >part3
: >empty.txt

"$binary" --save plain.png text.txt || fail "the plain text is not plotted"
"$binary" --save plain-empty.png empty.txt || fail "the empty text is not plotted"

# compress FORMAT: standard input to standard output as that format's own tool writes one member;
# members FORMAT FILE: the text in several members, frames or streams, as the parallel tools and
# bgzip write them.
compress() {
  case $1 in
    gz) gzip -c ;;
    zst) zstd -q -c ;;
    xz) xz -c ;;
    bz2) bzip2 -c ;;
  esac
}
members() {
  case $1 in
    gz) for part in part1 part2 part3; do pigz -c "$part"; done ;;   # bgzip's way: a member a block
    zst) for part in part1 part2 part3; do pzstd -q -c "$part"; done ;; # each frame after a skippable one
    xz) # a stream of many blocks, as xz -T writes it, and streams after it, as cat of .xz files
      xz -T2 --block-size=100KiB -c part1
      xz -c part2 part3
      ;;
    bz2) pbzip2 -p2 -b1 -c "$2" ;; # a stream per 100 kB
  esac
}
mark_count() {  # how many times the format's mark stands in the file, to know it has several
  python3 -c '
import sys
marks = {"gz": b"\x1f\x8b\x08", "zst": b"\x28\xb5\x2f\xfd", "xz": b"\xfd7zXZ\x00", "bz2": b"BZh9"}
data = open(sys.argv[2], "rb").read()
print(data.count(marks[sys.argv[1]]))' "$1" "$2"
}

# expect_picture NAME PICTURE ARGS...: --save of ARGS gives exactly PICTURE, status 0, no words.
expect_picture() {
  local name=$1 reference=$2
  shift 2
  rm -f out/*
  local errors status=0
  errors=$("$binary" --save out/p.png "$@" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || [ -n "$errors" ]; then
    fail "$name: status $status, said: $errors"
  elif ! cmp -s out/p.png "$reference"; then
    fail "$name: the picture is not the plain text's"
  fi
}
# expect_error NAME STATUS LINE ARGS...: --save of ARGS fails with STATUS and LINE, leaving nothing.
expect_error() {
  local name=$1 want_status=$2 line=$3
  shift 3
  rm -f out/*
  local errors status=0
  errors=$("$binary" --save out/p.png "$@" 2>&1) || status=$?
  if [ "$status" -ne "$want_status" ] || [ "$errors" != "$line" ]; then
    fail "$name: status $status (not $want_status), said: $errors (not: $line)"
  fi
  if [ -n "$(ls -A out)" ]; then
    fail "$name: left $(ls -A out)"
  fi
}

for format in gz zst xz bz2; do
  upper=$(tr a-z A-Z <<<"$format")
  compress "$format" <text.txt >"one.txt.$format"
  members "$format" text.txt >"several.txt.$format"
  [ "$(mark_count "$format" "several.txt.$format")" -gt 1 ] || fail "$format: the several members are one"
  compress "$format" <empty.txt >"empty.txt.$format"
  size=$(stat -c %s "one.txt.$format")
  head -c $((size / 2)) "one.txt.$format" >"cut.$format"
  cp "one.txt.$format" "flipped.$format"
  # A byte well inside the data, flipped: the format's checks find it.
  python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0xFF
open(sys.argv[1], "wb").write(data)' "flipped.$format"
  { cat "one.txt.$format"; head -c 4096 /dev/zero; } >"zeros.$format"
  # Padding between members, as xz's streams may have it.
  { compress "$format" <part1; head -c 4 /dev/zero; compress "$format" <part2; compress "$format" <part3; } >"padded.$format"
  { cat "one.txt.$format"; printf 'more text'; } >"garbage.$format"
  { cat "one.txt.$format"; head -c 100 /dev/zero; printf 'x'; } >"zeros-then-garbage.$format"
  cp text.txt "plain-named.$format"
  cp "one.txt.$format" "no-ending-$format.dat"
  cp "one.txt.$format" "no-ending-$format.txt"
  "$binary" --save "as-bytes-$format.png" "no-ending-$format.txt"

  expect_picture "$format: one member" plain.png "one.txt.$format"
  expect_picture "$format: the ending in capitals" plain.png "$(cp "one.txt.$format" "ONE.TXT.$upper" && echo "ONE.TXT.$upper")"
  expect_picture "$format: several members" plain.png "several.txt.$format"
  expect_picture "$format: an empty text" plain-empty.png "empty.txt.$format"
  expect_picture "$format: trailing zeros" plain.png "zeros.$format"
  expect_picture "$format: zeros between members" plain.png "padded.$format"
  expect_picture "$format: a plain text under the name" plain.png "plain-named.$format"
  expect_picture "$format: compressed, without the ending, is read byte for byte" \
    "as-bytes-$format.png" "no-ending-$format.dat"
  cmp -s "as-bytes-$format.png" plain.png && fail "$format: the compressed bytes plot as the text"
  expect_error "$format: cut short" 1 "varneska: cut.$format: Error 62: Input past end of file" \
    "cut.$format"
  errors=$("$binary" --save out/p.png "flipped.$format" 2>&1)
  status=$?
  case $errors in
    "varneska: flipped.$format: Error 51: Internal error ("*")") ;;
    *) fail "$format: a flipped byte: $errors" ;;
  esac
  [ "$status" -eq 1 ] && [ -z "$(ls -A out)" ] || fail "$format: a flipped byte: status $status, left $(ls -A out)"
  expect_error "$format: trailing garbage" 1 \
    "varneska: garbage.$format: Error 51: Internal error (bytes that are not compressed data follow the compressed text)" \
    "garbage.$format"
  expect_error "$format: garbage after trailing zeros" 1 \
    "varneska: zeros-then-garbage.$format: Error 51: Internal error (bytes other than zeros follow the zeros after the compressed text)" \
    "zeros-then-garbage.$format"
  # Known by its mark alone on standard input.
  expect_picture "$format: on standard input" plain.png - <"several.txt.$format"
done

# A window larger than 128 MiB, as zstd --long=28 declares for a text of unknown size.
zstd -q -c --long=28 <text.txt >wide.zst
expect_error "zstd: a window of 256 MiB" 1 \
  "varneska: wide.zst: Error 7: Out of memory (the compressed text asks for a window of more than 128 MiB)" \
  wide.zst

# --save-to names data.txt.gz's picture data.png, and refuses a plain data.txt beside it.
mkdir -p names && cp one.txt.gz names/data.txt.gz && cp text.txt names/other.txt
"$binary" --save-to out names/data.txt.gz names/other.txt || fail "--save-to of a .gz failed"
[ "$(ls out)" = "$(printf 'data.png\nother.png')" ] || fail "--save-to named the pictures: $(ls out)"
cmp -s out/data.png plain.png || fail "--save-to: data.png is not the text's picture"
cp text.txt names/data.txt
rm -f out/*
status=0
"$binary" --save-to out names/data.txt names/data.txt.gz 2>/dev/null || status=$?
[ "$status" -eq 2 ] && [ -z "$(ls -A out)" ] || fail "data.txt and data.txt.gz in one folder: status $status"

# Streams: a pipe, a FIFO, a process substitution, /dev/stdin, and a writer killed on the way.
expect_picture "a pipe on standard input" plain.png - < <(cat text.txt)
cat text.txt | { expect_picture "- from a pipe" plain.png -; }
mkfifo fifo
cat text.txt >fifo &
expect_picture "a FIFO" plain.png fifo
wait
expect_picture "a process substitution" plain.png <(cat text.txt)
expect_picture "a compressed process substitution" plain.png <(cat several.txt.zst)
cat text.txt | { expect_picture "/dev/stdin on a pipe" plain.png /dev/stdin; }
# Named by a descriptor, a file has no ending to tell its format: its first bytes tell.
expect_picture "/dev/stdin on a compressed file" plain.png /dev/stdin <several.txt.bz2
expect_picture "/dev/stdin on a plain file" plain.png /dev/stdin <text.txt
expect_picture "/dev/fd/N on a compressed file" plain.png /dev/fd/3 3<one.txt.gz
{ head -c 30000 one.txt.gz; kill -KILL $BASHPID; } 2>/dev/null | {
  expect_error "a writer killed on the way" 1 "varneska: -: Error 62: Input past end of file" -
}

# A terminal on standard input is refused, not waited on.
status=0
said=$(python3 - "$binary" <<'PY'
import os, pty, subprocess, sys
leader, follower = pty.openpty()
done = subprocess.run([sys.argv[1], "--save", "out/t.png", "-"], stdin=follower,
                      capture_output=True, timeout=20)
print(done.returncode, done.stderr.decode().strip())
PY
) || status=$?
[ "$said" = "2 varneska: standard input (-) is a terminal: pipe the text in, or name its file. See varneska --help." ] ||
  fail "a terminal on standard input: $said"

# Ctrl+C while the pipe is silent ends the run within half a second and leaves nothing. With job
# control, so that the background job takes Ctrl+C as a foreground one does.
set -m
mkfifo silent
{ printf ' 1  2 '; sleep 600; } >silent &  # silent until the test ends it
writer=$!
rm -f out/*
"$binary" --save out/s.png - <silent &
program=$!
# waiting_on_the_pipe PID: whether a thread of PID waits in a poll of one descriptor, as the run
# waits on a pipe that has nothing more for it (its look at the descriptor, not a read).
waiting_on_the_pipe() {
  local task call count
  for task in /proc/"$1"/task/*; do
    # The call's number and its arguments: poll(2) is 7, with the descriptors and their count.
    read -r call _ count _ 2>/dev/null <"$task/syscall" || continue
    [ "$call" = 7 ] && [ "$count" = 0x1 ] && return 0
  done
  return 1
}
# Until it has read what came and waits for more: Ctrl+C before would meet a program that is
# still starting, not one that waits on the pipe.
deadline=$((SECONDS + 60))
until waiting_on_the_pipe "$program" || [ "$SECONDS" -ge "$deadline" ] ||
  ! kill -0 "$program" 2>/dev/null; do
  sleep 0.02
done
if ! kill -0 "$program" 2>/dev/null; then
  fail "the run on a silent pipe ended by itself"
elif ! waiting_on_the_pipe "$program"; then
  fail "the run did not wait on the silent pipe within a minute"
  kill "$program"
else
  start=$(date +%s%N)
  kill -INT "$program"
  status=0
  wait "$program" || status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  [ "$status" -eq 130 ] || fail "Ctrl+C while the pipe is silent: status $status"
  [ "$took" -lt 500 ] || fail "Ctrl+C while the pipe is silent: it ended after $took ms"
  [ -z "$(ls -A out)" ] || fail "Ctrl+C while the pipe is silent: left $(ls -A out)"
fi
kill -- -"$writer" 2>/dev/null
wait 2>/dev/null
set +m

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "every compressed file and stream plotted as its text, every failure as it must"
