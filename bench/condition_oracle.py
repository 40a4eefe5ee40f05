#!/usr/bin/env python3
"""Condition oracle of vandrel-batch --accurate: are the header's #if conditions right?

For each source of the corpora of shared/corpus.sh, it takes the macros that the source's #if,
#ifdef, #ifndef and #elif lines test and that the source itself never defines, the six tested
most often at most. For every configuration of those (each macro defined as 1 or not defined),
it preprocesses the source, its #include lines dropped, with its own header appended behind a
marker line (`gcc -E -P -undef -nostdinc`): the source part then holds the definitions that the
configuration compiles, and the header part the declarations its conditions leave active, both
with the source's own macros expanded alike. The declarations of the source part (what
vandrel-batch --accurate finds in it: a text without conditions) must be exactly the header
part's, compared as multisets of texts with white space removed.

A configuration that the source alone cannot be preprocessed in (#error, a test gcc cannot
evaluate) is skipped; one where the source can be and its header cannot is a mismatch.

usage: bench/condition_oracle.py CORPUS_DIR [BUILD_DIR]
Environment: CORPORA (default "medium small compile sqlite"), MACROS (default 6), DETAILS=1
prints every mismatch (else one a file). Exit status 1 when the conditions of some
configuration mismatch.
"""
import collections
import concurrent.futures
import itertools
import os
import re
import subprocess
import sys
import tempfile

CORPORA = os.environ.get("CORPORA", "medium small compile sqlite").split()
MAX_MACROS = int(os.environ.get("MACROS", "6"))
MARKER = "int vandrel_condition_oracle_marker;"
SPLICE = re.compile(r"\\\r?\n")
COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
CONDITIONAL = re.compile(r"^[ \t]*#[ \t]*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)$", re.M)
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)", re.M)
INCLUDE = re.compile(r"^[ \t]*#[ \t]*(?:include|include_next|import)\b(?:[^\n]*\\\n)*[^\n]*$", re.M)
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
NOT_MACROS = {"defined", "__has_include", "__has_include_next", "__has_attribute", "__has_cpp_attribute",
              "__has_builtin", "__has_c_attribute", "true", "false"}
LOCATION = re.compile(r"/\* .*:([0-9]+) \*/\s*$")
WHITE = re.compile(r"\s+")
LINE_MARKER = re.compile(r'^# ([0-9]+) "')
DIRECTIVE_LINE = re.compile(r"^[ \t]*#.*$", re.M)
LINE_MARKER_LINE = re.compile(r'^# [0-9]+ ".*$', re.M)


def corpus_files(root, corpus):
    listing = os.path.join(root, corpus + ".files")
    if not os.path.exists(listing):
        return []
    with open(listing) as f:
        return [line.strip() for line in f if line.strip()]


def tested_macros(text):
    """The macros the #if lines test and the source does not define, most tested first; those
    it tests and defines too; and the identifiers of its lines that are no directives."""
    logical = SPLICE.sub("", text)
    stripped = COMMENT.sub(" ", logical)
    defined = set(DEFINE.findall(stripped))
    counts = collections.Counter()
    order = {}
    tested_and_defined = set()
    for match in CONDITIONAL.finditer(stripped):
        for name in IDENTIFIER.findall(match.group(1)):
            if name in NOT_MACROS or name[0].isdigit():
                continue
            if name in defined:
                tested_and_defined.add(name)
                continue
            counts[name] += 1
            order.setdefault(name, len(order))
    code = set(IDENTIFIER.findall(DIRECTIVE_LINE.sub("", stripped)))
    return sorted(counts, key=lambda name: (-counts[name], order[name]))[:MAX_MACROS], tested_and_defined, code


def without_includes(text):
    """The text with its #include lines blank (the lines of one continued by splices too), so
    that every other line keeps its number."""
    return INCLUDE.sub(lambda match: "\n" * match.group(0).count("\n"), text)


def preprocess(text, defines):
    command = ["gcc", "-E", "-C", "-undef", "-nostdinc", "-w", "-x", "c", "-"] + ["-D" + d for d in defines]
    try:
        result = subprocess.run(command, input=text.encode("latin-1"), capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout.decode("latin-1") if result.returncode == 0 else None


def located(lines):
    """(source line, text without white space) of each declaration with a location comment."""
    found = []
    for line in lines:
        location = LOCATION.search(line)
        if location:
            found.append((int(location.group(1)), WHITE.sub("", line[:location.start()])))
    return found


def located_by_module(output):
    """located() of a vandrel-batch --locations output's prototypes, by module path."""
    blocks = collections.defaultdict(list)
    module = None
    for line in output.splitlines():
        if line.startswith("/* Prototypes for "):
            module = line[len("/* Prototypes for "):-len(" */")]
        elif module is not None:
            blocks[module].append(line)
    return {module: located(lines) for module, lines in blocks.items()}


def pair_up(defined, active):
    """The definitions of one configuration as keys of the header's declarations: each by its
    line where the header has a declaration of that line active, the rest by their text (a
    declaration that every branch gives alike is written once, with the first one's line)."""
    left = collections.Counter(line for line, _ in active)
    texts = collections.defaultdict(list)
    keys = collections.Counter()
    unpaired = []
    for line, text in defined:
        if left[line] > 0:
            left[line] -= 1
            keys[line] += 1
        else:
            unpaired.append((line, text))
    for line, text in active:
        if left[line] > 0:
            left[line] -= 1
            texts[text].append(line)
    for line, text in unpaired:
        keys[texts[text].pop() if texts[text] else line] += 1
    return keys


def original_lines(text):
    """For each line of gcc -E output (1-based, [0] unused), the input line it comes from, by
    its line markers."""
    mapping = [0]
    current = 1
    for line in text.split("\n"):
        marker = LINE_MARKER.match(line)
        mapping.append(current)
        current = int(marker.group(1)) if marker else current + 1
    return mapping


def run_configurations(batch, combined, source, configurations):
    """For each configuration (a tuple of macros to define) that the combined text preprocesses
    in: (configuration, header lines active, definition keys); and the configurations that the
    source alone cannot be preprocessed in, and those where only the header fails."""
    results, skipped, failed = [], [], []
    with tempfile.TemporaryDirectory() as scratch:
        parts = {}
        for chosen in configurations:
            out = preprocess(combined, chosen)
            if out is None or MARKER not in out:
                (skipped if preprocess(source, chosen) is None else failed).append(chosen)
                continue
            source_part, header_part = out.split(MARKER, 1)
            name = f"c{len(parts)}.c"
            with open(os.path.join(scratch, name), "w", encoding="latin-1") as f:
                # Line markers as blank lines: a directive would end the declaration it cuts.
                f.write(LINE_MARKER_LINE.sub("", source_part))
            parts[name] = (chosen, located(header_part.splitlines()), original_lines(source_part))
        if parts:
            output = subprocess.run([batch, "--accurate", "--lf", "--locations", "-o", "-", *sorted(parts)],
                                    cwd=scratch, capture_output=True).stdout.decode("latin-1")
            found = located_by_module(output)
            for name, (chosen, active, mapping) in parts.items():
                defined = [(mapping[line] if line < len(mapping) else 0, text) for line, text in found.get(name, [])]
                results.append((chosen, collections.Counter(line for line, _ in active), pair_up(defined, active)))
    return results, skipped, failed


def within(counter, keys):
    return collections.Counter({k: v for k, v in counter.items() if k in keys})


def check_file(batch, root, relative):
    """(configurations checked, skipped, definitions compared, definitions only one side has,
    mismatches as (kind, text)). A definition is known by the source line it starts at. The
    kind of a mismatch: "defines" where the source defines a macro its #if lines test and the
    header matches once those are undefined in front of it (the header, behind the file, sees
    them as the file leaves them), "code" where a macro of the configuration stands in the code
    too (defined as 1, it makes the code another text), else "conditions"."""
    path = os.path.join(root, relative)
    with open(path, "rb") as f:
        text = f.read().decode("latin-1").replace("\r\n", "\n")
    header = subprocess.run([batch, "--accurate", "--lf", "--locations", "-o", "-", path],
                            capture_output=True).stdout.decode("latin-1")
    source = without_includes(text)
    macros, tested_and_defined, code = tested_macros(text)
    every = [chosen for count in range(len(macros) + 1) for chosen in itertools.combinations(macros, count)]
    results, skipped, failed = run_configurations(batch, source + "\n" + MARKER + "\n" + header, source, every)
    mismatches = [("conditions", f"{relative} with {list(chosen)}: the header does not preprocess") for chosen in failed]
    # Definitions that only one side ever has are the recognizer's matter (a definition a macro
    # of the file makes, a name a configuration's macro replaces), not the conditions'.
    header_lines = set().union(*(set(active) for _, active, _ in results))
    source_lines = set().union(*(set(defined) for _, _, defined in results))
    both = header_lines & source_lines
    compared = 0
    wrong = []
    for chosen, active, defined in results:
        compared += sum(within(defined, both).values())
        if within(defined, both) != within(active, both):
            wrong.append((chosen, within(defined, both), within(active, both)))
    undefined = {}
    if wrong and tested_and_defined:
        undefs = "".join(f"#undef {name}\n" for name in sorted(tested_and_defined))
        again, _, _ = run_configurations(batch, source + "\n" + undefs + MARKER + "\n" + header, source,
                                         [chosen for chosen, _, _ in wrong])
        undefined = {chosen: within(defined, both) == within(active, both) for chosen, active, defined in again}
    for chosen, defined, active in wrong:
        kind = "defines" if undefined.get(chosen) else "code" if set(chosen) & code else "conditions"
        missing = sorted((defined - active).elements())
        extra = sorted((active - defined).elements())
        mismatches.append((kind, f"{relative} with {list(chosen)}: defined at lines {missing[:4]} but not "
                                 f"declared, declared for lines {extra[:4]} but not defined"))
    return len(results) + len(failed), len(skipped), compared, len(header_lines ^ source_lines), mismatches


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
    batch = os.path.join(build, "bin", "vandrel-batch")
    ok = True
    print("| corpus | files | configurations checked | skipped (the source alone fails) | definitions compared | "
          "mismatched configurations: conditions / the file defines a macro it tests / a macro of the "
          "configuration in the code | files with a mismatch of the conditions | definitions only one side has |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    examples = []
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for corpus in CORPORA:
            files = corpus_files(root, corpus)
            if not files:
                continue
            checked = skipped = compared = one_sided = files_wrong = 0
            kinds = collections.Counter()
            for result in pool.map(lambda f: check_file(batch, root, f), files):
                checked += result[0]
                skipped += result[1]
                compared += result[2]
                one_sided += result[3]
                mismatches = result[4]
                kinds.update(kind for kind, _ in mismatches)
                files_wrong += 1 if any(kind == "conditions" for kind, _ in mismatches) else 0
                shown = mismatches if os.environ.get("DETAILS") else mismatches[:1]
                examples.extend(f"{kind}: {text}" for kind, text in shown)
            if kinds["conditions"]:
                ok = False
            print(f"| {corpus} | {len(files)} | {checked} | {skipped} | {compared} | "
                  f"{kinds['conditions']} / {kinds['defines']} / {kinds['code']} | {files_wrong} | {one_sided} |")
    for example in examples[:300]:
        print("  " + example, file=sys.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
