# Sourced by the interact-ask launchers before they change directory: the file
# named after --report is turned into a path of drive Z: (the whole host file
# system) taken from the caller's directory, so that the report lands where the
# caller's shell expects it. Options end at "--" as for the tool.
report=no ended=no
for argument; do
  shift
  if [ "$report" = yes ]; then
    argument="Z:$(realpath -m -- "$argument")"
  fi
  report=no
  case "$ended$argument" in
    no--report) report=yes ;;
    no--) ended=yes ;;
  esac
  set -- "$@" "$argument"
done
unset report ended argument
