cmake_minimum_required(VERSION 3.24)
# Lays GStreamer into the deploy folder (cmake -P, with PREFIX, DEPLOY and
# OBJDUMP set): its plugins into lib/gstreamer-1.0, the plugin scanner into
# libexec/gstreamer-1.0, and beside the program every DLL of the prefix's
# bin/ that the program, app.dll, a Qt plugin or a GStreamer plugin needs,
# followed through the DLLs' own imports. What the system provides is not in
# bin/ and is left to it.
file(MAKE_DIRECTORY "${DEPLOY}/lib/gstreamer-1.0" "${DEPLOY}/libexec/gstreamer-1.0")
file(GLOB plugins "${PREFIX}/lib/gstreamer-1.0/*.dll")
foreach(plugin ${plugins})
  file(COPY "${plugin}" DESTINATION "${DEPLOY}/lib/gstreamer-1.0")
endforeach()
file(COPY "${PREFIX}/libexec/gstreamer-1.0/gst-plugin-scanner.exe" DESTINATION "${DEPLOY}/libexec/gstreamer-1.0")

file(GLOB available RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*.dll")
set(known)
foreach(name ${available})
  string(TOLOWER "${name}" lower)
  list(APPEND known "${lower}")
  set(file_of_${lower} "${name}")
endforeach()

file(GLOB_RECURSE pending "${DEPLOY}/*.exe" "${DEPLOY}/*.dll")
set(seen)
while(pending)
  list(POP_FRONT pending binary)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE dump RESULT_VARIABLE dumped)
  if(NOT dumped EQUAL 0)
    message(FATAL_ERROR "deploy: ${OBJDUMP} cannot read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(line ${imports})
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(lower IN_LIST known AND NOT lower IN_LIST seen)
      list(APPEND seen "${lower}")
      set(source "${PREFIX}/bin/${file_of_${lower}}")
      file(COPY "${source}" DESTINATION "${DEPLOY}")
      list(APPEND pending "${source}")
    endif()
  endforeach()
endwhile()
