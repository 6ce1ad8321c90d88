# Checks the demonstration database, dumps it, builds the dump and compares the bytes;
# then checks its CSV tables against its export and imports them.
file(MAKE_DIRECTORY ${WORK})
function(run)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("interact-db ${ARGN}\n${output}${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "interact-db ${ARGV0} failed (${result})")
  endif()
endfunction()
run(check ${DATABASE})
run(dump ${DATABASE} -o ${WORK}/dumped.json)
run(build ${WORK}/dumped.json -o ${WORK}/rebuilt.orv)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DATABASE} ${WORK}/rebuilt.orv RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "the database built from the dump differs from the original")
endif()

# The demonstration's CSV tables are the export of the JSON source's database,
# and import to a sound database (csv_import_tests compares the two databases' analyses).
run(export ${DATABASE} -o ${WORK}/tables)
foreach(table interactions items monographs)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/tables/${table}.csv ${TABLES}/${table}.csv
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "samples/demo/${table}.csv is not the export of the demonstration database: "
                        "make the tables again with interact-db export")
  endif()
endforeach()
run(import ${TABLES}/interactions.csv --items ${TABLES}/items.csv --monographs ${TABLES}/monographs.csv
    --updated 2026-03-16 -o ${WORK}/from-tables.orv)
run(check ${WORK}/from-tables.orv)
