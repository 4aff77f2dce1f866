#!/usr/bin/env python3
"""scripts/check-groups on small groups: what reaches a later file is found, what cannot is not."""

import importlib.machinery
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
loader = importlib.machinery.SourceFileLoader("check_groups", os.path.join(HERE, "..", "check-groups"))
spec = importlib.util.spec_from_loader("check_groups", loader)
check_groups = importlib.util.module_from_spec(spec)
loader.exec_module(check_groups)


def findings(*sources, under=""):
    """The findings of one group of the given file texts, in order (in the folder `under`)."""
    with tempfile.TemporaryDirectory() as root:
        folder = os.path.join(root, under)
        os.makedirs(folder, exist_ok=True)
        paths = []
        for index, text in enumerate(sources):
            path = os.path.join(folder, f"f{index}.cpp")
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            paths.append(path)
        scans = {path: check_groups.FileScan(path) for path in paths}
        return check_groups.group_findings(paths, scans, os.path.basename)


class Reaches(unittest.TestCase):
    def test_what_reaches_a_later_file_is_named_with_both_files(self):
        cases = [
            ("an overload takes a later call",
             "namespace Quenlark { namespace { std::string trimmed(const std::string &t) { return t; } } }\n",
             "namespace Quenlark { std::string f(const std::string &s) { return trimmed(s); } }\n",
             "file-local function `trimmed` can take the call in f1.cpp:1"),
            ("two file-local functions of one name overload",
             "namespace { int stringProp(int) { return 0; } }\n",
             "namespace { int stringProp(const char *) { return 1; } }\n",
             "file-local function `stringProp` is also file-local in f1.cpp:1"),
            ("static functions are file-local too",
             "static void checkConnection(int) {}\n",
             "static void checkConnection(long) {}\n",
             "`checkConnection` is also file-local"),
            ("a using-directive in a namespace both open",
             "namespace Quenlark {\nusing namespace std::chrono;\n}\n",
             "namespace Quenlark { void g(); }\n",
             "f0.cpp:2: `using namespace std::chrono` at namespace scope reaches f1.cpp"),
            ("a using-directive inside an unnamed namespace",
             "namespace {\nusing namespace std::chrono_literals;\n}\n",
             "void h();\n",
             "`using namespace std::chrono_literals` at namespace scope reaches f1.cpp"),
            ("a macro used after its file",
             "#define WAIT_FOR(c) \\\n    do { } while (!(c))\n",
             "void t() { WAIT_FOR(true); }\n",
             "f0.cpp:1: macro `WAIT_FOR` reaches f1.cpp"),
            ("an inner type hides the outer one",
             "namespace Quenlark { namespace { struct Row { int a; }; } }\n",
             "namespace { struct Row { int b; }; }\nnamespace Quenlark { void f() { Row r; } }\n",
             "file-local type `Row` is also file-local in f1.cpp:1"),
        ]
        for name, first, second, expected in cases:
            with self.subTest(name):
                found = findings(first, second)
                self.assertTrue(any(expected in finding for finding in found), found)

    def test_test_files_are_held_to_the_same_rule(self):
        found = findings("using namespace qlt;\nTEST(A, B) {}\n", "TEST(C, D) {}\n", under="termlib/tests/core")
        self.assertTrue(any("f0.cpp:1: `using namespace qlt` at namespace scope reaches f1.cpp" in finding
                            for finding in found), found)
        # In a namespace of the file's own it reaches no other file.
        self.assertEqual(findings("namespace celltests {\nusing namespace qlt;\nTEST(A, B) {}\n}\n",
                                  "TEST(C, D) {}\n", under="termlib/tests/core"), [])

    def test_what_cannot_reach_is_not_reported(self):
        cases = [
            ("a later local of the name comes first",
             "namespace { int binding(int) { return 0; } }\n",
             "void t() { const auto binding = [](int) { return 1; }; binding(2); }\n"),
            ("member calls and declarations are not calls",
             "namespace { int text(const char *) { return 0; } int node(int) { return 0; } }\n",
             "struct S { int text() const; };\nvoid f(S s) { s.text(); const std::string_view text(\"a\", 1); "
             "Statement node(db, \"x\"); }\n"),
            ("a fixture member of the name",
             "namespace { int terminalLog(int) { return 0; } }\n",
             "struct T { int terminalLog(int n) { return n; } void run() { terminalLog(1); } };\n"),
            ("the same alias twice",
             "namespace { using Row = int; template <typename T> using Decoded = T; }\n",
             "namespace { using Row = int; template <typename T> using Decoded = T; }\n"),
            ("a using-directive in a namespace of the file's own",
             "namespace quenlark::core::testing_api {\nusing namespace quenlark::transport;\n}\n",
             "namespace quenlark::core { void f(); }\n"),
            ("the same directive in the later file",
             "using namespace Quenlark;\n",
             "using namespace Quenlark;\nvoid f();\n"),
            ("an undefined macro",
             "#define LOCAL_MACRO 1\nint x = LOCAL_MACRO;\n#undef LOCAL_MACRO\n",
             "int LOCAL_MACRO_free = 0;\nint y = LOCAL_MACRO;\n"),
            ("names in comments and strings",
             "namespace { int hidden(int) { return 0; } }\n",
             "// hidden(1) is mentioned\nconst char *s = \"hidden(2)\";\nconst char *r = R\"x(hidden(3))x\";\n"),
            ("the rest of a statement whose initializer has braces",
             "namespace { const std::string a = json{{\"k\", 1}}.dump(); }\n",
             "namespace { const std::string b = json{{\"k\", 2}}.dump(); }\n"),
            ("an earlier file cannot see a later one's",
             "void f() { later(1); }\n",
             "namespace { void later(int) {} }\n"),
        ]
        for name, first, second in cases:
            with self.subTest(name):
                self.assertEqual(findings(first, second), [])


if __name__ == "__main__":
    unittest.main()
