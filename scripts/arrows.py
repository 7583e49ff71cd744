#!/usr/bin/env python3
"""Which folder of src/ reaches which: at compile time (its #includes) and at
run time (calls of functions that hand out a process-wide object, which the
compiler cannot see as arrows). Prints two Markdown tables.

  python3 scripts/arrows.py [SRC]        (SRC defaults to ./src)

A run-time arrow is "caller -> owner": a file in the caller folder calls
Name() where Name() hands out a static defined in the owner folder. Arrows
that point up the layer order (to a folder of a higher rank, as listed in
tests/layers/includes_test.cpp) are marked "up".
"""
import collections
import pathlib
import re
import sys

HOLDER = re.compile(r'^([A-Za-z_][\w:<>, ]*?)\s*&\s*([A-Z]\w*)\(\)\s*(?:noexcept\s*)?\{\s*\n((?:.*\n){0,3})', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CONSTANT = {"AdminDataTables", "Displays", "GameTypeList", "NameLists", "NfkcCaseFold", "ServiceStoreFiles", "Table"}


def layers(root):
    test = root.parent / "tests" / "layers" / "includes_test.cpp"
    return {m.group(1): (int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r'\{"([\w/]*)", (\d+), (\d+)\}', test.read_text())}


def folder_of(rel, ranks):
    parts = pathlib.PurePosixPath(rel).parent.parts
    for n in range(len(parts), -1, -1):
        f = "/".join(parts[:n])
        if f in ranks:
            return f
    return "/".join(parts)


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    ranks = layers(src)
    files = {p.relative_to(src).as_posix(): p.read_text(errors="replace")
             for p in src.rglob("*") if p.suffix in (".h", ".cpp")}

    compile_arrows = collections.Counter()
    holders = {}
    for rel, text in files.items():
        here = folder_of(rel, ranks)
        for inc in INCLUDE.findall(text):
            if "/" in inc and (src / inc).exists():
                there = folder_of(inc, ranks)
                if there != here:
                    compile_arrows[(here, there)] += 1
        for m in HOLDER.finditer(text):
            if re.search(r'(^|\n)\s*static\b', m.group(3)) and m.group(2) not in CONSTANT:
                holders.setdefault(m.group(2), here)
    # Only a holder declared in a header can be called from another folder;
    # the others are reached through the functions around them.
    declared = set()
    for rel, text in files.items():
        if rel.endswith(".h"):
            declared.update(re.findall(r'&\s*([A-Z]\w*)\(\);', text))
    owners = {n: f for n, f in holders.items() if n in declared}

    run_arrows = collections.defaultdict(set)
    for rel, text in files.items():
        here = folder_of(rel, ranks)
        for name, owner in owners.items():
            if owner != here and re.search(r'\b' + name + r'\(\)', text):
                run_arrows[(here, owner)].add(name)

    print("Compile time (#include lines between folders):\n")
    print("| from | to | includes |\n|---|---|---|")
    for (a, b), n in sorted(compile_arrows.items()):
        print(f"| {a or 'src'} | {b} | {n} |")
    print(f"\nRun time: {len(holders)} process-wide objects, {len(owners)} of them handed out through a header; "
          f"{sum(len(v) for v in run_arrows.values())} caller-object pairs across folders:\n")
    print("| caller | owner | objects | direction |\n|---|---|---|---|")
    for (a, b), names in sorted(run_arrows.items()):
        ra, rb = ranks.get(a, (-1, 0)), ranks.get(b, (-1, 0))
        same_area = a.split("/")[0] == b.split("/")[0]
        down = rb[0] < ra[0] or (rb[0] == ra[0] and same_area and rb[1] < ra[1])
        up = "down" if down else "up"
        print(f"| {a or 'src'} | {b} | {', '.join(sorted(names))} | {up} |")

    # Hook tables: filled by one folder with calls into the folders above the
    # owner, so each filling is an arrow up from the owner at run time.
    print("\nRun time through hook tables (filled in -> the table's owner calls up into them):\n")
    print("| filled in | setter | owner |\n|---|---|---|")
    setters = {}
    for rel, text in files.items():
        if rel.endswith(".h"):
            for name in re.findall(r'^void ((?:Set|Update)\w*(?:Hooks|Links)|SetHttpHooks|SetDelivery)\(', text, re.M):
                setters[name] = folder_of(rel, ranks)
    fills = collections.defaultdict(set)
    for rel, text in files.items():
        here = folder_of(rel, ranks)
        for name, owner in setters.items():
            if re.search(r'\b' + name + r'\(', text) and not re.search(r'^void ' + name + r'\(', text, re.M):
                fills[(here, owner)].add(name)
    for (a, b), names in sorted(fills.items()):
        print(f"| {a or 'src'} | {', '.join(sorted(names))} | {b} |")


if __name__ == "__main__":
    main()
