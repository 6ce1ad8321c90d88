#!/bin/sh
# The report printed by a real browser: scripts/interact-ask analyze --pdf on
# A4 and on Letter, for twenty-four drugs of the demonstration database (a
# report of several pages). In the PDF's text: every pair with its rating's
# letter and word, every monograph's title; no page ends with a pair's
# heading. In a prefix and a device folder of its own.
set -eu
. "$(dirname "$0")/InstallSandbox.sh"
cd "$here"
prefix="$work/prefix"
copy_prefix "$prefix"
export WINEPREFIX="$prefix" INTERACT_DEVICE="$work/device"
accept_terms_for_good

# The first twenty-four items that belong to classes: they interact among themselves.
names=$(/usr/bin/python3 -c '
import csv
with open("samples/demo/items.csv", encoding="utf-8-sig") as table:
    print("\n".join([row["name"] for row in csv.DictReader(table) if row["classes"]][:24]))')

for paper in A4 Letter; do
  echo "$names" | tr '\n' '\0' | xargs -0 scripts/interact-ask analyze --json --paper "$paper" \
    --pdf "$work/report-$paper.pdf" >"$work/report-$paper.json" || fail "interact-ask --pdf on $paper failed"
  pdfinfo "$work/report-$paper.pdf" >"$work/info-$paper.txt"
  pages=$(sed -n 's/^Pages: *//p' "$work/info-$paper.txt")
  mkdir -p "$work/pages-$paper"
  page=1
  while [ "$page" -le "$pages" ]; do
    pdftotext -f "$page" -l "$page" "$work/report-$paper.pdf" "$work/pages-$paper/$page.txt"
    page=$((page + 1))
  done
  /usr/bin/python3 - "$paper" "$work/report-$paper.json" "$work/info-$paper.txt" "$work/pages-$paper" "$pages" <<'EOF' \
    || fail "the $paper PDF does not hold the report"
import html, json, os, re, sys

paper, answer, info, folder, pages = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
report = json.load(open(answer, encoding="utf-8"))
size = {"A4": "(A4)", "Letter": "(letter)"}[paper]
faults = []
if size not in open(info).read():
    faults.append(f"the page size is not {size}")
if pages < 3:
    faults.append(f"{pages} pages: too few to show how pages break")
texts = [open(os.path.join(folder, f"{page}.txt"), encoding="utf-8").read() for page in range(1, pages + 1)]
words = " ".join(" ".join(texts).split())
rating_words = {0: "unlettered", 1: "contraindicated", 2: "major", 3: "moderate", 4: "minor", 5: "none known"}
if not report["pairs"]:
    faults.append("no pairs in the answer")
for pair in report["pairs"]:
    rating = (pair["letter"] or str(pair["risk"])) + " " + rating_words[pair["risk"]]
    heading = f'{rating} {pair["items"][0]} + {pair["items"][1]}'
    if heading not in words:
        faults.append(f"no {heading!r}")
for monograph in report["monographs"]:
    found = re.search(r"<h[1-6]>(.*?)</h[1-6]>", monograph["html"])
    title = " ".join(html.unescape(re.sub(r"<[^>]*>", "", found.group(1))).split()) if found else ""
    if not title or title not in words:
        faults.append(f"no title {title!r} of monograph {monograph['number']}")
# A pair's heading ends with its monograph's number: never the last line of a page.
for page, text in enumerate(texts, 1):
    lines = [line for line in text.splitlines() if line.strip()]
    if lines and re.search(r"\(monograph \d+\)\s*$", lines[-1]):
        faults.append(f"page {page} ends with the heading {lines[-1]!r}")
for fault in faults:
    print(f"{paper}: {fault}", file=sys.stderr)
print(f"{paper}: {pages} pages, {len(report['pairs'])} pairs, {len(report['monographs'])} monographs")
sys.exit(1 if faults else 0)
EOF
done

# The program started for the first request still runs, hidden.
wine "$here/build/bin/interact.exe" /Q || true  # ends with -1 (255) by design
