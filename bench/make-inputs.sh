#!/usr/bin/env bash
# Writes the larger inputs of bench/compare.sh into DEST (outside the repo): x4 and x16 copies
# of a corpus's file list (each copy a tree of its own, so the page cache holds every byte
# apart) and 100 000 tiny C files. Each input gets a list file, one path a line, relative to
# DEST: x4.files, x16.files, tiny.files. Files already there are kept.
# usage: bench/make-inputs.sh CORPUS_DIR DEST [LIST]      (LIST: medium.files)
set -euo pipefail
corpus=$(cd "${1:?usage: bench/make-inputs.sh CORPUS_DIR DEST [LIST]}" && pwd)
mkdir -p "${2:?usage: bench/make-inputs.sh CORPUS_DIR DEST [LIST]}"
dest=$(cd "$2" && pwd)
list=${3:-medium.files}

copies() {  # copies N: N copies of the list's files under DEST/xN/copyK/
  local n=$1 k
  : > "$dest/x$n.files"
  for k in $(seq -w 1 "$n"); do
    if [ ! -d "$dest/x$n/copy$k" ]; then
      (cd "$corpus" && tar cf - -T "$list") | (mkdir -p "$dest/x$n/copy$k" && cd "$dest/x$n/copy$k" && tar xf -)
    fi
    sed "s|^|x$n/copy$k/|" "$corpus/$list" >> "$dest/x$n.files"
  done
}
copies 4
copies 16

# 100 000 files of two short definitions each (about 200 bytes), 1000 to a directory.
if [ ! -f "$dest/tiny.files" ]; then
  awk -v dest="$dest" 'BEGIN {
    for (d = 0; d < 100; d++) {
      dir = sprintf("%s/tiny/d%02d", dest, d)
      system("mkdir -p " dir)
      for (f = 0; f < 1000; f++) {
        n = d * 1000 + f
        path = sprintf("%s/t%03d.c", dir, f)
        printf "#include \"tiny.h\"\n\n/* helper %d */\nstatic int helper_%d(int x)\n{\n\treturn x + %d;\n}\n\nint tiny_%d(const char *s)\n{\n\treturn s ? helper_%d(s[0]) : 0;\n}\n", n, n, n, n, n > path
        close(path)
        printf "tiny/d%02d/t%03d.c\n", d, f > (dest "/tiny.files.part")
      }
    }
  }'
  mv "$dest/tiny.files.part" "$dest/tiny.files"
fi
for i in x4 x16 tiny; do
  echo "$i: $(wc -l < "$dest/$i.files") files"
done
