# The payload packer's refusals (cmake -P, with PACKER, GCAB and WORK set):
# a payload of no bytes and a name outside ASCII stop the build; a good
# folder gives the total of its files, which gcab's list agrees with.
function(pack name expect_ok)
  set(stage "${WORK}/${name}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSTAGE=${stage} -DCAB=${WORK}/${name}.cab
    -DHEADER=${WORK}/${name}.h -DGCAB=${GCAB} -P "${PACKER}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(expect_ok AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: refused: ${errors}")
  elseif(NOT expect_ok AND result EQUAL 0)
    message(FATAL_ERROR "${name}: packed, but should have been refused")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/empty/Velmina.exe" "")
pack(empty FALSE)
file(WRITE "${WORK}/cyrillic/Velmina.exe" "x")
file(WRITE "${WORK}/cyrillic/data/заметки.txt" "x")
pack(cyrillic FALSE)
file(WRITE "${WORK}/good/Velmina.exe" "12345")
file(WRITE "${WORK}/good/data/notes.txt" "123")
pack(good TRUE)
file(READ "${WORK}/good.h" header)
if(NOT header MATCHES "kPayloadTotal = 8ull;")
  message(FATAL_ERROR "good: the total is not 8: ${header}")
endif()
file(REMOVE_RECURSE "${WORK}")
