# Import libraries that load their DLL on the first call instead of at start:
# the background process then never maps what only the window uses. Made at
# configure time from the toolchain's own import libraries (their __imp_
# symbols name the exports), with dlltool's delay-load form.
#   taktwerk_delay_import(<variable> <dll name without .dll>)
# sets <variable> to the library to link in place of the plain one.
function(taktwerk_delay_import variable dll)
  find_library(plain_${dll} NAMES lib${dll}.a ${dll} REQUIRED NO_CACHE)
  find_program(TAKTWERK_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool x86_64-w64-mingw32-dlltool
               dlltool REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/delay-imports)
  set(def ${folder}/${dll}.def)
  set(library ${folder}/lib${dll}-delay.a)
  if(NOT EXISTS ${library} OR ${plain_${dll}} IS_NEWER_THAN ${library})
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${plain_${dll}} OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "__imp_[A-Za-z0-9_@]+" imports "${symbols}")
    list(REMOVE_DUPLICATES imports)
    list(TRANSFORM imports REPLACE "^__imp_" "")
    list(JOIN imports "\n" exports)
    file(WRITE ${def} "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${TAKTWERK_DLLTOOL} --input-def ${def} --dllname ${dll}.dll --output-delaylib ${library}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${variable} ${library} PARENT_SCOPE)
endfunction()
