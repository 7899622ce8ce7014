#!/usr/bin/env bash
# --save-to onto a disk that failed a write of another program's before the command: the file
# system's flush reports that old failure to whoever flushes it next, and the pictures, which
# their own flushes put on the disk, must be written and told written, not blamed for it.
#
# The disk is a loop device over a file in a small tmpfs: with the tmpfs full, the loop device's
# writes of new blocks fail, as a failing disk's would (EIO); once room is made, they succeed.
# The same failure is first made and seen by sync -f (the file system's flush), so the test shows
# the disk does report it; then made again, unseen, before the command runs.
# Exits 77 (skipped) where a loop device cannot be made (not root, no loop devices, no mount).
#
#   flush-after-a-failed-write.sh VARNESKA_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
source_dir=$2

skip() {
  echo "skipped: $1"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "a loop device and its mount need root"
[ -e /dev/loop-control ] || skip "no /dev/loop-control: this kernel or container has no loop devices"
for tool in losetup mkfs.ext4 mount umount sync; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
loop=
cleanup() {
  if mountpoint -q "$work/disk" 2>/dev/null; then umount "$work/disk" || true; fi
  if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
  if mountpoint -q "$work/backing" 2>/dev/null; then umount "$work/backing" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/backing" "$work/disk" "$work/data"
mount -t tmpfs -o size=24m tmpfs "$work/backing" 2>/dev/null || skip "a tmpfs cannot be mounted here"
truncate -s 64M "$work/backing/disk.img"
# No journal: a failed write of data is then an error of that file alone, recorded for the
# file system's flush, and does not turn the file system read-only.
mkfs.ext4 -q -O ^has_journal -E lazy_itable_init=1,nodiscard "$work/backing/disk.img"
loop=$(losetup -f --show "$work/backing/disk.img" 2>/dev/null) || skip "no loop device can be made"
mount -o errors=continue "$loop" "$work/disk" 2>/dev/null || skip "the loop device cannot be mounted"
mkdir "$work/disk/pictures"

# Another program writes a file that never reaches the disk: the backing tmpfs is full when the
# system writes it out. Then the room comes back.
fail_a_write() {
  dd if=/dev/zero of="$work/backing/filler" bs=1M status=none 2>/dev/null || true
  head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/disk/$1"
  sync  # writes it out, and, unlike sync -f, leaves its failure unseen
  rm -f "$work/backing/filler"
}

fail_a_write other-1
if sync -f "$work/disk/pictures" 2>/dev/null; then
  skip "the loop device's failed write is not reported by the file system's flush on this kernel"
fi

cp "$source_dir/samples/rings.txt" "$source_dir/samples/checker.txt" "$work/data/"
fail_a_write other-2
status=0
errors=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
  "$binary" --save-to "$work/disk/pictures" "$work/data/rings.txt" "$work/data/checker.txt" \
  2>&1 >/dev/null) || status=$?
fail=0
if [ "$status" != 0 ] || [ -n "$errors" ]; then
  echo "FAIL: status $status, errors: $errors"
  fail=1
fi
listed=$(ls -A "$work/disk/pictures" | tr '\n' ' ')
if [ "$listed" != "checker.png rings.png " ]; then
  echo "FAIL: the folder holds: $listed"
  fail=1
fi
# Each picture is the one a run on a sound disk writes, to the byte.
"$binary" --save-to "$work/data" "$work/data/rings.txt" "$work/data/checker.txt"
for name in rings checker; do
  if ! cmp -s "$work/disk/pictures/$name.png" "$work/data/$name.png"; then
    echo "FAIL: $name.png differs from the picture of a run on a sound disk"
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "passed: both pictures written and told written after the disk's old failure"
exit "$fail"
