#!/usr/bin/env bash
# Backs a small generated tree up with backup_bench (compressed, AES, then
# unencrypted into a second storage), restores it and compares the bytes.
set -euo pipefail
bench=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/a/b" "$work/src/with space"
seq 1 20000 >"$work/src/a/numbers.txt"
head -c 300000 /dev/urandom >"$work/src/a/b/random.bin"
: >"$work/src/empty"
printf 'ünï\n' >"$work/src/with space/名前.txt"
export BRIMVEL_PASSWORD=smoke-password
for args in "--compress --cipher AES" "--no-verify"; do
  rm -rf "$work/storage" "$work/out"
  # shellcheck disable=SC2086
  line=$("$bench" backup --source "$work/src" --storage "$work/storage" $args)
  echo "$line"
  grep -q '"files":4,' <<<"$line"
  grep -q '"errors":0}' <<<"$line"
  "$bench" restore --storage "$work/storage" --to "$work/out"
  diff -r "$work/src" "$work/out"
done
# An item that cannot be stored fails the run; its line still comes, with
# the count.
mkdir -p "$work/bad"
echo kept >"$work/bad/ok.txt"
: >"$work/bad/bar|name"
if line=$("$bench" backup --source "$work/bad" --storage "$work/s3" 2>/dev/null); then
  echo "backup with a failed item succeeded" >&2
  exit 1
fi
echo "$line"
grep -q '"errors":1}' <<<"$line"
# The password comes from the environment only.
if BRIMVEL_PASSWORD= "$bench" backup --source "$work/src" --storage "$work/s2" --cipher AES 2>/dev/null; then
  echo "backup without a password succeeded" >&2
  exit 1
fi
# Without the count the line has only the time and the errors.
line=$("$bench" backup --source "$work/src" --storage "$work/s4" --no-count)
echo "$line"
grep -q '^{"operation":"backup","seconds":[0-9.]*,"errors":0}$' <<<"$line"
