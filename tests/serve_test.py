#!/usr/bin/python3
"""interact-serve over HTTP, with Python's http.client: discovery, a call,
every error, the token, CORS, the log, and a new database on SIGHUP.

Usage: serve_test.py INTERACT_SERVE MAKE_DATABASE DATABASE
"""
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVE = MAKE_DATABASE = DATABASE = None

CALL = {
    "hook": "order-sign",
    "hookInstance": "d1577c69-dfbe-44ad-ba6d-3e05e953b2ea",
    "context": {
        "userId": "Practitioner/7",
        "patientId": "1288992",
        "draftOrders": {"resourceType": "Bundle", "entry": [{"resource": {
            "resourceType": "MedicationRequest", "id": "d1", "status": "draft", "intent": "order",
            "subject": {"reference": "Patient/1288992"},
            "medicationCodeableConcept": {"text": "Ibuprofen"}}}]},
    },
    "prefetch": {"medications": {"resourceType": "Bundle", "entry": [{"resource": {
        "resourceType": "MedicationRequest", "id": "a1", "status": "active", "intent": "order",
        "medicationCodeableConcept": {"coding": [{"system": "http://www.nlm.nih.gov/research/umls/rxnorm",
                                                  "code": "855332", "display": "Warfarin"}]}}}]}},
}


class Server:
    """interact-serve on a free loopback port, stopped however the test ends."""

    def __init__(self, database, *options):
        self.process = subprocess.Popen([SERVE, database, "--listen", "127.0.0.1:0", *options],
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(20):
            self.stop()
            raise AssertionError("interact-serve did not start: " + "".join(self.lines))
        self.port = int(re.search(r"127\.0\.0\.1:(\d+)", self.lines[0]).group(1))

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line)
            if "listening on" in line:
                self.ready.set()

    def wait_for_line(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(text in line for line in self.lines):
                return True
            time.sleep(0.05)
        return False

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def call(self, body, service="interact-order-sign", headers=None):
        data = body if isinstance(body, (bytes, str)) else json.dumps(body)
        return self.request("POST", "/cds-services/" + service, data,
                            {"Content-Type": "application/json", **(headers or {})})

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.reader.join(5)
        self.process.stderr.close()
        return self.process.returncode


class Serve(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.directory.cleanup()

    def path(self, name):
        return os.path.join(self.directory.name, name)

    def start(self, database=None, *options):
        server = Server(database or DATABASE, *options)
        self.servers.append(server)
        return server

    def test_discovery_and_a_call(self):
        server = self.start()
        status, headers, body = server.request("GET", "/cds-services")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
        services = {service["id"]: service for service in json.loads(body)["services"]}
        self.assertEqual({name: service["hook"] for name, service in services.items()},
                         {"interact-order-select": "order-select", "interact-order-sign": "order-sign"})
        for service in services.values():
            self.assertEqual(service["prefetch"],
                             {"medications": "MedicationRequest?patient={{context.patientId}}&status=active"})
            self.assertTrue(service["title"] and service["description"])

        status, headers, body = server.call(CALL)
        self.assertEqual(status, 200, body)
        self.assertTrue(headers["Content-Type"].startswith("application/json"))
        cards = json.loads(body)["cards"]
        self.assertEqual([(card["indicator"], card["summary"]) for card in cards],
                         [("warning", "Ibuprofen + Warfarin: risk D \u2013 Oral anticoagulants + NSAIDs")])
        self.assertTrue(cards[0]["detail"].startswith("### Oral anticoagulants + NSAIDs\n\n**Effect:**"))
        self.assertRegex(cards[0]["source"]["label"], r"^interact, QuendraInteractCEDatabase\.orv, updated \d{4}-\d\d-\d\d$")
        self.assertTrue(server.wait_for_line("POST interact-order-sign 200"))
        self.assertRegex("".join(server.lines),
                         r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ GET discovery 200 \d+\.\d\d ms\n")
        self.assertEqual(server.stop(), 0)

    def test_errors_are_json_saying_what_is_wrong(self):
        server = self.start()
        cases = [
            ("POST", "/cds-services/interact-order-sign", "{not json", 400, "the body is not a JSON object"),
            ("POST", "/cds-services/interact-order-sign", json.dumps({**CALL, "hook": None}), 400, 'no "hook"'),
            ("POST", "/cds-services/interact-order-sign",
             json.dumps({k: v for k, v in CALL.items() if k != "context"}), 400, 'no "context"'),
            ("POST", "/cds-services/interact-elsewhere", json.dumps(CALL), 404, 'no service "interact-elsewhere"'),
            ("GET", "/elsewhere", None, 404, "no such path: /elsewhere"),
            ("POST", "/cds-services/interact-order-sign", "[" * (1 << 20) + "]", 413, "the body is over 1 MB"),
        ]
        for method, path, body, status, message in cases:
            got, headers, answer = server.request(method, path, body, {"Content-Type": "application/json"})
            self.assertEqual(got, status, (path, answer[:200]))
            self.assertIn(message, json.loads(answer)["error"], path)
            self.assertEqual(headers["Access-Control-Allow-Origin"], "*")
        # A preflight is answered without a body, with the methods and headers a browser may use.
        status, headers, _ = server.request("OPTIONS", "/cds-services/interact-order-sign", None,
                                            {"Origin": "https://ehr.example", "Access-Control-Request-Method": "POST"})
        self.assertEqual(status, 204)
        self.assertIn("POST", headers["Access-Control-Allow-Methods"])
        self.assertIn("Authorization", headers["Access-Control-Allow-Headers"])
        self.assertEqual(server.stop(), 0)

    def test_a_token_file_makes_calls_carry_the_token(self):
        with open(self.path("token"), "w") as file:
            file.write("s3cret-token\n")
        server = self.start(None, "--token-file", self.path("token"))
        for headers in ({}, {"Authorization": "Bearer wrong"}, {"Authorization": "Bearer s3cret-token2"},
                        {"Authorization": "s3cret-token"}):
            status, answer_headers, body = server.call(CALL, headers=headers)
            self.assertEqual(status, 401, headers)
            self.assertEqual(answer_headers["WWW-Authenticate"], "Bearer")
            self.assertIn("Authorization: Bearer", json.loads(body)["error"])
        status, _, _ = server.request("GET", "/cds-services")
        self.assertEqual(status, 401)
        status, _, body = server.call(CALL, headers={"Authorization": "Bearer s3cret-token"})
        self.assertEqual(status, 200, body)
        # The token appears nowhere in the log.
        self.assertFalse(any("s3cret" in line for line in server.lines))

    def test_sighup_loads_a_new_file_and_refuses_a_damaged_one(self):
        database = self.path("live.orv")
        shutil.copyfile(DATABASE, database)
        server = self.start(database)
        self.assertEqual(len(json.loads(server.call(CALL)[2])["cards"]), 1)

        # A new release, arriving by rename: Ibuprofen and Warfarin no longer interact.
        with open(self.path("source.json"), "w") as file:
            json.dump({"updated": "2030-02-03",
                       "items": [{"name": "Ibuprofen", "code": "IBU", "entity": "e"},
                                 {"name": "Warfarin", "code": "W", "entity": "e"}],
                       "entities": [{"id": "e", "categories": ["c"]}],
                       "categories": [{"name": "c", "interactions": []}], "monographs": []}, file)
        subprocess.run([MAKE_DATABASE, "build", self.path("source.json"), self.path("new.orv")], check=True)
        os.rename(self.path("new.orv"), database)
        server.process.send_signal(signal.SIGHUP)
        self.assertTrue(server.wait_for_line("updated 2030-02-03"), server.lines)
        status, _, body = server.call(CALL)
        self.assertEqual((status, json.loads(body)["cards"]), (200, []))

        # A damaged file is refused, and the one in use kept.
        with open(DATABASE, "rb") as good, open(self.path("bad.orv"), "wb") as file:
            file.write(good.read()[:3000])
        os.rename(self.path("bad.orv"), database)
        server.process.send_signal(signal.SIGHUP)
        self.assertTrue(server.wait_for_line("kept the database in use"), server.lines)
        status, _, body = server.call(CALL)
        self.assertEqual((status, json.loads(body)["cards"]), (200, []))
        self.assertEqual(server.stop(), 0)

    def test_bad_command_lines_and_databases_end_with_exit_2(self):
        with open(self.path("short.orv"), "wb") as file:
            file.write(b"\0" * 100)
        cases = [
            ([], "DATABASE is needed"),
            ([DATABASE, "--listen", "8080"], "--listen needs HOST:PORT, not 8080"),
            ([DATABASE, "--minimum-rating", "Q"], "--minimum-rating is one of X, D, C, B, A, not Q"),
            ([DATABASE, "--token-file", self.path("none")], "cannot read a token from"),
            ([DATABASE, "--names", self.path("none.csv")], "cannot open"),
            ([self.path("short.orv")], "is damaged"),
            ([self.path("absent.orv")], "cannot open the database"),
        ]
        for arguments, message in cases:
            result = subprocess.run([SERVE, *arguments], capture_output=True, text=True, timeout=20)
            self.assertEqual(result.returncode, 2, arguments)
            self.assertIn(message, result.stderr, arguments)


if __name__ == "__main__":
    SERVE, MAKE_DATABASE, DATABASE = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
