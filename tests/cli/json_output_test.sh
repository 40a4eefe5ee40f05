#!/usr/bin/env bash
# vandrel-batch --format=json read back by a real JSON parser (Python's json module): one object
# a declaration in output order, the fields and their values, a file name that is no UTF-8 with
# its bytes in base64, and the declarations those of the header the same run writes.
# Usage: json_output_test.sh VANDREL_BATCH   (skipped, code 77, without python3)
set -euo pipefail
batch=$1
command -v python3 >/dev/null || { echo "no python3"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > 'kinds "q".c' <<'C'
#ifdef WIDE
long width(void) { return 0; }
#elif defined(NARROW) && NARROW > 1
static inline int narrow(void) { return 0; }
#endif
int plain(const char *s, ...) { return 0; }
C
printf 'int z_last(void) { return 0; }\nint a_first(void) { return 1; }\n' > "$(printf 'raw\xffname.c')"
"$batch" --accurate --format=json -s name -o out.jsonl 'kinds "q".c' "$(printf 'raw\xffname.c')"
"$batch" --accurate --lf -s name --no-align -o out.h 'kinds "q".c' "$(printf 'raw\xffname.c')"
python3 - <<'PY'
import base64, json
rows = [json.loads(line) for line in open("out.jsonl", encoding="utf-8")]
fields = ["file", "line", "name", "kind", "declaration", "static", "inline", "conditions"]
expected = [
    ("kinds \"q\".c", 6, "plain", "int plain(const char *s, ...);", False, False, None),
    ("kinds \"q\".c", 2, "width", "long width(void);", False, False, "#if defined(WIDE)"),
    ("kinds \"q\".c", 4, "narrow", "static inline int narrow(void);", True, True,
     "#if defined(WIDE)\n#elif defined(NARROW) && NARROW > 1"),
    ("raw\ufffdname.c", 2, "a_first", "int a_first(void);", False, False, None),
    ("raw\ufffdname.c", 1, "z_last", "int z_last(void);", False, False, None),
]
# -s name sorts each file's declarations by name: narrow, plain, width; the JSON keeps that order.
order = {"narrow": 0, "plain": 1, "width": 2, "a_first": 3, "z_last": 4}
expected.sort(key=lambda e: order[e[2]])
assert len(rows) == len(expected), rows
for row, (file, line, name, declaration, static, inline, conditions) in zip(rows, expected):
    assert list(k for k in row if k != "file_bytes") == fields, row
    assert (row["file"], row["line"], row["name"], row["kind"], row["declaration"], row["static"],
            row["inline"], row["conditions"]) == (file, line, name, "function", declaration, static, inline,
                                                  conditions), row
    if "file_bytes" in row:
        assert base64.b64decode(row["file_bytes"]) == b"raw\xffname.c", row
    else:
        assert file.encode() == row["file"].encode(), row
header = open("out.h", encoding="utf-8", errors="surrogateescape").read()
for row in rows:
    assert row["declaration"] in header, row
print("json: %d declarations read back" % len(rows))
PY
# --variables: "kind" tells the declarations of variables, which follow the functions; the name
# stands behind the "*" or "(" of its declarator.
cat > vars.c <<'C'
char *make(void) { return 0; }
int (*handler)(int) = 0;
#ifdef WIDE
long width = 1;
#endif
C
"$batch" --accurate --variables --format=json -o vars.jsonl vars.c
python3 - <<'PY'
import json
rows = [json.loads(line) for line in open("vars.jsonl", encoding="utf-8")]
got = [(r["line"], r["name"], r["kind"], r["declaration"], r["static"], r["conditions"]) for r in rows]
assert got == [
    (1, "make", "function", "char *make(void);", False, None),
    (2, "handler", "variable", "extern int (*handler)(int);", False, None),
    (4, "width", "variable", "extern long width;", False, "#if defined(WIDE)"),
], got
PY
