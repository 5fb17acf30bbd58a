# velorin_gzip(TARGET INPUT OUTPUT): a build step (part of `all`) that writes OUTPUT = gzip -9n of
# INPUT, the form Debian wants for manual pages and changelogs. -n keeps the name and time stamp
# out of the header, so the same input always gives the same bytes.
find_program(VELORIN_GZIP gzip REQUIRED)

function(velorin_gzip target input output)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DGZIP=${VELORIN_GZIP} -DINPUT=${input} -DOUTPUT=${output}
            -P "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
    COMMENT "Compressing ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
