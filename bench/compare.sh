#!/usr/bin/env bash
# Compares backup_bench with restic, borg and tar|gzip -9 on one data set:
# the wall time of each backup and restore command (median of the runs, each
# into a fresh repository), the size of what was written, and each tool's
# time divided by backup_bench's (compression + AES, verify on). Every
# restore is compared byte for byte with the data set once.
#
#   bench/compare.sh [--size BYTES] [--seed N] [--data DIR] [--work DIR]
#                    [--runs N] [--bench PATH]
#
# Without --data a fixed data set is generated from the seed (default about
# 1 GB: text-like, already compressed and random files of 0 bytes to 50 MB,
# no content twice, no empty folders or links). Everything is written below
# --work (default $TMPDIR/brimvel-compare), so all tools use one file system.
# restic and borg are installed from Debian when missing (as root). Without
# --bench a release tree is built in build/release. Not run in CI.
set -euo pipefail

size=1000000000
seed=1
data=""
work="${TMPDIR:-/tmp}/brimvel-compare"
runs=3
bench=""
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)

if [ -z "$bench" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" --target backup_bench >/dev/null
  bench="$root/build/release/bench/backup_bench"
fi
if ! command -v restic >/dev/null || ! command -v borg >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "compare.sh: install restic and borgbackup (Debian) first" >&2
    exit 1
  fi
  apt-get install -y restic borgbackup >/dev/null
fi

generate() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys, zlib
target, total, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 11)))
              for _ in range(5000)]

def text(n):
    out, length = [], 0
    while length < n:
        line = " ".join(rng.choices(vocabulary, k=rng.randint(4, 16))) + "\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:n]

def compressed(n):
    # zlib output of text-like data: what a photo or archive looks like to a
    # backup tool.
    out, length = [], 0
    while length < n:
        piece = zlib.compress(text(min(4 << 20, 3 * (n - length) + 64)), 6)
        out.append(piece)
        length += len(piece)
    return b"".join(out)[:n]

def size_of_next():
    r = rng.random()
    if r < 0.02: return 0
    if r < 0.70: return rng.randint(1, 64 << 10)
    if r < 0.95: return rng.randint(64 << 10, 4 << 20)
    return rng.randint(4 << 20, 50 << 20)

written, count = 0, 0
while written < total:
    n = min(size_of_next(), max(total - written, 0))
    kind = rng.choices(["text", "compressed", "random"], weights=[45, 25, 30])[0]
    data = text(n) if kind == "text" else compressed(n) if kind == "compressed" else rng.randbytes(n)
    folder = os.path.join(target, "d%02d" % rng.randrange(20), "s%02d" % rng.randrange(8))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.%s" % (count, {"text": "txt", "compressed": "z", "random": "bin"}[kind])), "wb") as f:
        f.write(data)
    written += n
    count += 1
print("generated %d files, %d bytes" % (count, written), file=sys.stderr)
PY
}

if [ -z "$data" ]; then
  data="$work/data-$size-$seed"
  [ -d "$data" ] || generate "$data" "$size" "$seed"
fi
data=$(cd "$data" && pwd)

export BRIMVEL_PASSWORD=compare-password RESTIC_PASSWORD=compare-password BORG_PASSPHRASE=compare-password
export XDG_CACHE_HOME="$work/cache" BORG_BASE_DIR="$work/borg-base"
repo="$work/repo"
out="$work/out"

now() { date +%s.%N; }
# Seconds taken by the command.
timed() {
  local start
  start=$(now)
  "$@" >/dev/null
  python3 -c "print('%.3f' % ($(now) - $start))"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
fresh() { rm -rf "$repo" "$out" "$work/cache" "$work/borg-base"; mkdir -p "$out"; }

# Per tool: how to make an empty repository, back up, and restore into $out
# (each leaves the data set's files directly below $out).
bb_init() { :; }
bb_backup() { "$bench" backup --source "$data" --storage "$repo" --compress --cipher AES "$@"; }
bb_restore() { "$bench" restore --storage "$repo" --to "$out"; }
bbnv_init() { :; }
bbnv_backup() { bb_backup --no-verify; }
bbnv_restore() { bb_restore; }
restic_init() { restic -r "$repo" init >/dev/null; }
restic_backup() { (cd "$data" && restic -r "$repo" backup .); }
restic_restore() { restic -r "$repo" restore latest --target "$out"; }
borg_init() { borg init -e repokey "$repo" >/dev/null 2>&1; }
borg_backup() { (cd "$data" && borg create "$repo::a" .); }
borg_restore() { (cd "$out" && borg extract "$repo::a"); }
targz_init() { mkdir -p "$repo"; }
targz_backup() { tar -C "$data" -cf - . | gzip -9 >"$repo/data.tar.gz"; }
targz_restore() { gzip -dc "$repo/data.tar.gz" | tar -C "$out" -xf -; }

declare -A backup_s restore_s size_mb
tools=(bb bbnv restic borg targz)
for tool in "${tools[@]}"; do
  backups=() restores=()
  for ((i = 1; i <= runs; i++)); do
    fresh
    "${tool}_init"
    backups+=("$(timed "${tool}_backup")")
    restores+=("$(timed "${tool}_restore")")
    if [ "$i" -eq 1 ]; then
      diff -r "$data" "$out" >/dev/null || { echo "compare.sh: $tool restored other bytes" >&2; exit 1; }
      size_mb[$tool]=$(du -sb "$repo" | awk '{printf "%.1f", $1 / 1e6}')
    fi
  done
  backup_s[$tool]=$(median "${backups[@]}")
  restore_s[$tool]=$(median "${restores[@]}")
  echo "$tool: backups ${backups[*]} s, restores ${restores[*]} s" >&2
done
fresh

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
declare -A name=([bb]="backup_bench (zlib + AES, verify)" [bbnv]="backup_bench (zlib + AES, no verify)"
  [restic]="restic (compression auto, AES)" [borg]="borg (repokey, lz4)" [targz]="tar | gzip -9 (no encryption)")
echo
echo "data: $data ($(find "$data" -type f | wc -l) files, $(du -sb "$data" | awk '{printf "%.1f MB", $1 / 1e6}')), $(nproc) cores, median of $runs runs"
echo "versions: backup_bench $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown); $(restic version | cut -d' ' -f1-2); $(borg --version); $(tar --version | head -1); $(gzip --version | head -1)"
printf '| %-38s | %9s | %9s | %10s | %13s | %14s |\n' tool "backup s" "restore s" "output MB" "backup ratio" "restore ratio"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..40})" "-----------" "-----------" "------------" "---------------" "----------------"
for tool in "${tools[@]}"; do
  printf '| %-38s | %9s | %9s | %10s | %13s | %14s |\n' "${name[$tool]}" "${backup_s[$tool]}" "${restore_s[$tool]}" \
    "${size_mb[$tool]}" "$(ratio "${backup_s[$tool]}" "${backup_s[bb]}")" "$(ratio "${restore_s[$tool]}" "${restore_s[bb]}")"
done
echo "ratio: the tool's time / backup_bench's (verify on); above 1 means backup_bench was faster."
