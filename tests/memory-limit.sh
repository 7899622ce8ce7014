#!/usr/bin/env bash
# Plots files larger than the memory the program may have, inside a memory cgroup limited to
# 256 MiB: a sparse file of 1 GiB (one token of NUL characters), a file of 512 MiB of fields
# (twice the group's memory, so a run that held the file would be killed), and a token of 120 MB
# of line feeds between two numbers, and the 512 MiB of fields compressed as .zst and as .gz, read
# once as the command line reads them. Each must plot, with the kernel killing nothing, to the same
# picture as outside the group (the compressed ones to the plain file's), and hold at most 64 MiB
# more than it held at rest (the windows these formats declare are a few megabytes at most). Uses cgroup v2 where its memory controller is there, else v1; exits 77 (skipped) where no
# cgroup can be made (not root, or no writable cgroup file system).
#
#   memory-limit.sh PLOT_DIGEST_BINARY
set -euo pipefail
binary=$1
limit=$((256 * 1024 * 1024))
most_above_rest_kib=$((64 * 1024))

group=
if [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw memory /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  group=/sys/fs/cgroup/varneska-test-$$
  mkdir "$group"
  # A group has the memory controller only where its parent hands it down, which a host need
  # not do for the groups made at its root.
  if [ -e "$group/memory.max" ]; then
    echo "$limit" >"$group/memory.max"
  else
    rmdir "$group"
    group=
  fi
elif [ -w /sys/fs/cgroup/memory ]; then
  group=/sys/fs/cgroup/memory/varneska-test-$$
  mkdir "$group" && echo "$limit" >"$group/memory.limit_in_bytes"
fi
if [ -z "$group" ]; then
  echo "skipped: no memory cgroup can be made here (run as root on a system with cgroups)"
  exit 77
fi
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  rmdir "$group" 2>/dev/null || true
}
trap cleanup EXIT

truncate -s 1G "$work/sparse.txt"
head -c $((512 * 1024 * 1024)) < <(yes ' 12.5  -3.25  7  0.001  1E3  42 ') >"$work/fields.txt"
{
  printf ' 1  5'
  tr '\0' '\n' < <(head -c 120000000 /dev/zero)
  printf '7  2  9 '
} >"$work/line-feeds.txt"

zstd -q -c "$work/fields.txt" >"$work/fields.txt.zst"
if command -v pigz >/dev/null; then pigz -1 -c "$work/fields.txt"; else gzip -1 -c "$work/fields.txt"; fi >"$work/fields.txt.gz"

status=0
fields_picture=
for file in sparse.txt fields.txt line-feeds.txt fields.txt.zst fields.txt.gz; do
  outside=$("$binary" "$work/$file")
  # Inside: a child shell that has joined the group; this shell stays outside to clean up.
  inside_status=0
  inside=$(bash -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' _ "$group" \
    "$binary" "$work/$file") || inside_status=$?
  echo "$file outside: ${outside//$'\n'/; }"
  echo "$file inside:  ${inside//$'\n'/; }"
  if [ "$inside_status" -gt 128 ]; then
    echo "the run was killed by signal $((inside_status - 128)): it took more memory than its group has"
    status=1
    continue
  fi
  if [ "$inside_status" -ne 0 ] || [ "$(head -n1 <<<"$inside")" != "$(head -n1 <<<"$outside")" ]; then
    echo "$file: the picture inside the group is not the one outside"
    status=1
  fi
  case $file in
    fields.txt) fields_picture=$(head -n1 <<<"$outside") ;;
    fields.txt.*)
      if [ "$(head -n1 <<<"$outside")" != "$fields_picture" ]; then
        echo "$file: the picture is not the plain text's"
        status=1
      fi
      ;;
  esac
  above=$(sed -n 's/^memory //p' <<<"$inside")
  if [ -z "$above" ] || [ "$above" -gt "$most_above_rest_kib" ]; then
    echo "$file: the run held ${above:-?} KiB above its rest, more than $most_above_rest_kib"
    status=1
  fi
done
exit "$status"
