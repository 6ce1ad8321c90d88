#!/usr/bin/python3
"""Screens a large file of medication lists with interact-screen on a Dask cluster.

The lists are cut into partitions on record boundaries, each partition is
screened by its own interact-screen run on a worker of the cluster, and the
outputs are joined in input order: the result is the same, byte for byte, as
one interact-screen run over the whole file with the same options.
"""

import argparse
import collections
import os
import re
import shutil
import stat
import sys
import tempfile
import time

PROGRAM = "screen-cluster"

BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# The first byte that interact-screen does not skip as blank tells the format.
NOT_BLANK = re.compile(rb"[^ \t\r\n]")
QUOTE = 0x22
COMMA = 0x2C
LINE_FEED = 0x0A
OPEN_BRACE = 0x7B

DEFAULT_CHUNK_SIZE = 1 << 20
# The CSV header (with the blank lines before it) is repeated at the top of
# every partition: one longer than this leaves the file in one partition.
HEADER_LIMIT = 1 << 20
# By default partitions are no larger than this, and there are at least as
# many as the cluster has worker threads.
DEFAULT_MAXIMUM_PARTITION_SIZE = 256 << 20
DEFAULT_TIMEOUT = 24 * 3600
DEFAULT_CONNECT_TIMEOUT = 60
# How long the runs still going at the end are given to stop.
STOP_WAIT_SECONDS = 30

SUMMARY = re.compile(
    rb"^interact-screen: (\d+) lists?, (\d+) pairs?, (\d+) names? not found, (\d+) malformed lines?\r?\n?$")

Partition = collections.namedtuple("Partition", "index path first_line line offset size")
Partition.__doc__ = """One partition file of the lists.

index: its place in the input, from 0. path: the file. first_line: what
interact-screen is given as --first-line (the file's first line is that line
of the whole input; for CSV the repeated header comes first). line: the line
of the whole input at which its own data starts. offset: the byte of the whole
input at which its data starts. size: how many bytes of the input it holds.
"""


class Splitter:
    """Cuts lists, read from a binary stream, into partition files.

    Records end where interact-screen ends them: at a line feed, in CSV one
    outside quotes, where a quote opens a quoted field only at the field's
    start (the input's or a line's first byte, or after a comma) and inside
    one two quotes stand for one. Lines are counted by their line feeds. A cut
    is placed only at a record's end, in JSON lines only before a line that
    starts with "{" (so that every partition is read as JSON lines). Each
    partition but the last holds at least target_size bytes of the input. A
    leading byte-order mark is left out of every partition; every partition
    after the first starts with the CSV header, and the blank lines before it.
    A header longer than header_limit bytes leaves the input in one partition.
    """

    def __init__(self, source, target_size, directory, chunk_size=DEFAULT_CHUNK_SIZE,
                 header_limit=HEADER_LIMIT):
        self.source = source
        self.target_size = max(1, target_size)
        self.directory = directory
        self.chunk_size = max(1, chunk_size)
        self.header_limit = header_limit
        # Offsets count bytes of the input after the byte-order mark, if any.
        self.bom_size = 0
        self.kind = None            # "csv" or "jsonl", once the first byte that is not blank is read
        self.content_at = None      # where that byte is
        self.header_end = None      # CSV: where the header record ends (after its line feed)
        self.header = b""           # CSV: the input up to header_end, repeated in every partition
        self.header_lines = 0
        self.capture = bytearray()  # the input's start, until the header is known
        self.in_quotes = False
        self.cutting = True         # False once no cut can be placed any more
        self.scanned = 0            # offsets below this are examined
        self.written = 0            # offsets below this are written to a partition
        self.lines = 0              # line feeds written so far
        self.file = None
        self.current = None         # [index, path, first_line, line, offset in the file, offset]
        self.finished = []

    def partitions(self):
        """Writes the partition files; yields each Partition once its file is complete."""
        start = self._read_at_least(len(BYTE_ORDER_MARK))
        if start.startswith(BYTE_ORDER_MARK):
            self.bom_size = len(BYTE_ORDER_MARK)
            start = start[len(BYTE_ORDER_MARK):]
        self._open(0, 0)
        try:
            yield from self._split(start)
        finally:
            if self.file:
                self.file.close()

    def _split(self, start):
        buffer, base = b"", 0
        pending = start
        while True:
            chunk = pending if pending else self.source.read(self.chunk_size)
            pending = None
            at_end = not chunk
            if not at_end:
                # Two bytes of the previous buffer come along: every byte
                # examined has the one before it and the one after it at hand.
                keep = buffer[-2:]
                base += len(buffer) - len(keep)
                buffer = keep + chunk
            limit = len(buffer) if at_end else len(buffer) - 1
            if self.cutting and self.scanned < base + limit:
                self._scan(buffer, base, limit, at_end)
            self._write_to(buffer, base, base + len(buffer))
            if at_end:
                break
            yield from self._take_finished()
        self._close()
        yield from self._take_finished()

    # Reading and writing.

    def _read_at_least(self, count):
        data = b""
        while len(data) < count:
            chunk = self.source.read(max(count - len(data), self.chunk_size))
            if not chunk:
                break
            data += chunk
        return data

    def _open(self, index, offset):
        if index == 0:
            first_line = line = 1
        else:
            line = 1 + self.lines
            first_line = line - self.header_lines
        path = os.path.join(self.directory, "partition-%06d.lists" % index)
        self.file = open(path, "wb", buffering=1 << 20)
        self.current = [index, path, first_line, line, offset + self.bom_size, offset]
        if index:
            self.file.write(self.header)

    def _close(self):
        self.file.close()
        index, path, first_line, line, offset, start = self.current
        self.finished.append(Partition(index, path, first_line, line, offset, self.written - start))
        self.file = None

    def _take_finished(self):
        finished, self.finished = self.finished, []
        return iter(finished)

    def _write_to(self, buffer, base, end):
        """Writes the input up to offset end into the current partition."""
        if end <= self.written:
            return
        begin = self.written - base
        stop = end - base
        self.file.write(memoryview(buffer)[begin:stop])
        self.lines += buffer.count(b"\n", begin, stop)
        if self.header_end is None and self.cutting and len(self.capture) <= self.header_limit:
            self.capture += buffer[begin:stop]
        self.written = end

    def _cut(self, buffer, base, at):
        self._write_to(buffer, base, at)
        index = self.current[0]
        self._close()
        self._open(index + 1, at)

    # Examining the input.

    def _scan(self, buffer, base, limit, at_end):
        """Examines the input from self.scanned up to base + limit, placing the cuts due."""
        end = base + limit
        at = max(self.scanned, base)
        if self.kind is None:
            found = NOT_BLANK.search(buffer, at - base, limit)
            if not found:
                self.scanned = end
                return
            at = self.content_at = base + found.start()
            self.kind = "jsonl" if buffer[found.start()] == OPEN_BRACE else "csv"
        if self.kind == "jsonl":
            self._record_ends(buffer, base, at, end, at_end)
            at = end
        while self.cutting and at < end:
            quote = buffer.find(b'"', at - base, end - base)
            if self.in_quotes:
                if quote < 0:
                    at = end
                    break
                if quote + 1 < len(buffer) and buffer[quote + 1] == QUOTE:
                    at = base + quote + 2  # one of two quotes that stand for one
                    continue
                self.in_quotes = False
                at = base + quote + 1
            else:
                stop = base + quote if quote >= 0 else end
                self._record_ends(buffer, base, at, stop, at_end)
                at = stop
                if quote >= 0:
                    if base + quote == 0 or buffer[quote - 1] in (COMMA, LINE_FEED):
                        self.in_quotes = True
                    at += 1
        self.scanned = at

    def _record_ends(self, buffer, base, begin, stop, at_end):
        """Places the cuts due among the record ends after line feeds in [begin, stop)."""
        if self.kind == "csv" and self.header_end is None:
            found = buffer.find(b"\n", max(begin, self.content_at) - base, stop - base)
            if found < 0:
                return
            header_end = base + found + 1
            self._write_to(buffer, base, header_end)
            self.header_end = header_end
            if header_end > self.header_limit:
                self.cutting = False
                return
            self.header = bytes(self.capture[:header_end])
            self.header_lines = self.header.count(b"\n")
            self.capture = bytearray()
            begin = header_end
        first_allowed = self.header_end if self.kind == "csv" else self.content_at
        while True:
            earliest = max(self.current[5] + self.target_size, first_allowed + 1)
            search_from = max(begin, earliest - 1)
            if search_from >= stop:
                return
            found = buffer.find(b"\n", search_from - base, stop - base)
            if found < 0:
                return
            at = base + found + 1
            if at_end and found + 1 == len(buffer):
                return  # nothing after it
            begin = at
            if self.kind == "jsonl" and buffer[found + 1] != OPEN_BRACE:
                continue
            self._cut(buffer, base, at)


def split_lists(source, target_size, directory, chunk_size=DEFAULT_CHUNK_SIZE):
    """Cuts the lists read from the binary stream source into partition files
    in directory, each (but the last) holding about target_size bytes of the
    input; yields each Partition once its file is complete."""
    return Splitter(source, target_size, directory, chunk_size).partitions()


def parse_size(text):
    """A size in bytes: a number, optionally followed by K, M or G (powers of 1024)."""
    found = re.fullmatch(r"\s*(\d+)\s*([kmg]?)(i?b)?\s*", text, re.IGNORECASE)
    if not found:
        raise argparse.ArgumentTypeError(f"not a size: {text!r} (a number of bytes, or with K, M or G)")
    value = int(found.group(1)) << {"": 0, "k": 10, "m": 20, "g": 30}[found.group(2).lower()]
    if value < 1:
        raise argparse.ArgumentTypeError("the partition size must be at least 1 byte")
    return value


def positive_int(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be at least 1: {text}")
    return value


def default_tool():
    built = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                         "build-native", "bin", "interact-screen")
    return built if os.path.isfile(built) else "interact-screen"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="screen-cluster.py",
        description="Screens many medication lists with interact-screen on a Dask cluster: the lists are cut "
                    "into partitions on record boundaries, each partition is screened on a worker, and the "
                    "outputs are joined in input order into OUT, the same bytes as one interact-screen run "
                    "over the whole file.",
        epilog="The database, the work directory and the tool must be at the same paths on every worker, and "
               "the workers must be able to write in the work directory; the lists are read only here. "
               "Exit codes: 0 done; 1 a malformed line with --strict (OUT is not written); 2 an error "
               "(usage, a lists file that cannot be read, an error of interact-screen, a cluster that cannot "
               "be reached or a run that took too long), with a message.")
    parser.add_argument("database", metavar="DATABASE", help="the interaction database (.orv)")
    parser.add_argument("lists", metavar="LISTS", help="the lists: CSV with columns id and drugs, or JSON lines")
    parser.add_argument("-o", "--output", metavar="OUT", required=True,
                        help="the output file; with --format csv also OUT.not-found.csv")
    cluster = parser.add_argument_group("cluster")
    cluster.add_argument("--scheduler", metavar="ADDRESS",
                         help="the address of a running Dask scheduler (tcp://host:8786); without it a local "
                              "cluster is started on this machine and closed at the end")
    cluster.add_argument("--workers", metavar="N", type=positive_int, default=2,
                         help="worker processes of the local cluster, one thread each (default 2)")
    size = cluster.add_mutually_exclusive_group()
    size.add_argument("--partitions", metavar="N", type=positive_int,
                      help="cut the lists into about N partitions of equal size")
    size.add_argument("--partition-size", metavar="SIZE", type=parse_size,
                      help="cut the lists into partitions of about SIZE bytes (K, M, G: powers of 1024). "
                           "Default: one partition per worker thread, none larger than 256M")
    cluster.add_argument("--tool", metavar="PATH", default=None,
                         help="interact-screen on the workers (default build-native/bin/interact-screen of "
                              "this checkout if built, else interact-screen on the workers' PATH)")
    cluster.add_argument("--work-dir", metavar="DIR", default=None,
                         help="where the partitions and their outputs are kept while the run lasts, in a "
                              "directory of their own that is removed at the end (default: OUT's directory)")
    cluster.add_argument("--connect-timeout", metavar="SECONDS", type=positive_int, default=DEFAULT_CONNECT_TIMEOUT,
                         help="how long to wait for the scheduler to answer and to have a worker "
                              f"(default {DEFAULT_CONNECT_TIMEOUT})")
    cluster.add_argument("--timeout", metavar="SECONDS", type=positive_int, default=DEFAULT_TIMEOUT,
                         help=f"the longest the whole run may take (default {DEFAULT_TIMEOUT}, a day)")
    cluster.add_argument("-v", "--verbose", action="store_true",
                         help="say on standard error how the lists were cut")
    tool = parser.add_argument_group("passed to interact-screen")
    tool.add_argument("--format", choices=("jsonl", "csv"), default="jsonl", help="the output format (default jsonl)")
    tool.add_argument("--threads", metavar="N", type=positive_int, help="threads of each interact-screen run")
    tool.add_argument("--minimum-rating", metavar="R", choices=("X", "D", "C", "B", "A"),
                      help="the lowest rating reported: X, D, C, B or A")
    tool.add_argument("--strict", action="store_true",
                      help="stop at the first malformed line, exit 1, write no output")
    tool.add_argument("--quiet", action="store_true", help="no summary at the end")
    return parser.parse_args(argv)


def screen_partition(command, stderr_path, timeout, stop_path):
    """Runs on a worker: one interact-screen run, its messages into
    stderr_path. The run is stopped after timeout seconds, or within a second
    once the file stop_path exists. Gives (exit code, None), or (None, why it
    could not be run or was stopped)."""
    import subprocess
    deadline = time.monotonic() + timeout
    try:
        with open(stderr_path, "wb") as messages:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=messages)
    except OSError as error:
        return None, f"cannot run {command[0]}: {error.strerror or error}"
    with process:
        while True:
            try:
                return process.wait(timeout=max(0.01, min(1.0, deadline - time.monotonic()))), None
            except subprocess.TimeoutExpired:
                pass
            if os.path.exists(stop_path):
                why = "stopped, as the run ends"
            elif time.monotonic() >= deadline:
                why = f"took longer than {timeout} seconds and was stopped"
            else:
                continue
            process.kill()
            process.wait()
            return None, why


def outcome(future):
    """What a finished task gives: (exit code, None) or (None, why it failed)."""
    try:
        if future.status == "finished":
            return future.result()
        return None, f"its worker failed: {future.exception()!r}"
    except Exception as error:  # a cancelled task, a lost connection
        return None, f"its worker failed: {error!r}"


def message(text):
    sys.stderr.write(f"{PROGRAM}: {text}\n")
    sys.stderr.flush()


class Failure(Exception):
    """Ends the run with a message and an exit code."""

    def __init__(self, text, code=2):
        super().__init__(text)
        self.code = code


class Output:
    """A file written beside its final place and renamed there at the end."""

    def __init__(self, path, mode):
        directory = os.path.dirname(os.path.abspath(path))
        try:
            handle, self.temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp",
                                                      dir=directory)
        except OSError as error:
            raise Failure(f"cannot write {path}: {error.strerror or error}") from None
        os.fchmod(handle, mode)
        self.file = os.fdopen(handle, "wb")
        self.path = path
        self.header = None

    def append(self, path, csv):
        """Appends a partition's output; for CSV its header line only once."""
        with open(path, "rb") as written:
            if csv:
                first = written.readline(1 << 16)
                if self.header is None:
                    if first:
                        self.header = first
                        self.file.write(first)
                elif first and first != self.header:
                    raise Failure(f"{path} does not start with the header {self.header!r}")
            shutil.copyfileobj(written, self.file, 1 << 20)

    def commit(self):
        self.file.close()
        os.replace(self.temporary, self.path)
        self.temporary = None

    def discard(self):
        if self.file:
            self.file.close()
        if self.temporary:
            try:
                os.remove(self.temporary)
            except OSError:
                pass


class Summary:
    """The partitions' summaries added up."""

    def __init__(self):
        self.counts = [0, 0, 0, 0]

    def add(self, found):
        self.counts = [total + int(count) for total, count in zip(self.counts, found.groups())]

    def write(self):
        lists, pairs, missing, malformed = self.counts
        sys.stderr.buffer.write(f"interact-screen: {lists} lists, {pairs} pairs, {missing} names not found, "
                                f"{malformed} malformed lines\n".encode())
        sys.stderr.buffer.flush()


def forward_messages(path, summary, partition_path, lists_path):
    """Copies a partition's messages to standard error, all but its summary,
    which is added to the total; a message naming the partition's file names
    the lists instead. True when it had a summary."""
    had_summary = False
    partition_path = os.fsencode(partition_path)
    lists_path = os.fsencode(lists_path)
    try:
        with open(path, "rb") as messages:
            for line in iter(lambda: messages.readline(1 << 16), b""):
                found = SUMMARY.match(line)
                if found:
                    summary.add(found)
                    had_summary = True
                else:
                    sys.stderr.buffer.write(line.replace(partition_path, lists_path))
    except FileNotFoundError:
        pass
    sys.stderr.buffer.flush()
    return had_summary


class Run:
    def __init__(self, arguments):
        self.arguments = arguments
        self.database = os.path.abspath(arguments.database)
        self.tool = arguments.tool or default_tool()
        if os.sep in self.tool:
            self.tool = os.path.abspath(self.tool)
        self.csv = arguments.format == "csv"
        self.deadline = time.monotonic() + arguments.timeout
        self.outputs = []
        self.run_directory = None
        self.summary = Summary()
        self.last_had_summary = False

    def command(self, partition, output):
        arguments = self.arguments
        command = [self.tool, self.database, partition.path, "-o", output, "--format", arguments.format,
                   "--first-line", str(partition.first_line)]
        if arguments.threads:
            command += ["--threads", str(arguments.threads)]
        if arguments.minimum_rating:
            command += ["--minimum-rating", arguments.minimum_rating]
        if arguments.strict:
            command.append("--strict")
        if arguments.quiet:
            command.append("--quiet")
        return command

    def stop_path(self):
        return os.path.join(self.run_directory, "stop")

    def partition_files(self, partition):
        output = os.path.join(self.run_directory, "partition-%06d.%s" % (partition.index, self.arguments.format))
        return output, output + ".not-found.csv", output + ".messages"

    def remove_files(self, partition):
        for path in (partition.path, *self.partition_files(partition)):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass

    def execute(self):
        arguments = self.arguments
        if arguments.lists == "-":
            raise Failure("the lists must be a file: standard input cannot be cut into partitions")
        try:
            lists = open(arguments.lists, "rb")
        except OSError as error:
            raise Failure(f"cannot read {arguments.lists}: {error.strerror or error}") from None
        with lists:
            info = os.fstat(lists.fileno())
            if not stat.S_ISREG(info.st_mode):
                raise Failure(f"{arguments.lists} is not a regular file: it cannot be cut into partitions")
            mask = os.umask(0)
            os.umask(mask)
            self.outputs.append(Output(arguments.output, 0o666 & ~mask))
            if self.csv:
                self.outputs.append(Output(arguments.output + ".not-found.csv", 0o666 & ~mask))
            work_directory = arguments.work_dir or os.path.dirname(os.path.abspath(arguments.output))
            try:
                self.run_directory = tempfile.mkdtemp(prefix="screen-cluster-", dir=work_directory)
                os.chmod(self.run_directory, 0o777 & ~mask)
            except OSError as error:
                raise Failure(f"cannot make a directory in {work_directory}: {error.strerror or error}") from None
            return self.on_cluster(lists, info.st_size)

    def on_cluster(self, lists, size):
        import logging
        try:
            import distributed
        except ImportError:
            raise Failure("Dask's distributed module is missing: install Debian's python3-distributed and run "
                          "this script with /usr/bin/python3") from None
        arguments = self.arguments
        if arguments.scheduler:
            try:
                client = distributed.Client(arguments.scheduler, timeout=arguments.connect_timeout)
            except (OSError, TimeoutError) as error:
                raise Failure(f"cannot reach the scheduler at {arguments.scheduler}: {error}") from None
            with client:
                try:
                    client.wait_for_workers(1, timeout=arguments.connect_timeout)
                except (OSError, TimeoutError):
                    raise Failure(f"the scheduler at {arguments.scheduler} has had no worker for "
                                  f"{arguments.connect_timeout} seconds") from None
                return self.screen(client, lists, size)
        local_directory = tempfile.mkdtemp(prefix="screen-cluster-dask-")
        try:
            # Every server of the cluster listens on the loopback address only.
            with distributed.LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                                          host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                          worker_dashboard_address="127.0.0.1:0",
                                          local_directory=local_directory,
                                          silence_logs=logging.ERROR) as cluster, \
                    distributed.Client(cluster) as client:
                return self.screen(client, lists, size)
        finally:
            shutil.rmtree(local_directory, ignore_errors=True)

    def screen(self, client, lists, size):
        import distributed
        arguments = self.arguments
        threads = sum(worker.get("nthreads", 1) for worker in client.scheduler_info()["workers"].values()) or 1
        data_size = max(1, size)
        if arguments.partition_size:
            target = arguments.partition_size
        else:
            count = arguments.partitions or max(threads, -(-data_size // DEFAULT_MAXIMUM_PARTITION_SIZE))
            target = -(-data_size // count)
        window = 2 * threads + 2  # partitions on disk and not yet joined, at most
        partitions = split_lists(lists, target, self.run_directory)
        waiting = {}   # future -> partition
        done = {}      # index -> (partition, result)
        known = {}     # index -> partition
        next_index = 0
        failure = None
        exhausted = False
        try:
            while failure is None:
                while not exhausted and len(known) < window:
                    partition = next(partitions, None)
                    if partition is None:
                        exhausted = True
                        break
                    if arguments.verbose:
                        message(f"partition {partition.index}: from line {partition.line} "
                                f"(byte {partition.offset}), {partition.size} bytes")
                    output, _, messages = self.partition_files(partition)
                    # A run still going when the whole run's time is up is stopped from
                    # here; should this end be lost, the worker stops it a little later.
                    remaining = max(1, round(self.deadline - time.monotonic())) + 10
                    future = client.submit(screen_partition, self.command(partition, output), messages,
                                           remaining, self.stop_path(), pure=False)
                    waiting[future] = partition
                    known[partition.index] = partition
                if not waiting:
                    break
                try:
                    finished = distributed.wait(list(waiting), timeout=max(0.001, self.deadline - time.monotonic()),
                                                return_when="FIRST_COMPLETED").done
                except (TimeoutError, distributed.TimeoutError):
                    raise Failure(f"the run did not finish within {arguments.timeout} seconds") from None
                for future in finished:
                    partition = waiting.pop(future)
                    done[partition.index] = (partition, outcome(future))
                while failure is None and next_index in done:
                    partition, result = done.pop(next_index)
                    failure = self.take(partition, result)
                    self.remove_files(partition)
                    del known[next_index]
                    next_index += 1
        finally:
            partitions.close()
            if waiting:
                # The runs still going are stopped before their files are removed.
                try:
                    with open(self.stop_path(), "wb"):
                        pass
                    distributed.wait(list(waiting), timeout=STOP_WAIT_SECONDS)
                except (OSError, TimeoutError, distributed.TimeoutError):
                    pass
            for partition in known.values():
                self.remove_files(partition)
        if arguments.verbose:
            message(f"{next_index} partitions screened on {threads} worker threads")
        # The summary is written as the last run written one: every run does
        # unless --quiet, and a run that fails may or may not.
        if self.last_had_summary:
            self.summary.write()
        if failure is not None:
            raise failure
        for output in self.outputs:
            output.commit()
        return 0

    def take(self, partition, result):
        """Forwards a partition's messages and joins its output; gives the
        Failure that ends the run, if it does."""
        output, not_found, messages = self.partition_files(partition)
        code, why = result
        self.last_had_summary = forward_messages(messages, self.summary, partition.path, self.arguments.lists)
        if code is None:
            return Failure(f"partition {partition.index} (line {partition.line}): {why}")
        if code in (1, 2):
            return Failure(None, code)
        if code != 0:
            how = f"by signal {-code}" if code < 0 else f"with exit code {code}"
            return Failure(f"partition {partition.index} (line {partition.line}): {self.tool} ended {how}")
        try:
            self.outputs[0].append(output, self.csv)
            if self.csv:
                self.outputs[1].append(not_found, True)
        except FileNotFoundError as error:
            return Failure(f"partition {partition.index}: interact-screen wrote no {error.filename}")
        except OSError as error:
            return Failure(f"cannot write {self.arguments.output}: {error.strerror or error}")
        return None

    def close(self):
        for output in self.outputs:
            output.discard()
        if self.run_directory:
            shutil.rmtree(self.run_directory, ignore_errors=True)


def main(argv=None):
    arguments = parse_arguments(argv)
    run = Run(arguments)
    try:
        return run.execute()
    except Failure as failure:
        if failure.args[0]:
            message(failure.args[0])
        return failure.code
    except KeyboardInterrupt:
        message("interrupted")
        return 2
    finally:
        run.close()


if __name__ == "__main__":
    sys.exit(main())
