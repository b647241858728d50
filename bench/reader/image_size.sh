#!/usr/bin/env bash
# The reader image's size and its largest contributors, from a release build:
#   bench/reader/image_size.sh [BUILD]        (default build/release)
# The image is the starter with the Qt reader packed inside it (src/app); the
# build writes a linker map of each (tomel-reader.map, starter/tomel.map),
# whose kept input sections are summed here by library, object file and
# output section. The reader's shares are of its shared object, before packing.
set -euo pipefail
build=${1:-build/release}
app=$build/src/app
for f in "$app/tomel" "$app/tomel-reader.so" "$app/starter/tomel-reader.z" "$app/tomel-reader.map" "$app/starter/tomel.map"; do
  [[ -f $f ]] || { echo "missing $f: build the target tomel in a release build" >&2; exit 1; }
done
image=$(stat -c %s "$app/tomel")
packed=$(stat -c %s "$app/starter/tomel-reader.z")
shared=$(stat -c %s "$app/tomel-reader.so")
echo "reader image: $image bytes (a book begins at 414000)"
echo "  starter:                      $((image - packed)) bytes"
echo "  Qt reader, packed:            $packed bytes ($shared bytes as a shared object, $((100 * packed / shared)) %)"

# Sums a GNU linker map's kept input sections (allocated ones only) by where they came from.
summarise() {
  awk -v top="$2" '
    function hex(s,   i, v) {
      v = 0; s = tolower(substr(s, 3))
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    function add(size, from,   n, lib, obj) {
      if (out ~ /^\.(debug|comment|gnu_debug|stab|note\.GNU-stack|bss|tbss)/) return
      n = hex(size); if (n == 0) return
      lib = from; sub(/\(.*$/, "", lib); sub(/^.*\//, "", lib)
      obj = from; if (obj ~ /\(/) { sub(/^.*\(/, "", obj); sub(/\)$/, "", obj) } else sub(/^.*\//, "", obj)
      bylib[lib] += n; byobj[lib ": " obj] += n; byout[out] += n
    }
    /^(Linker script and memory map|Memory map)/ { inmap = 1; next }
    !inmap { next }
    /^\.[^ ]+/ { out = $1; pending = 0; next }
    /^ \.[^ ]+$/ { pending = 1; next }
    /^ \.[^ ]+ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add($3, $4); next }
    /^ +0x[0-9a-f]+ +0x[0-9a-f]+ [^ ]/ { if (pending) add($2, $3); pending = 0; next }
    END {
      cmd = "sort -rn | head -" top
      print "    by library (the first object file is where the linker puts its own tables)"
      for (k in bylib) printf "    %9d  %s\n", bylib[k], k | cmd
      close(cmd)
      print "    by object file"
      for (k in byobj) printf "    %9d  %s\n", byobj[k], k | cmd
      close(cmd)
      print "    by output section"
      for (k in byout) printf "    %9d  %s\n", byout[k], k | cmd
      close(cmd)
    }' "$1"
}
echo "largest contributors to the Qt reader's shared object:"
summarise "$app/tomel-reader.map" 12
echo "largest contributors to the starter:"
summarise "$app/starter/tomel.map" 8
