# scripts/screen-cluster.py on a local Dask cluster of two workers (Debian's
# python3-distributed, importable only by /usr/bin/python3): how it cuts lists
# into partitions, and that its output, messages and exit codes are those of
# one interact-screen run over the same lists. Included by the native build,
# which defines DEMO_DATABASE.
add_test(NAME screen_cluster
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/screen_cluster_test.py
          --tool $<TARGET_FILE:interact-screen> --database ${DEMO_DATABASE})
set_tests_properties(screen_cluster PROPERTIES TIMEOUT 300)
