# utcstamp_gzip(SOURCE OUTPUT): makes OUTPUT at build time, SOURCE compressed
# as packages carry it: at the highest level, and with no name or time in the
# header (-n), so that the same file always compresses to the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(utcstamp_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
