#!/usr/bin/python3
"""interact-screen from outside: its files, its threads and its exit codes.

Usage: screen_tool_test.py INTERACT_SCREEN DATABASE
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

TOOL = None
DATABASE = None
NAMES = ["Warfarin", "ibuprofen", "FLUCONAZOLE", "Aspirin", "Simvastatin", "Clarithromycin",
         "Digoxin", "Amiodarone", "Nothing known", "S\u00e9rapine\u2603"]


def run(*arguments, stdin=None):
    return subprocess.run([TOOL, *arguments], input=stdin, capture_output=True, timeout=120)


def database_bytes():
    with open(DATABASE, "rb") as file:
        return file.read()


def lists_csv(count, seed=7):
    generator = random.Random(seed)
    lines = ["id,drugs"]
    for number in range(count):
        names = generator.sample(NAMES, generator.randint(0, 5))
        drugs = ";".join(names)
        if number % 97 == 0:
            drugs = '"' + drugs.replace(";", ";\n", 1) + '"'  # a line break inside quotes
        lines.append(f"p{number},{drugs}")
    return ("\r\n".join(lines) + "\r\n").encode()


class ScreenTool(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.folder = self.directory.name

    def tearDown(self):
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def test_output_is_in_input_order_whatever_the_threads(self):
        lists = self.write("lists.csv", lists_csv(5000))
        outputs = {}
        for threads in ("1", "2", "5"):
            for form in ("jsonl", "csv"):
                out = self.path(f"out-{threads}.{form}")
                result = run(DATABASE, lists, "-o", out, "--format", form, "--threads", threads, "--quiet")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                outputs.setdefault(form, []).append(self.read(os.path.basename(out)))
                if form == "csv":
                    outputs.setdefault("not-found", []).append(self.read(os.path.basename(out) + ".not-found.csv"))
        for form, texts in outputs.items():
            self.assertTrue(all(text == texts[0] for text in texts), form)

        lines = [json.loads(line) for line in outputs["jsonl"][0].decode().splitlines()]
        self.assertEqual([entry["id"] for entry in lines], [f"p{n}" for n in range(5000)])
        # The CSV rows are the JSON lines' pairs, and the names not found theirs.
        rows = outputs["csv"][0].decode().split("\r\n")
        self.assertEqual(rows[0], "id,drug_a,drug_b,risk,letter,monograph,title")
        from_json = [f'{entry["id"]},{p["items"][0]},{p["items"][1]},{p["risk"]},{p["letter"] or ""},'
                     f'{p["monograph"]},{p["title"]}' for entry in lines for p in entry["pairs"]]
        self.assertGreater(len(from_json), 1000)
        self.assertEqual([row for row in rows[1:] if row], from_json)
        not_found = [f'{entry["id"]},{name}' for entry in lines for name in entry["not_found"]]
        self.assertEqual(outputs["not-found"][0].decode().split("\r\n")[1:-1], not_found)
        severity = [[p["risk"] for p in entry["pairs"]] for entry in lines]
        self.assertTrue(all(risks == sorted(risks) for risks in severity))

    def test_standard_input_and_output_and_the_summary(self):
        data = (b'{"id": 1, "drugs": ["Warfarin", "Ibuprofen"]}\n'
                b'not json\n'
                b'{"id": [2], "drugs": ["Nothing", "Warfarin", "warfarin"]}\n')
        result = run(DATABASE, "-", stdin=data)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual([entry["id"] for entry in lines], [1, [2]])
        self.assertEqual(lines[0]["pairs"][0]["items"], ["Ibuprofen", "Warfarin"])
        self.assertEqual(lines[1]["duplicates"], [{"names": ["Warfarin", "warfarin"], "item": "Warfarin"}])
        self.assertEqual(result.stderr.decode().splitlines(), [
            "interact-screen: line 2: not a JSON object",
            "interact-screen: 2 lists, 1 pairs, 1 names not found, 1 malformed lines"])

    def test_a_failed_run_leaves_the_old_output_as_it_was(self):
        good = lists_csv(20000)
        lists = self.write("lists.csv", good + b"bad,\"line\n")
        old = self.write("out.jsonl", b"the last run's output\n")
        for arguments in ([DATABASE, lists, "-o", old, "--strict"],
                          [self.write("cut.orv", database_bytes()[:5000]), lists, "-o", old]):
            result = run(*arguments)
            self.assertIn(result.returncode, (1, 2), result.stderr)
            self.assertEqual(self.read("out.jsonl"), b"the last run's output\n")
        result = run(DATABASE, lists, "-o", old, "--strict")
        self.assertEqual(result.returncode, 1)
        bad_line = good.count(b"\n") + 1
        self.assertEqual(result.stderr.decode(),
                         f"interact-screen: line {bad_line}: a quoted field is never closed\n")
        self.assertEqual(sorted(os.listdir(self.folder)), ["cut.orv", "lists.csv", "out.jsonl"])

    def test_errors_end_with_exit_2_and_say_why(self):
        lists = self.write("lists.csv", b"id,drugs\n1,Warfarin\n")
        damaged = bytearray(database_bytes())
        damaged[8:12] = b"\xff\xff\xff\x7f"
        cases = [
            ([DATABASE, lists, "--format", "csv"], "--format csv needs -o OUT"),
            ([DATABASE, lists, "--threads", "0"], "--threads needs a number from 1 to 256, not 0"),
            ([DATABASE, lists, "--minimum-rating", "E"], "--minimum-rating is one of X, D, C, B, A, not E"),
            ([DATABASE, lists, "--bogus"], "unknown option --bogus"),
            ([DATABASE], "DATABASE and LISTS are needed"),
            ([self.path("absent.orv"), lists], "cannot open the database"),
            ([self.write("damaged.orv", bytes(damaged)), lists], "is damaged"),
            ([self.write("empty.orv", b""), lists], "is damaged"),
            ([DATABASE, self.path("absent.csv")], "cannot open"),
            ([DATABASE, self.write("nodrugs.csv", b"id,names\n1,x\n")], 'has no column "drugs"'),
            ([DATABASE, lists, "-o", self.path("no/such/folder/out")], "cannot write"),
        ]
        for arguments, message in cases:
            result = run(*arguments)
            self.assertEqual(result.returncode, 2, arguments)
            self.assertIn(message, result.stderr.decode(), arguments)
            self.assertEqual(result.stdout, b"", arguments)

    def test_a_minimum_rating_drops_the_lower_ratings(self):
        lists = self.write("lists.csv", lists_csv(2000))
        every = run(DATABASE, lists, "--quiet").stdout.decode().splitlines()
        severe = run(DATABASE, lists, "--quiet", "--minimum-rating", "x").stdout.decode().splitlines()
        for whole, kept in zip(every, severe):
            whole, kept = json.loads(whole), json.loads(kept)
            self.assertEqual(kept["pairs"], [p for p in whole["pairs"] if p["risk"] <= 1])


if __name__ == "__main__":
    TOOL, DATABASE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
