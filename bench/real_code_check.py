#!/usr/bin/env python3
"""Real-code check of both recognition paths of vandrel-batch.

For each corpus of shared/corpus.sh (medium, small, the zlib of compile/, and sqlite when it was
built), compares the functions found with ctags' function list (`ctags -f - --kinds-C=f`) as a
multiset of (file, name) pairs, and gives recall and precision. Then it takes every corpus file
that `gcc -fsyntax-only -I<its directory>` accepts alone, generates the header from that file
alone, appends it to a copy of the file and checks that gcc still accepts it.

usage: bench/real_code_check.py CORPUS_DIR [BUILD_DIR]
Exit status 1 when the compile check covers no file, or a figure of --accurate misses 99.5 %.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

CORPORA = os.environ.get("CORPORA", "medium small compile sqlite").split()
MODES = {"classic": ["--classic"], "accurate": ["--accurate", "--locations"]}
# The compile check also runs the accurate path with the variables and comments beside the prototypes.
COMPILE_MODES = {**MODES, "accurate --variables --comments": ["--accurate", "--locations", "--variables", "--comments"]}
TARGET = 0.995
IDENTIFIER = re.compile(r"[A-Za-z_$][A-Za-z0-9_$]*")
LOCATION = re.compile(r" /\* .*:([0-9]+) \*/$")
MACRO_CALL = re.compile(r"^\s*[A-Za-z_][A-Za-z0-9_]*\s*\(")


def corpus_files(root, corpus):
    listing = os.path.join(root, corpus + ".files")
    if not os.path.exists(listing):
        return []
    with open(listing) as f:
        return [line.strip() for line in f if line.strip()]


def ctags_names(root, files):
    """(lower-cased path, name) of every function ctags lists, and for each its lines and texts."""
    result = subprocess.run(["ctags", "-f", "-", "--kinds-C=f", "--fields=+n", "--languages=C",
                             "--language-force=C", "-L", "-"],
                            cwd=root, input="\n".join(files) + "\n", capture_output=True, text=True,
                            errors="replace", check=True)
    names = collections.Counter()
    places = collections.defaultdict(list)
    for line in result.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) >= 2 and not line.startswith("!_TAG"):
            key = (fields[1].lower(), fields[0])
            names[key] += 1
            number = next((int(f[5:]) for f in fields if f.startswith("line:")), 0)
            pattern = fields[2][2:] if fields[2].startswith("/^") else ""
            pattern = pattern.split("$/;\"")[0].split("/;\"")[0]
            places[key].append((number, pattern))
    return names, places


def vandrel_names(batch, root, files, mode_options):
    """(module path, name) of every prototype: with --align every name starts in one column."""
    with tempfile.NamedTemporaryFile("w", suffix=".args", delete=False) as args:
        args.write("\n".join(files) + "\n")
    try:
        result = subprocess.run([batch, *mode_options, "--align", "--full-path", "--lf", "-o", "-", "@" + args.name],
                                cwd=root, capture_output=True, text=True, errors="replace")
    finally:
        os.unlink(args.name)
    lines = result.stdout.splitlines()
    prototypes = [line for line in lines if line and not line.startswith(("#", "/* Prototypes for "))]
    column = _name_column(prototypes)
    names = collections.Counter()
    details = collections.defaultdict(list)   # (module, name) -> [(condition, line)]
    module = None
    branches = []   # the branch open at each level of #if groups, outermost first
    condition = ""
    for line in lines:
        if line.startswith("/* Prototypes for "):
            module = line[len("/* Prototypes for "):-len(" */")]
        elif line.startswith(("#if ", "#elif ", "#else", "#endif")):
            if line.startswith("#if "):
                branches.append(line)
            elif branches and line.startswith(("#elif ", "#else")):
                branches[-1] = line
            elif branches:
                branches.pop()
            condition = " > ".join(branches)
        elif line and not line.startswith("#") and module is not None:
            match = IDENTIFIER.search(line, column)
            if match:
                names[(module, match.group(0))] += 1
                location = LOCATION.search(line)
                details[(module, match.group(0))].append((condition, int(location.group(1)) if location else 0))
    warnings = sum(1 for line in result.stderr.splitlines() if ": warning: " in line)
    return names, details, warnings


def ctags_wrong(reference, places, found, details):
    """The differences where ctags is plainly wrong, by kind, each (count, one case shown).

    - "branches": a function defined in several branches of an #if group, each written under its
      own condition; ctags lists fewer of them.
    - "alike branches": not ctags' error but a choice of ours: a function that every branch of a
      group with #else defines alike gets one declaration for all of them, where ctags lists
      each copy (their lines read the same up to a "{").
    - "macro line": ctags names a macro call that starts a line near a definition, with no "{"
      or ";" (libc_hidden_def (f), NOKPROBE_SYMBOL(f) after a body) and misses the function
      defined there, which we name; counted file by file, as many as both sides have.
    """
    wrong = {"branches": [0, None], "macro line": [0, None], "alike branches": [0, None]}
    extra = found - reference
    missing = reference - found
    for key, count in list(extra.items()):
        conditions = [condition for condition, _ in details[key]]
        if reference[key] >= 1 and all(conditions) and len(set(conditions)) == len(conditions):
            wrong["branches"][0] += count
            wrong["branches"][1] = wrong["branches"][1] or f"{key[0]}: {key[1]} under {conditions}"
            del extra[key]
    # ctags' tags on a macro call at the start of a line, with no "{" or ";" on it, paired file
    # by file with the functions only we found there.
    calls = collections.Counter()
    for key, count in missing.items():
        for number, text in places[key]:
            if MACRO_CALL.match(text) and text.lstrip().startswith(key[1]) and "{" not in text and ";" not in text:
                calls[key[0]] += 1
                example = f"{key[0]}:{number}: ctags names '{key[1]}' for \"{text.strip()}\""
                wrong["macro line"][1] = wrong["macro line"][1] or example
    ours = collections.Counter()
    for key, count in extra.items():
        ours[key[0]] += count
    for path, count in calls.items():
        wrong["macro line"][0] += min(count, ours[path])
    # A definition that every branch of a group with #else gives alike is declared once for all
    # of them: ctags lists each copy, and their lines read the same up to a "{".
    for key, count in missing.items():
        texts = {" ".join(text.split("{")[0].split()) for _, text in places[key]}
        if found[key] >= 1 and len(places[key]) > found[key] and len(texts) == 1:
            wrong["alike branches"][0] += count
            wrong["alike branches"][1] = wrong["alike branches"][1] or f"{key[0]}: {key[1]} at {[n for n, _ in places[key]]}"
    return wrong


def _name_column(prototypes):
    """The aligned name column: the one column where every prototype's name token starts."""
    if not prototypes:
        return 0
    shortest = min(prototypes, key=len)
    for column in range(1, len(shortest)):
        if all(line[column - 1] == " " and line[column] != " " for line in prototypes):
            return column
    return 0


def gcc_accepts(path, include_dir, source=None):
    command = ["gcc", "-fsyntax-only", "-w", "-I", include_dir, "-x", "c", source or path]
    try:
        return subprocess.run(command, capture_output=True, timeout=120).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def header_check(batch, root, relative, mode_options, scratch):
    """True when the file with its own header appended still compiles."""
    path = os.path.join(root, relative)
    result = subprocess.run([batch, *mode_options, "-o", "-", path], capture_output=True)
    combined = os.path.join(scratch, relative.replace("/", "__"))
    with open(path, "rb") as source, open(combined, "wb") as out:
        out.write(source.read())
        out.write(b"\n")
        out.write(result.stdout)
    return gcc_accepts(path, os.path.dirname(path), combined)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    root = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
    batch = os.path.join(build, "bin", "vandrel-batch")
    ok = True
    print("| corpus | mode | ctags | found | matched | recall | precision | set aside (ctags wrong, alike branches) | recall, precision with those | warnings |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    cases = []
    compile_rows = []
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for corpus in CORPORA:
            files = corpus_files(root, corpus)
            if not files:
                continue
            reference, places = ctags_names(root, files)
            for mode, options in MODES.items():
                found, details, warnings = vandrel_names(batch, root, files, options)
                matched = sum((found & reference).values())
                recall = matched / max(1, sum(reference.values()))
                precision = matched / max(1, sum(found.values()))
                corrected = "-"
                wrong_count = "-"
                if mode == "accurate":
                    wrong = ctags_wrong(reference, places, found, details)
                    branches, macro_lines = wrong["branches"][0], wrong["macro line"][0]
                    alike = wrong["alike branches"][0]
                    wrong_count = branches + macro_lines + alike
                    # A branch duplicate is one more true definition than ctags lists; a macro line
                    # is a definition ctags lists under the wrong name; alike branches are copies
                    # that one declaration stands for.
                    recall_c = (matched + macro_lines + alike) / max(1, sum(reference.values()) + branches)
                    precision_c = (matched + branches + macro_lines) / max(1, sum(found.values()))
                    corrected = f"{100 * recall_c:.2f} %, {100 * precision_c:.2f} %"
                    for kind, (count, case) in wrong.items():
                        if count:
                            cases.append(f"{corpus}: {count} x {kind}, e.g. {case}")
                    if recall_c < TARGET or precision_c < TARGET:
                        ok = False
                    if os.environ.get("DETAILS"):
                        for key, count in (reference - found).items():
                            print(f"  ctags only: {key} {places[key]}", file=sys.stderr)
                        for key, count in (found - reference).items():
                            print(f"  ours only: {key} {details[key]}", file=sys.stderr)
                print(f"| {corpus} | {mode} | {sum(reference.values())} | {sum(found.values())} | {matched} | "
                      f"{100 * recall:.2f} % | {100 * precision:.2f} % | {wrong_count} | {corrected} | {warnings} |")
            alone = list(pool.map(lambda f: gcc_accepts(os.path.join(root, f), os.path.dirname(os.path.join(root, f))),
                                  files))
            accepted = [f for f, good in zip(files, alone) if good]
            for mode, options in COMPILE_MODES.items():
                still = list(pool.map(lambda f: header_check(batch, root, f, options, scratch), accepted))
                failed = [f for f, good in zip(accepted, still) if not good]
                compile_rows.append((corpus, mode, len(files), len(accepted), len(accepted) - len(failed), failed))
                if mode != "classic" and failed:
                    ok = False
    print()
    for case in cases:
        print(f"- {case}")
    print()
    print("| corpus | mode | files | gcc accepts alone | still accepted with its header |")
    print("|---|---|---:|---:|---:|")
    covered = 0
    for corpus, mode, count, accepted, still, failed in compile_rows:
        print(f"| {corpus} | {mode} | {count} | {accepted} | {still} |")
        covered += accepted
    for corpus, mode, count, accepted, still, failed in compile_rows:
        for name in failed[:10]:
            print(f"not accepted with its header ({mode}): {name}", file=sys.stderr)
    if covered == 0:
        print("the compile check covered no file", file=sys.stderr)
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
