#!/usr/bin/env python3
"""Adds a compile command for each file of a compile group to compile_commands.json.

usage: compile_commands_members.py <build>/compile-groups.txt <build>/compile_commands.json

CMake writes a command for each group file only: the files a group includes are headers to
it, so clangd and clang-tidy would see them without the flags they are compiled with. Each
member gets its group's command with the member in place of the group file, and an object
path of its own (running the command must not overwrite the group's object). Entries this
script added before are replaced, so running it again changes nothing.
"""

import json
import os
import sys


def read_groups(manifest_path):
    """Returns {group file: [member files]} from the manifest's "group" rows."""
    groups = {}
    with open(manifest_path, encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "group" and len(fields) >= 4:
                groups[fields[2]] = fields[3:]
    return groups


def member_entry(group_entry, group_file, member):
    entry = dict(group_entry)
    entry["file"] = member
    object_path = None
    if "arguments" in entry:
        arguments = [member if argument == group_file else argument for argument in entry["arguments"]]
        if "-o" in arguments:
            at = arguments.index("-o") + 1
            object_path = member_object(arguments[at], member)
            arguments[at] = object_path
        entry["arguments"] = arguments
    else:
        # CMake writes "command" as one string with the group file's path at its end
        # ("-o <object> -c <group file>"); the paths hold no spaces or quotes.
        words = entry["command"].split(" ")
        words = [member if word == group_file else word for word in words]
        if "-o" in words:
            at = words.index("-o") + 1
            object_path = member_object(words[at], member)
            words[at] = object_path
        entry["command"] = " ".join(words)
    if object_path is not None and "output" in entry:
        entry["output"] = object_path
    return entry


def member_object(group_object, member):
    """<...>/group_3.cpp.o becomes <...>/group_3.members/<member's name>.o"""
    stem = group_object[: -len(".cpp.o")] if group_object.endswith(".cpp.o") else group_object
    return f"{stem}.members/{os.path.basename(member)}.o"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    groups = read_groups(sys.argv[1])
    database_path = sys.argv[2]
    with open(database_path, encoding="utf-8") as database:
        entries = json.load(database)
    members = {member for group in groups.values() for member in group}
    kept = [entry for entry in entries if entry.get("file") not in members]
    added = []
    for entry in kept:
        group_file = entry.get("file")
        for member in groups.get(group_file, []):
            added.append(member_entry(entry, group_file, member))
    if kept + added == entries:
        return
    temporary = database_path + ".members"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump(kept + added, out, indent=2)
        out.write("\n")
    os.replace(temporary, database_path)


if __name__ == "__main__":
    main()
