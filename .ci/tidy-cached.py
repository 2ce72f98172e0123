#!/usr/bin/env python3
"""clang-tidy over the files of a compilation database, each read again only
when what clang-tidy would read of it changed.

    .ci/tidy-cached.py BUILD_DIRECTORY FILE_REGEX CACHE_DIRECTORY [CLANG_TIDY_ARGUMENT...]

A file found clean is remembered in CACHE_DIRECTORY under a key made of
clang-tidy's version, every .clang-tidy file of the project, the arguments
given here, the file's compile command and the file as the compiler's
preprocessor gives it (every header it includes, ours and the system's),
with the project's folder written as "." in both, so that a clone anywhere
finds what another clone found. A file with findings is never remembered:
it is read again each time. Prints the findings and fails if there are any.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def preprocessor_command(entry):
    """The entry's compile command with its output on standard output, after
    the preprocessor alone."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            kept.append(word)
    return kept + ["-E", "-o", "-"]


def main():
    build, pattern, cache = sys.argv[1], re.compile(sys.argv[2]), sys.argv[3]
    arguments = sys.argv[4:]
    root = os.getcwd()
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as stream:
        entries = [entry for entry in json.load(stream) if pattern.search(entry["file"])]

    common = hashlib.sha256()
    common.update(subprocess.run(["clang-tidy", "--version"], capture_output=True,
                                 check=True).stdout)
    configs = subprocess.run(["git", "ls-files", "*.clang-tidy", ".clang-tidy"],
                             capture_output=True, text=True, check=True).stdout.split()
    for config in sorted(configs):
        common.update(config.encode())
        with open(config, "rb") as stream:
            common.update(stream.read())
    common.update(json.dumps(arguments).encode())

    def key(entry):
        digest = common.copy()
        command = preprocessor_command(entry)
        digest.update(json.dumps(command).replace(root, ".").encode())
        preprocessed = subprocess.run(command, cwd=entry["directory"], capture_output=True)
        if preprocessed.returncode != 0:
            return None  # clang-tidy will say why
        digest.update(preprocessed.stdout.replace(root.encode(), b"."))
        return digest.hexdigest()

    def tidy(entry):
        found = key(entry)
        if found and os.path.exists(os.path.join(cache, found)):
            return entry["file"], False, True, ""
        run = subprocess.run(["clang-tidy", "-quiet", "-p", build] + arguments + [entry["file"]],
                             capture_output=True, text=True)
        said = run.stdout + run.stderr
        clean = run.returncode == 0 and not re.search(r"(warning|error):", said)
        if clean and found:
            with open(os.path.join(cache, found), "w", encoding="utf-8"):
                pass
        return entry["file"], True, clean, said

    read = remembered = 0
    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, was_read, clean, said in pool.map(tidy, entries):
            if was_read:
                read += 1
            else:
                remembered += 1
            if not clean:
                problems.append(f"{name}:\n{said}")
    print(f"clang-tidy: {len(entries)} files, {read} read, {remembered} unchanged since found clean")
    if problems:
        print("\n".join(problems))
        return 1
    if not entries:
        print("clang-tidy: no file matched", pattern.pattern, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
