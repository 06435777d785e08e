# Header-only dependencies from Debian's packages reach the cross compiler through a staging
# folder that holds only those headers, so /usr/include never joins the mingw include path.
set(PACZKI_STAGED_INCLUDE ${CMAKE_BINARY_DIR}/staged-include)
file(MAKE_DIRECTORY ${PACZKI_STAGED_INCLUDE})

# paczki_stage_headers(<name> <source dir or file>...) copies headers into the staging folder.
function(paczki_stage_headers name)
  foreach(src IN LISTS ARGN)
    if(IS_DIRECTORY ${src})
      file(COPY ${src} DESTINATION ${PACZKI_STAGED_INCLUDE})
    elseif(EXISTS ${src})
      file(COPY ${src} DESTINATION ${PACZKI_STAGED_INCLUDE})
    else()
      message(FATAL_ERROR "${name}: ${src} is missing; run scripts/setup.sh")
    endif()
  endforeach()
endfunction()

# RapidJSON, the JSON reader of the point refresh (Debian's rapidjson-dev). Its headers warn under
# the project's warning set, so they are a system include.
paczki_stage_headers(rapidjson /usr/include/rapidjson)
add_library(paczki_rapidjson INTERFACE)
target_include_directories(paczki_rapidjson SYSTEM INTERFACE ${PACZKI_STAGED_INCLUDE})
