# Which engine headers a layer above the engine may include: each line of
# `sources` that includes a Changetocon/ header must name one that matches
# `allowed` (a regular expression), or configuring stops, naming the line.
function(changetocon_check_engine_includes allowed rule)
  foreach(source ${ARGN})
    file(STRINGS ${source} engine_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]Changetocon/")
    foreach(line ${engine_includes})
      if(NOT line MATCHES "${allowed}")
        message(FATAL_ERROR "${source}: ${rule}: ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()
