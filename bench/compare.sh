#!/usr/bin/env bash
# Compares backup_bench with restic, borg and tar|gzip -9 on a generated data
# set, with --small on a generated set of many small files and with --data on
# a folder of real files, side by side in one table: the wall time of each
# backup and restore command (median of the runs, each into a fresh
# repository), the user + system CPU time of the backup and restore
# processes, the size of what was written, their peak resident memory
# (backup_bench, restic, borg), and each tool's times divided by
# backup_bench's (compression + AES, verify on). Every restore is compared
# byte for byte with its data set once.
#
#   bench/compare.sh [--size BYTES] [--seed N] [--small N] [--data DIR]
#                    [--work DIR] [--runs N] [--bench PATH]
#
# The generated data set is fixed by the seed (default about 1 GB: text-like,
# already compressed and random files of 0 bytes to 50 MB, no content twice,
# no empty folders or links). The small-file set (--small, default 200,000
# files when given without a number) is fixed by the seed too: 50 files a
# folder, 100 folders a group, each file 1 to 20 lines of text.
# --data names a folder without links or empty
# folders (a backup keeps no empty folders), for example a copy of
# /usr/share (README, "Benchmarks"). Everything is written below --work
# (default $TMPDIR/brimvel-compare), so all tools use one file system.
# restic, borg and GNU time are installed from Debian when missing (as
# root). Without --bench a release tree is built in build/release. Not run
# in CI.
set -euo pipefail

size=1000000000
seed=1
data=""
small=0
work="${TMPDIR:-/tmp}/brimvel-compare"
runs=3
bench=""
while [ $# -gt 0 ]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --small)
      if [[ ${2:-} =~ ^[0-9]+$ ]]; then small=$2; shift 2; else small=200000; shift; fi ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    *) sed -n '2,28p' "$0"; exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)

if [ -z "$bench" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMVEL_TESTS=ON >/dev/null
  cmake --build "$root/build/release" --target backup_bench >/dev/null
  bench="$root/build/release/bench/backup_bench"
fi
if ! command -v restic >/dev/null || ! command -v borg >/dev/null || [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "compare.sh: install restic, borgbackup and time (Debian) first" >&2
    exit 1
  fi
  apt-get install -y restic borgbackup time >/dev/null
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

# Many small text files: what home folders, source trees and mail folders
# hold most of.
generate_small() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
target, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 11)))
              for _ in range(5000)]
written = 0
for i in range(count):
    folder = os.path.join(target, "g%03d" % (i // 5000), "d%02d" % (i // 50 % 100))
    if i % 50 == 0:
        os.makedirs(folder, exist_ok=True)
    lines = [" ".join(rng.choices(vocabulary, k=rng.randint(2, 6))) + "\n" for _ in range(rng.randint(1, 20))]
    data = "".join(lines).encode()
    with open(os.path.join(folder, "f%07d.txt" % i), "wb") as f:
        f.write(data)
    written += len(data)
print("generated %d small files, %d bytes" % (count, written), file=sys.stderr)
PY
}

generated="$work/data-$size-$seed"
[ -d "$generated" ] || generate "$generated" "$size" "$seed"
sets=("$generated")
if [ "$small" -gt 0 ]; then
  generated_small="$work/small-$small-$seed"
  [ -d "$generated_small" ] || generate_small "$generated_small" "$small" "$seed"
  sets+=("$generated_small")
fi
[ -n "$data" ] && sets+=("$(cd "$data" && pwd)")

export BRIMVEL_PASSWORD=compare-password RESTIC_PASSWORD=compare-password BORG_PASSPHRASE=compare-password
export XDG_CACHE_HOME="$work/cache" BORG_BASE_DIR="$work/borg-base"
repo="$work/repo"
out="$work/out"
rss="$work/rss"

now() { date +%s.%N; }
# Seconds taken by the command.
timed() {
  local start
  start=$(now)
  "$@" >/dev/null
  python3 -c "print('%.3f' % ($(now) - $start))"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The file system's write-back of an earlier step (a deleted repository, the
# files a backup wrote) is flushed before each timed step, so that it is not
# timed against the next tool.
fresh() { rm -rf "$repo" "$out" "$work/cache" "$work/borg-base" "$rss"; mkdir -p "$out"; sync; }
# Runs one process and adds its peak resident set (KB) and its user and
# system CPU seconds to $rss.
measured() { /usr/bin/time -a -o "$rss" -f "%M %U %S" "$@"; }
# The largest peak $rss holds, in MB, and the CPU seconds of its processes
# together ("MB CPU"), and starts it anew; "- -" when nothing was measured.
peak_and_cpu() {
  local result="- -"
  [ -s "$rss" ] && result=$(awk '$1 > mb {mb = $1} {cpu += $2 + $3} END {printf "%.0f %.1f", mb / 1000, cpu}' "$rss")
  rm -f "$rss"
  echo "$result"
}

# Per tool: how to make an empty repository, back up $data, and restore into
# $out (each leaves the data set's files directly below $out).
bb_init() { :; }
bb_backup() { measured "$bench" backup --source "$data" --storage "$repo" --compress --cipher AES --no-count "$@"; }
bb_restore() { measured "$bench" restore --storage "$repo" --to "$out" --no-count; }
bbnv_init() { :; }
bbnv_backup() { bb_backup --no-verify; }
bbnv_restore() { bb_restore; }
restic_init() { restic -r "$repo" init >/dev/null; }
restic_backup() { (cd "$data" && measured restic -r "$repo" backup .); }
restic_restore() { measured restic -r "$repo" restore latest --target "$out"; }
borg_init() { borg init -e repokey "$repo" >/dev/null 2>&1; }
borg_backup() { (cd "$data" && measured borg create "$repo::a" .); }
borg_restore() { (cd "$out" && measured borg extract "$repo::a"); }
targz_init() { mkdir -p "$repo"; }
targz_backup() { tar -C "$data" -cf - . | gzip -9 >"$repo/data.tar.gz"; }
targz_restore() { gzip -dc "$repo/data.tar.gz" | tar -C "$out" -xf -; }

# Results by "set tool".
declare -A backup_s restore_s size_mb backup_mb restore_mb backup_cpu restore_cpu
tools=(bb bbnv restic borg targz)
for ((s = 0; s < ${#sets[@]}; s++)); do
  data=${sets[s]}
  for tool in "${tools[@]}"; do
    backups=() restores=() backup_peaks=() restore_peaks=() backup_cpus=() restore_cpus=()
    for ((i = 1; i <= runs; i++)); do
      fresh
      "${tool}_init"
      backups+=("$(timed "${tool}_backup")")
      read -r peak cpu <<<"$(peak_and_cpu)"
      backup_peaks+=("$peak") backup_cpus+=("$cpu")
      sync
      restores+=("$(timed "${tool}_restore")")
      read -r peak cpu <<<"$(peak_and_cpu)"
      restore_peaks+=("$peak") restore_cpus+=("$cpu")
      if [ "$i" -eq 1 ]; then
        diff -r "$data" "$out" >/dev/null || { echo "compare.sh: $tool restored other bytes of $data" >&2; exit 1; }
        size_mb[$s $tool]=$(du -sb "$repo" | awk '{printf "%.1f", $1 / 1e6}')
      fi
    done
    backup_s[$s $tool]=$(median "${backups[@]}")
    restore_s[$s $tool]=$(median "${restores[@]}")
    backup_mb[$s $tool]=$(median "${backup_peaks[@]}")
    restore_mb[$s $tool]=$(median "${restore_peaks[@]}")
    backup_cpu[$s $tool]=$(median "${backup_cpus[@]}")
    restore_cpu[$s $tool]=$(median "${restore_cpus[@]}")
    echo "$tool on $data: backups ${backups[*]} s, restores ${restores[*]} s" >&2
  done
done
fresh

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
declare -A name=([bb]="backup_bench (zlib + AES, verify)" [bbnv]="backup_bench (zlib + AES, no verify)"
  [restic]="restic (compression auto, AES)" [borg]="borg (repokey, lz4)" [targz]="tar | gzip -9 (no encryption)")
echo
for ((s = 0; s < ${#sets[@]}; s++)); do
  echo "set $((s + 1)): ${sets[s]} ($(find "${sets[s]}" -type f | wc -l) files, $(du -sb "${sets[s]}" | awk '{printf "%.1f MB", $1 / 1e6}'))"
done
echo "$(nproc) cores, median of $runs runs"
echo "versions: backup_bench $(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown); $(restic version | cut -d' ' -f1-2); $(borg --version); $(tar --version | head -1); $(gzip --version | head -1)"
header="| $(printf '%-38s' tool) |"
rule="|$(printf -- '-%.0s' {1..40})|"
for ((s = 1; s <= ${#sets[@]}; s++)); do
  header+=" $(printf '%10s | %11s | %12s | %9s | %12s | %12s |' "$s backup s" "$s restore s" "$s CPU s b/r" "$s out MB" \
    "$s RSS MB b/r" "$s ratio b/r")"
  rule+="------------|-------------|--------------|-----------|--------------|--------------|"
done
echo "$header"
echo "$rule"
for tool in "${tools[@]}"; do
  row="| $(printf '%-38s' "${name[$tool]}") |"
  for ((s = 0; s < ${#sets[@]}; s++)); do
    row+=" $(printf '%10s | %11s | %12s | %9s | %12s | %12s |' "${backup_s[$s $tool]}" "${restore_s[$s $tool]}" \
      "${backup_cpu[$s $tool]}/${restore_cpu[$s $tool]}" "${size_mb[$s $tool]}" "${backup_mb[$s $tool]}/${restore_mb[$s $tool]}" \
      "$(ratio "${backup_s[$s $tool]}" "${backup_s[$s bb]}")/$(ratio "${restore_s[$s $tool]}" "${restore_s[$s bb]}")")"
  done
  echo "$row"
done
echo "CPU s b/r: user + system CPU time of the backup and of the restore processes (- where not measured)."
echo "RSS MB b/r: peak resident memory of the backup and of the restore process (- where not measured)."
echo "ratio b/r: the tool's backup and restore time / backup_bench's (verify on); above 1 means backup_bench was faster."
