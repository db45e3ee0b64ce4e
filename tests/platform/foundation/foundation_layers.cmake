# Fails when a file of pv_foundation, or any header of platform/foundation,
# includes a header of the simulated device: the device speaks Foundation's
# value types, so they must not read the device back. What reads the device
# belongs in pv_foundation_services.
#
# cmake -DDIRECTORY=<platform/foundation> -DSOURCES=<pv_foundation's sources, joined by |> -P foundation_layers.cmake
string(REPLACE "|" ";" sources "${SOURCES}")
file(GLOB headers "${DIRECTORY}/*.h")
set(offending)
foreach(file IN LISTS sources headers)
  get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${DIRECTORY}")
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"platform/device/")
  foreach(line IN LISTS includes)
    list(APPEND offending "${path}: ${line}")
  endforeach()
endforeach()
if(offending)
  list(JOIN offending "\n  " lines)
  message(FATAL_ERROR "pv_foundation includes the device; move what reads it to pv_foundation_services:\n  ${lines}")
endif()
