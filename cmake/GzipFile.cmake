# cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P GzipFile.cmake: OUTPUT = gzip -9n of INPUT, written
# beside and renamed into place, so a failed run never leaves a half-written OUTPUT.
execute_process(COMMAND "${GZIP}" -9nc
  INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.partial" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.partial")
  message(FATAL_ERROR "gzip of ${INPUT} failed: ${result}")
endif()
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
