# The user interface: one QML module "Kestalunid" with its C++ plugin, built into the "data"
# folder beside the program (<build>/host/data) together with the fonts and pictures.
#
# Every area adds its screens without editing this file:
#   app/<area>/qml/*.qml       QML types (a file starting with "pragma Singleton" is one)
#   app/<area>/**/*.cpp|h      C++ of the interface (app/frame, messenger, conversation,
#                              onboarding, settings, media, details); core, e2ee, relay and calls belong to the core
#   app/frame/qml/placeholders stand-ins, dropped as soon as an area ships the real type
# DBus: the desktop's settings and notification services; Widgets: the tray icon and its menu.
find_package(Qt6 6.4 REQUIRED COMPONENTS Quick QuickControls2 Svg Multimedia DBus Widgets)
# QR codes of device login: drawn with libqrencode, read from camera frames with ZXing.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
find_package(ZXing REQUIRED)

set(KESTALUNID_DATA_DIR ${CMAKE_BINARY_DIR}/host/data)
set(ui_areas frame messenger conversation onboarding settings media details)

set(ui_cpp)
foreach(area ${ui_areas})
  file(GLOB_RECURSE area_cpp CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
  list(APPEND ui_cpp ${area_cpp})
endforeach()
list(FILTER ui_cpp EXCLUDE REGEX "/gallery/|/tools/")
# Backends of one system live in a folder of its name and build only there.
if(NOT WIN32)
  list(FILTER ui_cpp EXCLUDE REGEX "/windows/")
endif()
# Units that declare QML types (QML_ELEMENT and kin) live in the plugin itself; the rest are
# plain C++ in kestalunid_ui_rules, which the tests link.
set(ui_types_cpp)
set(ui_rules_cpp)
foreach(file ${ui_cpp})
  get_filename_component(stem ${file} NAME_WE)
  get_filename_component(dir ${file} DIRECTORY)
  set(declares_type)
  if(EXISTS ${dir}/${stem}.h)
    file(STRINGS ${dir}/${stem}.h declares_type REGEX "QML_(ELEMENT|NAMED_ELEMENT|SINGLETON|ATTACHED)")
  endif()
  if(declares_type)
    list(APPEND ui_types_cpp ${file})
  else()
    list(APPEND ui_rules_cpp ${file})
  endif()
endforeach()
add_library(kestalunid_ui_rules STATIC ${ui_rules_cpp})
target_include_directories(kestalunid_ui_rules PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/frame ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kestalunid_ui_rules PUBLIC kestalunid_core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Multimedia Qt6::DBus Qt6::Widgets
  PRIVATE PkgConfig::QRENCODE ZXing::ZXing)
# The installed build number the update check compares with the manifest.
target_compile_definitions(kestalunid_ui_rules PRIVATE KESTALUNID_BUILD_NUMBER="${KESTALUNID_BUILD_NUMBER}")
kestalunid_warnings(kestalunid_ui_rules)
# The plugin registers some of these classes for QML (QML_FOREIGN); the QML compiler must see
# their meta types to treat them as objects rather than values.
qt_extract_metatypes(kestalunid_ui_rules)

# The generated type registration includes each QML type's header by its bare name.
set(ui_header_dirs)
foreach(file ${ui_cpp})
  get_filename_component(dir ${file} DIRECTORY)
  list(APPEND ui_header_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES ui_header_dirs)

file(GLOB ui_qml CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/qml/*.qml)
file(GLOB ui_placeholders CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/frame/qml/placeholders/*.qml)
set(ui_type_names)
foreach(file ${ui_qml})
  get_filename_component(type_name ${file} NAME)
  list(APPEND ui_type_names ${type_name})
endforeach()
foreach(file ${ui_placeholders})
  get_filename_component(type_name ${file} NAME)
  if(NOT type_name IN_LIST ui_type_names)
    list(APPEND ui_qml ${file})
  endif()
endforeach()
foreach(file ${ui_qml})
  get_filename_component(type_name ${file} NAME)
  set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${type_name})
  file(STRINGS ${file} first_line LIMIT_COUNT 1)
  if(first_line MATCHES "^pragma Singleton")
    set_source_files_properties(${file} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endif()
endforeach()

# The plugin is its own backing library: one shared object in data/Kestalunid.
add_library(kestalunid_ui MODULE)
qt_add_qml_module(kestalunid_ui
  URI Kestalunid
  VERSION 1.0
  PLUGIN_TARGET kestalunid_ui
  OUTPUT_DIRECTORY ${KESTALUNID_DATA_DIR}/Kestalunid
  QML_FILES ${ui_qml}
  SOURCES ${ui_types_cpp}
  NO_LINT
)
target_include_directories(kestalunid_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame ${CMAKE_CURRENT_SOURCE_DIR} ${ui_header_dirs})
target_compile_definitions(kestalunid_ui PRIVATE KESTALUNID_API_BASE_URL="${KESTALUNID_API_BASE_URL}")
target_link_libraries(kestalunid_ui PRIVATE kestalunid_ui_rules kestalunid_core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Svg
  Qt6::Multimedia)
kestalunid_warnings(kestalunid_ui)
# The QML compiler's generated C++ is not ours to warn about.
get_target_property(ui_all_sources kestalunid_ui SOURCES)
foreach(file ${ui_all_sources})
  if(file MATCHES "qmlcache|qmltyperegistrations")
    set_source_files_properties(${file} TARGET_DIRECTORY kestalunid_ui PROPERTIES COMPILE_OPTIONS "-w")
  endif()
endforeach()

# Fonts, icons and pictures go to <data>/assets; the program icon is drawn from its SVG.
add_executable(kestalunid_render_picture ${PROJECT_SOURCE_DIR}/tools/pictures/render_picture.cpp)
target_link_libraries(kestalunid_render_picture PRIVATE Qt6::Gui Qt6::Svg)
kestalunid_warnings(kestalunid_render_picture)

set(asset_outputs)
file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/assets
  ${PROJECT_SOURCE_DIR}/assets/fonts/* ${PROJECT_SOURCE_DIR}/assets/icons/*.svg ${PROJECT_SOURCE_DIR}/assets/figma/*.svg)
foreach(asset ${asset_files})
  add_custom_command(OUTPUT ${KESTALUNID_DATA_DIR}/assets/${asset}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/assets/${asset} ${KESTALUNID_DATA_DIR}/assets/${asset}
    DEPENDS ${PROJECT_SOURCE_DIR}/assets/${asset} VERBATIM)
  list(APPEND asset_outputs ${KESTALUNID_DATA_DIR}/assets/${asset})
endforeach()
set(icon_png ${KESTALUNID_DATA_DIR}/assets/branding/kestalunid_icon.png)
add_custom_command(OUTPUT ${icon_png}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kestalunid_render_picture>
          ${PROJECT_SOURCE_DIR}/assets/branding/kestalunid_icon.svg ${icon_png} 512
  DEPENDS kestalunid_render_picture ${PROJECT_SOURCE_DIR}/assets/branding/kestalunid_icon.svg VERBATIM)
list(APPEND asset_outputs ${icon_png})
add_custom_target(kestalunid_assets ALL DEPENDS ${asset_outputs})
add_dependencies(kestalunid_ui kestalunid_assets)

# Renders screens and components to PNG files offscreen (scripts/gallery).
add_executable(kestalunid_gallery ${PROJECT_SOURCE_DIR}/tools/gallery/gallery.cpp)
target_link_libraries(kestalunid_gallery PRIVATE Qt6::Gui Qt6::Qml Qt6::Quick)
target_compile_definitions(kestalunid_gallery PRIVATE KESTALUNID_DATA_DIR="${KESTALUNID_DATA_DIR}")
add_dependencies(kestalunid_gallery kestalunid_ui)
kestalunid_warnings(kestalunid_gallery)
set_target_properties(kestalunid_gallery kestalunid_render_picture PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
