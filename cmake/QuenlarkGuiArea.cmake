# GUI areas: one static library and one QML module per area of QuenlarkGUI.
#
# quenlark_add_gui_area(NAME <area> FLOOR <floor> [MODULE <Name>] [WIRING <function>]
#                       [DEPENDS <areas...>] [REUSES <screens...>] [LIBS <targets...>]
#                       [PRIVATE_LIBS <targets...>] [NO_QML] [LAUNCHER])
#
# Builds QuenlarkGUI/src/<area>/*.{h,cpp} and QuenlarkGUI/qml/<area>/**.qml into
# the static library quenlark_<area> with the QML module Quenlark.<Name> (Name
# defaults to the area with a capital first letter). C++ types reach QML with
# QML_ELEMENT / QML_UNCREATABLE; a QML file starting with "pragma Singleton" is a
# singleton. NO_QML: a lower layer without QML types builds a plain library.
# LAUNCHER: QML files alone, loaded by the launcher before the application
# library (and its plugins) is loaded: a module without a plugin, left out of
# quenlark_gui_areas, linked by the launcher and by tests that need it.
#
# Areas are declared in layer order: DEPENDS names earlier areas only, and an
# area's files may include headers of its own area and of the areas it reaches
# through DEPENDS, always by folder ("terminal/TerminalView.h"), nothing else;
# a bare name only for a file beside the includer and the libraries' C
# interfaces (checked here, at configure time).
#
# Floors, from the bottom: foundation, service (models, gateway, process,
# commands, notifications, ...), surface (terminal, surfaces, devtools,
# workspaces), screen, shell. An area depends only on lower floors, and
# services and surfaces on others of their own floor; a screen reaches
# another screen's pieces only when it names it under REUSES. Checked here.
#
# Linking quenlark_<area> brings its QML plugin and defines QUENLARK_AREA_<AREA>;
# the generated QuenlarkAreaPlugins.h imports the plugins of exactly the areas a
# binary links (see quenlark_write_gui_area_plugins).
#
# WIRING names the function that hands the window the area's screens (their
# route rows and tour stops), declared in <area>/<Function>.h (`dashboardScreens`
# in dashboard/DashboardScreens.h; it takes nothing, or the live run's test
# switches). The generated QuenlarkScreenAreas.h lists every area's, in the
# order of these lines, for the shell's router (shell/DetailScreens.cpp); an
# area's screens reach the window by this one word.

# Libraries outside the GUI whose headers are included by their folder ("session/Client.h"):
# an area that links one may include that folder. (By name: the GUI is configured before them.)
set(QUENLARK_LIBRARY_INCLUDE_PREFIX_quenlark_session session)
set(QUENLARK_LIBRARY_INCLUDE_PREFIX_quenlark_termlib_quick termlib)

# The only headers included without a folder, besides those of the including
# file's own folder: the libraries' C interfaces and the generated plugin list
# and screen list (and moc's output).
set(QUENLARK_GUI_BARE_HEADERS quenlark_term.h quenlark_core.h QuenlarkAreaPlugins.h QuenlarkScreenAreas.h)

set(QUENLARK_GUI_GENERATED_DIR ${CMAKE_BINARY_DIR}/QuenlarkGUI/generated)
set(QUENLARK_GUI_QML_DIR ${CMAKE_BINARY_DIR}/QuenlarkGUI/qml)

# Fails the configure step when a file of `area` includes a header of an area
# or library it does not reach, or a header by its bare name that is neither
# beside it nor one of QUENLARK_GUI_BARE_HEADERS (another library's internals).
function(_quenlark_gui_check_includes area allowed)
  foreach(file IN LISTS ARGN)
    get_filename_component(folder ${file} DIRECTORY)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      if(header MATCHES "/")
        string(REGEX REPLACE "/.*$" "" used "${header}")
        if(NOT used IN_LIST allowed)
          message(FATAL_ERROR "${file}: area '${area}' includes '${used}/', which it does not depend on "
                              "(it may include: ${allowed})")
        endif()
      elseif(NOT (header IN_LIST QUENLARK_GUI_BARE_HEADERS OR header MATCHES "\\.moc$" OR EXISTS ${folder}/${header}))
        list(JOIN QUENLARK_GUI_BARE_HEADERS ", " bare)
        message(FATAL_ERROR "${file}: area '${area}' includes \"${header}\" by its bare name, which is neither a "
                            "file beside it nor one of ${bare}; include it by its area or library folder "
                            "(\"terminal/TerminalView.h\", \"termlib/TerminalRenderItem.h\")")
      endif()
    endforeach()
  endforeach()
endfunction()

set(QUENLARK_GUI_FLOORS foundation service surface screen shell)

# Fails the configure step when `area` (on `floor`) depends on `dep` against
# the floors: upwards, or sideways between screens without REUSES.
function(_quenlark_gui_check_floor area floor dep reused)
  list(FIND QUENLARK_GUI_FLOORS ${floor} own)
  get_target_property(dep_floor quenlark_${dep} QUENLARK_AREA_FLOOR)
  list(FIND QUENLARK_GUI_FLOORS ${dep_floor} theirs)
  if(theirs GREATER own)
    message(FATAL_ERROR "GUI area '${area}' (${floor}) depends on '${dep}' (${dep_floor}), a higher floor")
  endif()
  if(theirs EQUAL own AND floor STREQUAL "screen" AND NOT reused)
    message(FATAL_ERROR "GUI area '${area}' depends on the screen '${dep}' sideways; "
                        "a screen reaches another screen's pieces only under REUSES")
  endif()
  if(reused AND NOT (floor STREQUAL "screen" AND dep_floor STREQUAL "screen"))
    message(FATAL_ERROR "GUI area '${area}' REUSES '${dep}': only screens reuse screens")
  endif()
  if(theirs EQUAL own AND floor MATCHES "^(foundation|shell)$")
    message(FATAL_ERROR "GUI area '${area}' depends on '${dep}' on its own floor (${floor})")
  endif()
endfunction()

function(quenlark_add_gui_area)
  cmake_parse_arguments(A "NO_QML;LAUNCHER" "NAME;MODULE;FLOOR;WIRING" "DEPENDS;REUSES;LIBS;PRIVATE_LIBS" ${ARGN})
  set(gui ${PROJECT_SOURCE_DIR}/QuenlarkGUI)
  set(target quenlark_${A_NAME})
  if(NOT A_FLOOR IN_LIST QUENLARK_GUI_FLOORS)
    message(FATAL_ERROR "GUI area '${A_NAME}' needs FLOOR, one of: ${QUENLARK_GUI_FLOORS}")
  endif()
  if(NOT A_MODULE)
    string(SUBSTRING ${A_NAME} 0 1 first)
    string(SUBSTRING ${A_NAME} 1 -1 rest)
    string(TOUPPER ${first} first)
    set(A_MODULE ${first}${rest})
  endif()

  # What this area may include: itself and everything its dependencies reach.
  set(reach ${A_NAME})
  set(dep_targets "")
  set(qml_deps "")
  foreach(dep IN LISTS A_DEPENDS A_REUSES)
    if(NOT TARGET quenlark_${dep})
      message(FATAL_ERROR "GUI area '${A_NAME}' depends on '${dep}', which is not declared before it")
    endif()
    set(reused FALSE)
    if(dep IN_LIST A_REUSES)
      set(reused TRUE)
    endif()
    _quenlark_gui_check_floor(${A_NAME} ${A_FLOOR} ${dep} ${reused})
    get_target_property(dep_reach quenlark_${dep} QUENLARK_AREA_REACH)
    list(APPEND reach ${dep_reach})
    list(APPEND dep_targets quenlark_${dep})
    get_target_property(dep_module quenlark_${dep} QUENLARK_AREA_MODULE)
    if(dep_module)
      list(APPEND qml_deps Quenlark.${dep_module})
    endif()
  endforeach()
  foreach(lib IN LISTS A_LIBS)
    if(DEFINED QUENLARK_LIBRARY_INCLUDE_PREFIX_${lib})
      list(APPEND reach ${QUENLARK_LIBRARY_INCLUDE_PREFIX_${lib}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reach)

  file(GLOB sources CONFIGURE_DEPENDS ${gui}/src/${A_NAME}/*.cpp ${gui}/src/${A_NAME}/*.h)
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS ${gui}/qml/${A_NAME}/*.qml ${gui}/qml/${A_NAME}/*.js)
  list(SORT sources)
  list(SORT qml_files)
  _quenlark_gui_check_includes(${A_NAME} "${reach}" ${sources})

  if(A_NO_QML AND qml_files)
    message(FATAL_ERROR "GUI area '${A_NAME}' has QML files but is declared NO_QML")
  endif()
  # The fuzz build links a few areas for their parsers and runs no QML: their
  # modules (caches, type registrations, plugins) are left out there.
  if(QUENLARK_FUZZ AND NOT A_NO_QML AND NOT A_LAUNCHER)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Qml)
    set(A_NO_QML TRUE)
  elseif(A_NO_QML)
    add_library(${target} STATIC ${sources})
  else()
    qt_add_library(${target} STATIC ${sources})
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ON QUENLARK_AREA_REACH "${reach}" QUENLARK_AREA_FLOOR ${A_FLOOR})
  target_include_directories(${target} PUBLIC ${gui}/src)
  target_link_libraries(${target} PUBLIC ${dep_targets} ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  quenlark_sanitize(${target})

  if(NOT A_NO_QML)
    foreach(qml IN LISTS qml_files)
      # Resources at qrc:/qt/qml/Quenlark/<Name>/<path under qml/<area>>.
      file(RELATIVE_PATH alias ${gui}/qml/${A_NAME} ${qml})
      set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${alias})
      file(STRINGS ${qml} singleton_lines REGEX "^pragma Singleton")
      if(singleton_lines)
        set_source_files_properties(${qml} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
      endif()
    endforeach()
    set(qml_args "")
    if(qml_files)
      list(APPEND qml_args QML_FILES ${qml_files})
    endif()
    # QtQuick first: the areas' C++ types derive from its items (SymbolIcon from
    # QQuickPaintedItem), and the linter resolves a base only through a module
    # the qmldir names.
    list(APPEND qml_args DEPENDENCIES QtQuick ${qml_deps})
    if(A_LAUNCHER)
      if(sources)
        message(FATAL_ERROR "GUI area '${A_NAME}' is a LAUNCHER area and holds QML files only")
      endif()
      # No plugin: the engine reads the module from its qmldir, and looks up no
      # static plugins before the application library has registered its own.
      list(APPEND qml_args NO_PLUGIN)
    else()
      list(APPEND qml_args CLASS_NAME Quenlark${A_MODULE}Plugin)
    endif()
    qt_add_qml_module(${target}
      URI Quenlark.${A_MODULE}
      VERSION 1.0
      RESOURCE_PREFIX /qt/qml
      OUTPUT_DIRECTORY ${QUENLARK_GUI_QML_DIR}/Quenlark/${A_MODULE}
      ${qml_args})
    # The QML caches hold byte code only: the C++ qmlcachegen would write for
    # bindings and functions took the compiler longer than the rest of the QML
    # steps together, and the engine compiles what runs often at run time.
    set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    # The generated type registrations include each header by its file name.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_qmltyperegistrations.cpp
                                PROPERTIES INCLUDE_DIRECTORIES ${gui}/src/${A_NAME})
    # The controls come in through QML imports, as plugins loaded with the
    # first control; linking their libraries would load them at every start.
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Qml)
    set_target_properties(${target} PROPERTIES QUENLARK_AREA_MODULE ${A_MODULE})
    if(A_LAUNCHER)
      return()
    endif()
    # Whoever links the area gets its plugin and the switch that imports it.
    string(TOUPPER ${A_NAME} upper)
    target_link_libraries(${target} INTERFACE ${target}plugin)
    target_compile_definitions(${target} INTERFACE QUENLARK_AREA_${upper}=1)
    target_include_directories(${target} INTERFACE ${QUENLARK_GUI_GENERATED_DIR})
    set_property(GLOBAL APPEND PROPERTY QUENLARK_GUI_QML_AREAS ${A_NAME})
  endif()
  set_property(GLOBAL APPEND PROPERTY QUENLARK_GUI_AREAS ${A_NAME})
  if(A_WIRING)
    string(SUBSTRING ${A_WIRING} 0 1 first)
    string(SUBSTRING ${A_WIRING} 1 -1 rest)
    string(TOUPPER ${first} first)
    set(header ${A_NAME}/${first}${rest}.h)
    if(NOT EXISTS ${gui}/src/${header})
      message(FATAL_ERROR "GUI area '${A_NAME}' names its WIRING '${A_WIRING}', which belongs in ${header} "
                          "(not found)")
    endif()
    set_property(GLOBAL APPEND PROPERTY QUENLARK_GUI_SCREEN_HEADERS ${header})
    set_property(GLOBAL APPEND PROPERTY QUENLARK_GUI_SCREEN_WIRING ${A_WIRING})
  endif()
endfunction()

# Writes QuenlarkAreaPlugins.h (the static QML plugins of every area, each
# imported when the binary links that area), QuenlarkScreenAreas.h (the WIRING
# of every area that names one) and the target quenlark_gui_areas, which links
# every area. Called once, after the last area.
function(quenlark_write_gui_area_plugins)
  get_property(areas GLOBAL PROPERTY QUENLARK_GUI_AREAS)
  get_property(qml_areas GLOBAL PROPERTY QUENLARK_GUI_QML_AREAS)
  set(text "// Generated by quenlark_write_gui_area_plugins: the QML plugins of the GUI\n")
  string(APPEND text "// areas. Each is imported when the binary links the area (QUENLARK_AREA_*).\n")
  string(APPEND text "#pragma once\n\n#include <QtCore/qplugin.h>\n")
  foreach(area IN LISTS qml_areas)
    string(TOUPPER ${area} upper)
    get_target_property(module quenlark_${area} QUENLARK_AREA_MODULE)
    string(APPEND text "\n#ifdef QUENLARK_AREA_${upper}\nQ_IMPORT_PLUGIN(Quenlark${module}Plugin)\n#endif\n")
  endforeach()
  file(CONFIGURE OUTPUT ${QUENLARK_GUI_GENERATED_DIR}/QuenlarkAreaPlugins.h CONTENT "${text}" @ONLY)

  get_property(screen_headers GLOBAL PROPERTY QUENLARK_GUI_SCREEN_HEADERS)
  get_property(screen_wiring GLOBAL PROPERTY QUENLARK_GUI_SCREEN_WIRING)
  set(text "// Generated by quenlark_write_gui_area_plugins from the WIRING of each\n")
  string(APPEND text "// quenlark_add_gui_area line: the screen areas' wiring functions, in the\n")
  string(APPEND text "// order of those lines. QUENLARK_SCREEN_AREAS(X) is X(function) for each.\n")
  string(APPEND text "#pragma once\n\n")
  foreach(header IN LISTS screen_headers)
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  string(APPEND text "\n#define QUENLARK_SCREEN_AREAS(X)")
  foreach(function IN LISTS screen_wiring)
    string(APPEND text " \\\n    X(${function})")
  endforeach()
  string(APPEND text "\n")
  file(CONFIGURE OUTPUT ${QUENLARK_GUI_GENERATED_DIR}/QuenlarkScreenAreas.h CONTENT "${text}" @ONLY)

  add_library(quenlark_gui_areas INTERFACE)
  foreach(area IN LISTS areas)
    target_link_libraries(quenlark_gui_areas INTERFACE quenlark_${area})
  endforeach()
  target_include_directories(quenlark_gui_areas INTERFACE ${QUENLARK_GUI_GENERATED_DIR})
endfunction()
