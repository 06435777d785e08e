# The layers of docs/architecture.md, each a library of its own whose headers only its dependents
# can include.
#
# Every layer includes its headers by folder ("db/Odbc.h"). The source root is on no layer's
# include path; instead each layer has an include root of its own under build/layers/<layer>/,
# holding a link to each public header of its folder. A layer's root reaches the layers that link
# it (PUBLIC when the layer's own headers include the other's, PRIVATE otherwise), so an include
# against the drawn arrows names a header that is not there and does not compile. Sub-folders (the
# OS backends, the desktop backends) and the headers named PRIVATE_HEADERS are left out of the root.
#
#   paczki_layer(<name> SOURCES <files>... [FOLDER <dir>] [PRIVATE_HEADERS <files>...]
#                [PUBLIC <targets>...] [PRIVATE <targets>...])
#
# makes the static library paczki_<name> from the sources of <dir> (default: the folder of the same
# name). paczki_link_core() links a program with every layer; like any static library, each gives the
# program the objects it reaches from its own sources (a product's are its exports).

set(PACZKI_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)
# Links of an earlier configure that named headers since removed or made private must not stay.
file(REMOVE_RECURSE ${PACZKI_LAYER_ROOT})

# paczki_header_root(<root> <folder> <exclude>...) links every header directly in the source folder
# <folder> as <root>/<folder>/<header>; a header added later reconfigures the build.
function(paczki_header_root root folder)
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(h IN LISTS headers)
    if(NOT h IN_LIST ARGN)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${h} ${root}/${folder}/${h} SYMBOLIC)
    endif()
  endforeach()
endfunction()

function(paczki_layer name)
  cmake_parse_arguments(L "" "FOLDER" "SOURCES;PRIVATE_HEADERS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_FOLDER)
    set(L_FOLDER ${name})
  endif()
  add_library(paczki_${name} STATIC ${L_SOURCES})
  paczki_header_root(${PACZKI_LAYER_ROOT}/${name} ${L_FOLDER} ${L_PRIVATE_HEADERS})
  target_include_directories(paczki_${name} PUBLIC ${PACZKI_LAYER_ROOT}/${name})
  if(L_PRIVATE_HEADERS)
    # The layer's own files reach its private headers by the same folder path.
    set(own ${PACZKI_LAYER_ROOT}/${name}-private/${L_FOLDER})
    file(MAKE_DIRECTORY ${own})
    foreach(h IN LISTS L_PRIVATE_HEADERS)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${L_FOLDER}/${h} ${own}/${h} SYMBOLIC)
    endforeach()
    target_include_directories(paczki_${name} PRIVATE ${PACZKI_LAYER_ROOT}/${name}-private)
  endif()
  target_link_libraries(paczki_${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()

# The layers in the order of their arrows, the lowest last.
set(PACZKI_LAYERS exports documents points db printing host platform common)

function(paczki_link_core target desktop)
  list(TRANSFORM PACZKI_LAYERS PREPEND paczki_ OUTPUT_VARIABLE layers)
  target_link_libraries(${target} PRIVATE ${layers} ${desktop})
endfunction()
