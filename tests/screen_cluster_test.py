#!/usr/bin/python3
"""scripts/screen-cluster.py: how it cuts lists into partitions, and that its
runs on a local Dask cluster give what one interact-screen run gives.

    screen_cluster_test.py --tool build-native/bin/interact-screen --database build/QuendraInteractCEDatabase.orv

The paths may also come from INTERACT_SCREEN and DEMO_DATABASE. Without them
only the partition tests run.
"""

import argparse
import contextlib
import csv
import io
import os
import random
import re
import runpy
import socket
import subprocess
import sys
import tempfile
import types
import unittest
import warnings

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts", "screen-cluster.py")
_paths = argparse.ArgumentParser(add_help=False)
_paths.add_argument("--tool", default=os.environ.get("INTERACT_SCREEN"))
_paths.add_argument("--database", default=os.environ.get("DEMO_DATABASE"))
_known, UNITTEST_ARGUMENTS = _paths.parse_known_args()
TOOL, DATABASE = _known.tool, _known.database
BOM = b"\xef\xbb\xbf"
PARTITION_START = re.compile(rb"^screen-cluster: partition \d+: from line (\d+) ")


def load_script():
    """The script's functions and classes, without running it."""
    return types.SimpleNamespace(**runpy.run_path(SCRIPT))


screen_cluster = load_script()


def split(data, target, chunk_size):
    """The partitions of data as (first_line, line, content)."""
    return split_with_header(data, target, chunk_size)[0]


def split_with_header(data, target, chunk_size):
    """The partitions of data as (first_line, line, content), and the header they repeat."""
    with tempfile.TemporaryDirectory() as directory:
        splitter = screen_cluster.Splitter(io.BytesIO(data), target, directory, chunk_size)
        result = []
        for partition in splitter.partitions():
            with open(partition.path, "rb") as file:
                result.append((partition.first_line, partition.line, file.read()))
            os.remove(partition.path)
        return result, splitter.header


# Chunk sizes small enough to put a chunk's end at every byte of the cases.
CHUNK_SIZES = (1, 2, 3, 5, 1 << 16)


class Partitions(unittest.TestCase):
    CASES = [
        # (what, input, target size, [(--first-line, line of its data, content)])
        ("every record its own partition: the CSV header repeated, lines of the whole input",
         b"id,drugs\n1,A;B\n2,C\n3,D\n", 1,
         [(1, 1, b"id,drugs\n1,A;B\n"), (2, 3, b"id,drugs\n2,C\n"), (3, 4, b"id,drugs\n3,D\n")]),
        ("a cut due inside a quoted line break waits for the record's end",
         b'id,drugs\n1,"A;\nB"\n2,C\n', 12,
         [(1, 1, b'id,drugs\n1,"A;\nB"\n'), (3, 4, b"id,drugs\n2,C\n")]),
        ("doubled quotes, commas and line breaks inside quotes are not record ends",
         b'id,drugs\n1,"A ""x"",\n""\nB"\n2,C\n3,"D\n"\n', 1,
         [(1, 1, b'id,drugs\n1,"A ""x"",\n""\nB"\n'), (4, 5, b"id,drugs\n2,C\n"),
          (5, 6, b'id,drugs\n3,"D\n"\n')]),
        ("a quoted field at a line's start opens quotes; a quoted header",
         b'"id","drugs"\n"1","A\nB"\n"2",C\n', 1,
         [(1, 1, b'"id","drugs"\n"1","A\nB"\n'), (3, 4, b'"id","drugs"\n"2",C\n')]),
        ("the byte-order mark is left out of every partition; CR LF line ends",
         BOM + b"id,drugs\r\n1,A\r\n2,B\r\n", 1,
         [(1, 1, b"id,drugs\r\n1,A\r\n"), (2, 3, b"id,drugs\r\n2,B\r\n")]),
        ("blank lines before the header are repeated with it and counted",
         b"\n \nid,drugs\n1,A\n2,B\n", 1,
         [(1, 1, b"\n \nid,drugs\n1,A\n"), (2, 5, b"\n \nid,drugs\n2,B\n")]),
        ("partitions hold at least the target size",
         b"id,drugs\n1,A\n2,B\n3,C\n4,D\n", 8,
         [(1, 1, b"id,drugs\n1,A\n"), (2, 3, b"id,drugs\n2,B\n3,C\n"), (4, 5, b"id,drugs\n4,D\n")]),
        ("a last record without a line end",
         b"id,drugs\n1,A\n2,B", 1,
         [(1, 1, b"id,drugs\n1,A\n"), (2, 3, b"id,drugs\n2,B")]),
        ("JSON lines are cut only before a line that starts with {",
         b'{"id":1}\n\n{"id":2}\n  {"id":3}\n{"id":4}\r\n{"id":5}', 1,
         [(1, 1, b'{"id":1}\n\n'), (3, 3, b'{"id":2}\n  {"id":3}\n'), (5, 5, b'{"id":4}\r\n'),
          (6, 6, b'{"id":5}')]),
        ("JSON lines after blank lines and a byte-order mark; quotes mean nothing there",
         BOM + b'\n\n{"id":"\\"1"}\n{"id":"2\\""}\n', 1,
         [(1, 1, b'\n\n{"id":"\\"1"}\n'), (4, 4, b'{"id":"2\\""}\n')]),
        ("a quote inside an unquoted field or after a closing quote opens nothing",
         b'id,drugs\n1,A\n2,B"x\n3,"C"x"\n4,D\n', 1,
         [(1, 1, b"id,drugs\n1,A\n"), (2, 3, b'id,drugs\n2,B"x\n'), (3, 4, b'id,drugs\n3,"C"x"\n'),
          (4, 5, b"id,drugs\n4,D\n")]),
        ("a carriage return without a line feed ends no line, and a quote after it opens nothing",
         b'id,drugs\n1,A\r"x\n2,B\r3,C\n4,D\n', 1,
         [(1, 1, b'id,drugs\n1,A\r"x\n'), (2, 3, b"id,drugs\n2,B\r3,C\n"), (3, 4, b"id,drugs\n4,D\n")]),
        ("the same in JSON lines",
         b'{"id":1}\n{"id":2}\r{"id":3}\n{"id":4}\n', 1,
         [(1, 1, b'{"id":1}\n'), (2, 2, b'{"id":2}\r{"id":3}\n'), (3, 3, b'{"id":4}\n')]),
        ("after a quote never closed, the rest stays in one partition",
         b'id,drugs\n1,A\n2,"B\n3,C\n4,D\n', 1,
         [(1, 1, b"id,drugs\n1,A\n"), (2, 3, b'id,drugs\n2,"B\n3,C\n4,D\n')]),
        ("a quoted header with a line break and blanks before it",
         b' \r\n"i\nd",drugs\n1,A\n2,B\n', 1,
         [(1, 1, b' \r\n"i\nd",drugs\n1,A\n'), (2, 5, b' \r\n"i\nd",drugs\n2,B\n')]),
        ("a header only", b"id,drugs\n", 1, [(1, 1, b"id,drugs\n")]),
        ("an empty input", b"", 1, [(1, 1, b"")]),
        ("a byte-order mark only", BOM, 1, [(1, 1, b"")]),
        ("blanks only", b" \n\n", 1, [(1, 1, b" \n\n")]),
    ]

    def test_a_header_longer_than_the_limit_leaves_one_partition(self):
        data = b"id,drugs,more\n1,A\n2,B\n"
        for header_limit, count in ((14, 2), (13, 1)):
            with self.subTest(header_limit=header_limit), tempfile.TemporaryDirectory() as directory:
                splitter = screen_cluster.Splitter(io.BytesIO(data), 1, directory, 4, header_limit)
                self.assertEqual(len(list(splitter.partitions())), count)

    def test_cases(self):
        for what, data, target, expected in self.CASES:
            for chunk_size in CHUNK_SIZES:
                with self.subTest(what, chunk_size=chunk_size):
                    self.assertEqual(split(data, target, chunk_size), expected)

    def test_random_tables_read_alike_whole_and_in_partitions(self):
        """Random CSV tables with quoted commas, quotes and line breaks (LF and
        CR LF), read by Python's own CSV reader: each partition gives the
        header and its records at the lines they have in the whole table."""
        generator = random.Random(20240611)
        for round_ in range(150):
            data = random_table(generator)
            whole = records_with_lines(data, 1)
            target = generator.randint(1, max(1, len(data) // 3))
            chunk_size = generator.choice((1, 2, 7, 64, 4096))
            with self.subTest(round=round_, target=target, chunk_size=chunk_size):
                partitions, header = split_with_header(data, target, chunk_size)
                joined = []
                joined_bytes = partitions[0][2]
                for first_line, _, content in partitions:
                    records = records_with_lines(content, first_line)
                    self.assertEqual(records[0][1], whole[0][1], "the header")
                    joined += records[1:]
                for _, _, content in partitions[1:]:
                    self.assertTrue(content.startswith(header))
                    joined_bytes += content[len(header):]
                self.assertEqual(joined, whole[1:])
                self.assertEqual(joined_bytes, data.removeprefix(BOM))
                if len(data) > 3 * target and len(whole) > 8:
                    self.assertGreater(len(partitions), 1)


def random_table(generator):
    line_end = generator.choice(("\n", "\r\n"))
    names = ["Warfarin", "Aspirin", "Am, lo", 'say "x"', "two\nlines", "cr\r\nlf", ""]

    def field(text):
        if any(c in text for c in ',"\r\n') or generator.random() < 0.2:
            return '"' + text.replace('"', '""') + '"'
        return text

    lines = ["\ufeff" if generator.random() < 0.3 else "", "id,drugs", line_end]
    for number in range(generator.randint(0, 30)):
        if generator.random() < 0.1:
            lines.append(line_end)
            continue
        drugs = ";".join(generator.choice(names) for _ in range(generator.randint(1, 3)))
        lines += [field(str(number)), ",", field(drugs), line_end]
    return "".join(lines).encode()


def records_with_lines(data, first_line):
    """(line, fields) of each record, as Python's CSV reader reads them."""
    text = data.decode("utf-8-sig")
    reader = csv.reader(io.StringIO(text, newline=""))
    records = []
    line = 0
    for fields in reader:
        if fields:
            records.append((first_line + line, fields))
        line = reader.line_num
    return records


def words(n):
    return ["Warfarin", "Ibuprofen", "Fluconazole", "Aspirin", "Amiodarone", "Clarithromycin", "Simvastatin",
            "Nothing such", "Citalopram"][n % 9]


@unittest.skipUnless(TOOL and DATABASE, "needs --tool and --database (or INTERACT_SCREEN and DEMO_DATABASE)")
class OnALocalCluster(unittest.TestCase):
    """The script against one interact-screen run over the same input."""

    @classmethod
    def setUpClass(cls):
        for what, path in (("interact-screen", TOOL), ("demonstration database", DATABASE)):
            if not os.path.isfile(path):
                raise AssertionError(f"no {what} at {path}")

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.work = os.path.join(self.directory.name, "work")
        os.mkdir(self.work)

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def single(self, lists, out, *options):
        return subprocess.run([TOOL, DATABASE, lists, "-o", self.path(out), *options],
                              capture_output=True, timeout=120)

    def cluster(self, lists, out, *options, database=DATABASE):
        run = subprocess.run([SCRIPT, database, lists, "-o", self.path(out), "--tool", TOOL, "--workers", "2",
                              "--work-dir", self.work, "--verbose", *options],
                             capture_output=True, timeout=240)
        lines = run.stderr.splitlines(keepends=True)
        # --verbose: "screen-cluster: partition 2: from line 19 (byte 539), 265 bytes"
        starts = [int(found.group(1)) for found in map(PARTITION_START.match, lines) if found]
        messages = b"".join(line for line in lines if not PARTITION_START.match(line)
                            and b"partitions screened on" not in line)
        self.assertEqual(os.listdir(self.work), [], "the partitions' files are removed")
        return run, starts, messages

    def assertSameAsOneRun(self, lists, name, partition_size, *options, outputs=("",), cluster_only=0):
        """Runs interact-screen with the options (less the first cluster_only
        ones), and the script with them and the partition size; gives the
        single run and the lines at which the partitions start."""
        single = self.single(lists, "single." + name, *options[cluster_only:])
        run, starts, messages = self.cluster(lists, "cluster." + name, "--partition-size", str(partition_size),
                                             *options)
        self.assertEqual(run.returncode, single.returncode, run.stderr.decode(errors="replace"))
        self.assertGreater(len(starts), 2, "the lists were cut into several partitions")
        self.assertEqual(messages, single.stderr)
        for suffix in outputs:
            self.assertEqual(self.read("cluster." + name + suffix), self.read("single." + name + suffix), suffix)
        return single, starts

    def json_lists(self, malformed_at):
        lines = []
        for n in range(40):
            if n == malformed_at:
                lines.append(b'{"id": "broken", "drugs": ["Aspirin"')
            else:
                drugs = ", ".join(f'"{words(n + k)}"' for k in range(n % 4 + 1))
                lines.append(f'{{"id": "L{n}", "drugs": [{drugs}]}}'.encode())
        return b"\n".join(lines) + b"\n"

    def csv_lists(self, malformed_at, quoted_at):
        """A header, then 40 lists: one with a line break inside quotes, one
        malformed by a quote inside an unquoted field, one with a carriage
        return alone inside a field (which ends no line)."""
        rows = [BOM + b"id,drugs"]
        for n in range(40):
            if n == malformed_at:
                rows.append(f'C{n},Warfarin"x'.encode())
            elif n == malformed_at - 3:
                rows.append(f"C{n},Aspirin\rIbuprofen".encode())
            elif n == quoted_at:
                rows.append(f'"Q{n}","{words(n)};\r\n{words(n + 1)}"'.encode())
            else:
                rows.append(f"C{n},{';'.join(words(n + k) for k in range(n % 4 + 1))}".encode())
        return b"\r\n".join(rows) + b"\r\n"

    def test_json_lines_with_a_malformed_line_first_in_a_partition(self):
        data = self.json_lists(malformed_at=8)
        lists = self.write("lists.jsonl", data)
        # The first cut falls just before the malformed line (line 9).
        size = data.index(b'{"id": "broken"')
        single, starts = self.assertSameAsOneRun(lists, "jsonl", size)
        self.assertIn(b"interact-screen: line 9:", single.stderr)
        self.assertEqual(starts[:2], [1, 9])

    def test_csv_with_a_cut_due_inside_a_quoted_line_break(self):
        data = self.csv_lists(malformed_at=35, quoted_at=9)
        lists = self.write("lists.csv", data)
        # The first cut is due at the line feed inside the quotes of the list
        # on lines 11 and 12 (partition sizes leave out the byte-order mark).
        size = data.index(b";\r\n", data.index(b'"Q9"')) + 2 - len(BOM) + 1
        single, starts = self.assertSameAsOneRun(lists, "csv", size, "--format", "csv", "--minimum-rating", "C",
                                                 outputs=("", ".not-found.csv"))
        self.assertIn(b"interact-screen: line 38:", single.stderr)
        self.assertEqual(starts[:2], [1, 13])

    def test_strict_stops_at_the_first_malformed_line_and_writes_nothing(self):
        lists = self.write("lists.jsonl", self.json_lists(malformed_at=30))
        single, _ = self.assertSameAsOneRun(lists, "jsonl", 300, "--strict", outputs=())
        self.assertEqual(single.returncode, 1)
        self.assertFalse(os.path.exists(self.path("cluster.jsonl")))
        self.assertEqual(sorted(os.listdir(self.directory.name)), ["lists.jsonl", "work"])

    def test_a_running_scheduler(self):
        lists = self.write("lists.jsonl", self.json_lists(malformed_at=5))
        with scheduler(workers=2) as address:
            single, _ = self.assertSameAsOneRun(lists, "jsonl", 300, "--scheduler", address, cluster_only=2)
        self.assertIn(b"line 6:", single.stderr)

    def test_an_error_of_the_tool_is_its_message_and_exit_code_2(self):
        good = self.csv_lists(malformed_at=-10, quoted_at=-1)
        lists = self.path("lists.csv")
        missing = self.path("no-such.orv")
        cases = [
            # (what, database, lists, what the message names)
            ("a database that does not exist", missing, good, missing.encode()),
            ("a header without the column drugs, named with the lists' file", DATABASE,
             good.replace(b"id,drugs", b"id,names", 1), lists.encode() + b": line 1: "),
        ]
        for what, database, data, named in cases:
            with self.subTest(what):
                lists = self.write("lists.csv", data)
                single = subprocess.run([TOOL, database, lists, "-o", self.path("single.jsonl")],
                                        capture_output=True, timeout=120)
                run, starts, messages = self.cluster(lists, "out.jsonl", "--partition-size", "300",
                                                     database=database)
                self.assertGreater(len(starts), 2)
                self.assertEqual((run.returncode, single.returncode), (2, 2))
                self.assertEqual(messages, single.stderr)
                self.assertIn(named, messages)
                self.assertEqual(sorted(os.listdir(self.directory.name)), ["lists.csv", "work"])


@contextlib.contextmanager
def scheduler(workers):
    """The address of a running scheduler with that many workers (threads of this process)."""
    import logging
    import distributed
    with tempfile.TemporaryDirectory() as scratch:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=False,
                                               protocol="tcp://", host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                               local_directory=scratch, silence_logs=logging.ERROR)
        with cluster:
            yield cluster.scheduler_address


class RunsThatCannotFinish(unittest.TestCase):
    """Tools that never start or never end, schedulers without workers."""

    def test_a_scheduler_that_does_not_answer_or_has_no_worker(self):
        with tempfile.TemporaryDirectory() as directory, scheduler(workers=0) as address:
            lists = os.path.join(directory, "lists.csv")
            with open(lists, "wb") as file:
                file.write(b"id,drugs\n1,Aspirin\n")
            with socket.socket() as closed:
                closed.bind(("127.0.0.1", 0))
                unused = "tcp://127.0.0.1:%d" % closed.getsockname()[1]
            for address, expected in ((unused, b"cannot reach the scheduler"), (address, b"has had no worker")):
                with self.subTest(expected):
                    run = subprocess.run([SCRIPT, "db.orv", lists, "-o", os.path.join(directory, "out.jsonl"),
                                          "--scheduler", address, "--connect-timeout", "2"],
                                         capture_output=True, timeout=60)
                    self.assertEqual(run.returncode, 2)
                    self.assertIn(expected, run.stderr)
                    self.assertEqual(os.listdir(directory), ["lists.csv"])

    def test_runs_end_with_exit_code_2_and_leave_nothing(self):
        with tempfile.TemporaryDirectory() as directory:
            lists = os.path.join(directory, "lists.csv")
            with open(lists, "wb") as file:
                file.write(b"id,drugs\n" + b"".join(b"%d,Aspirin\n" % n for n in range(20)))
            work = os.path.join(directory, "work")
            os.mkdir(work)
            pids = os.path.join(directory, "pids")
            os.mkdir(pids)
            # Stands in for interact-screen and never ends by itself.
            endless = os.path.join(directory, "endless")
            with open(endless, "w") as file:
                file.write(f'#!/bin/sh\necho $$ > "{pids}/$$"\nexec sleep 120\n')
            os.chmod(endless, 0o755)
            cases = [
                ("a tool that is not there", os.path.join(directory, "no-such-tool"), "10", b"cannot run"),
                ("a tool that does not end", endless, "4", b"did not finish within 4 seconds"),
            ]
            for what, tool, timeout, expected in cases:
                with self.subTest(what):
                    out = os.path.join(directory, "out.jsonl")
                    run = subprocess.run([SCRIPT, "db.orv", lists, "-o", out, "--tool", tool, "--timeout", timeout,
                                          "--work-dir", work, "--partition-size", "40"],
                                         capture_output=True, timeout=120)
                    self.assertEqual(run.returncode, 2)
                    self.assertIn(expected, run.stderr)
                    self.assertEqual(sorted(os.listdir(directory)), ["endless", "lists.csv", "pids", "work"])
                    self.assertEqual(os.listdir(work), [])
            started = os.listdir(pids)
            self.assertTrue(started)
            for pid in started:
                with self.subTest(pid=pid):
                    with self.assertRaises(ProcessLookupError, msg="the endless run was stopped"):
                        os.kill(int(pid), 0)


class CommandLine(unittest.TestCase):
    def run_script(self, *arguments):
        return subprocess.run([SCRIPT, *arguments], capture_output=True, timeout=60)

    def test_bad_arguments_and_lists_are_refused_with_a_message(self):
        with tempfile.TemporaryDirectory() as directory:
            out = os.path.join(directory, "out.jsonl")
            cases = [
                (("db.orv", "lists.csv"), b"-o"),
                (("db.orv", "lists.csv", "-o", out, "--partition-size", "0"), b"at least 1 byte"),
                (("db.orv", "lists.csv", "-o", out, "--partition-size", "12X"), b"not a size"),
                (("db.orv", "lists.csv", "-o", out, "--partitions", "2", "--partition-size", "1M"), b"not allowed"),
                (("db.orv", "lists.csv", "-o", out, "--minimum-rating", "Q"), b"invalid choice"),
                (("db.orv", os.path.join(directory, "none.csv"), "-o", out), b"cannot read"),
                (("db.orv", directory, "-o", out), b"cannot read"),
                (("db.orv", "-", "-o", out), b"must be a file"),
                (("db.orv", "/dev/null", "-o", out), b"not a regular file"),
                (("db.orv", SCRIPT, "-o", os.path.join(directory, "none", "out.jsonl")), b"cannot write"),
            ]
            for arguments, expected in cases:
                with self.subTest(arguments=arguments):
                    run = self.run_script(*arguments)
                    self.assertEqual(run.returncode, 2)
                    self.assertIn(expected, run.stderr)
                    self.assertEqual(os.listdir(directory), [])

    def test_sizes(self):
        for text, expected in (("1", 1), ("300", 300), ("4k", 4096), ("2M", 2 << 20), ("1GiB", 1 << 30)):
            with self.subTest(text):
                self.assertEqual(screen_cluster.parse_size(text), expected)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *UNITTEST_ARGUMENTS])
