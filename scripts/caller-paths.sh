# Sourced by the interact-ask launchers before they change directory. The file
# named after --report is turned into a path of drive Z: (the whole host file
# system) taken from the caller's directory, so that the report lands where the
# caller's shell expects it. --pdf FILE is the launchers' own: it is taken out
# of the arguments, the tool is asked for the report (into a temporary file
# unless --report names one, on A4 unless --paper says otherwise), and
# run_interact_ask prints that report to FILE with Chromium. Options end at
# "--" as for the tool.
report=no pdf=no ended=no
pdf_file="" report_file=""
for argument; do
  shift
  if [ "$pdf" = yes ]; then
    pdf_file=$(realpath -m -- "$argument")
    pdf=no
    continue
  fi
  if [ "$report" = yes ]; then
    report_file=$(realpath -m -- "$argument")
    argument="Z:$report_file"
  fi
  report=no
  case "$ended$argument" in
    no--report) report=yes ;;
    no--pdf) pdf=yes; continue ;;
    no--) ended=yes ;;
  esac
  set -- "$@" "$argument"
done
if [ "$pdf" = yes ]; then
  echo "interact-ask: --pdf needs a FILE" >&2
  exit 1
fi
pdf_work=""
if [ -n "$pdf_file" ] && [ $# -gt 0 ]; then
  # The browser, looked for before the program is asked anything.
  pdf_browser=$(command -v chromium || command -v chromium-browser || true)
  if [ -z "$pdf_browser" ]; then
    echo "interact-ask: --pdf prints the report with Chromium, which is not installed here;" \
      "install it with: sudo apt-get install chromium" >&2
    exit 7
  fi
  pdf_work=$(mktemp -d)
  trap 'rm -rf "$pdf_work"' EXIT
  first=$1
  shift
  if [ -z "$report_file" ]; then
    report_file="$pdf_work/report.html"
    set -- --report "Z:$report_file" "$@"
  fi
  set -- "$first" --paper A4 "$@"
fi
unset report pdf ended argument first

# Runs interact-ask (the .exe given first) with the arguments that follow, and
# ends with it; with --pdf, then prints the report it wrote to the PDF file
# (exit code 7 when the PDF cannot be made).
run_interact_ask() {
  tool=$1
  shift
  if [ -z "$pdf_work" ]; then
    exec wine "$tool" "$@"
  fi
  status=0
  wine "$tool" "$@" || status=$?
  [ $status -eq 0 ] || exit $status
  # Chromium refuses to run as root inside its sandbox.
  sandbox=""
  [ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
  rm -f "$pdf_file"
  # The browser's settings and caches stay in the temporary folder, out of the caller's home.
  XDG_CONFIG_HOME="$pdf_work/config" XDG_CACHE_HOME="$pdf_work/cache" \
    timeout 120 "$pdf_browser" --headless --disable-gpu $sandbox --no-pdf-header-footer --no-first-run \
    --user-data-dir="$pdf_work/browser" --print-to-pdf="$pdf_file" "$report_file" \
    >"$pdf_work/browser.log" 2>&1 || true
  if [ ! -s "$pdf_file" ]; then
    echo "interact-ask: Chromium did not print $report_file to $pdf_file:" >&2
    grep -v dbus "$pdf_work/browser.log" | tail -n 3 >&2
    exit 7
  fi
  exit 0
}
