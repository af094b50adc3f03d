# The project's style, as targets: `format` rewrites every C++ file with clang-format, `format-check`
# fails on any file that is not formatted, and `tidy` runs clang-tidy over every source in the
# compilation database and the project's headers they include, warnings counting as errors.

set(TAVLIN_STYLE_DIRS app bench cameras config i18n onvif platform res scan search tests tools)
set(tavlin_style_globs)
foreach(dir IN LISTS TAVLIN_STYLE_DIRS)
  list(APPEND tavlin_style_globs ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.h)
endforeach()
file(GLOB_RECURSE TAVLIN_STYLE_FILES CONFIGURE_DEPENDS ${tavlin_style_globs})

find_program(TAVLIN_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(TAVLIN_CLANG_FORMAT)
  add_custom_target(format
    COMMAND ${TAVLIN_CLANG_FORMAT} -i ${TAVLIN_STYLE_FILES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Formatting the C++ files" VERBATIM)
  add_custom_target(format-check
    COMMAND ${TAVLIN_CLANG_FORMAT} --dry-run --Werror ${TAVLIN_STYLE_FILES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking the format of the C++ files" VERBATIM)
else()
  message(WARNING "clang-format not found: no format and format-check targets (run scripts/install-deps)")
endif()

find_program(TAVLIN_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
find_program(TAVLIN_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
if(TAVLIN_RUN_CLANG_TIDY AND TAVLIN_CLANG_TIDY)
  cmake_host_system_information(RESULT tavlin_cores QUERY NUMBER_OF_LOGICAL_CORES)
  # Only the project's folders: neither the build trees inside the source tree nor generated code.
  string(REPLACE ";" "|" tavlin_style_alt "${TAVLIN_STYLE_DIRS}")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" tavlin_root_re "${PROJECT_SOURCE_DIR}")
  set(tavlin_style_re "^${tavlin_root_re}/(${tavlin_style_alt})/")
  add_custom_target(tidy
    COMMAND ${TAVLIN_RUN_CLANG_TIDY} -clang-tidy-binary ${TAVLIN_CLANG_TIDY} -p ${PROJECT_BINARY_DIR}
            -j ${tavlin_cores} -quiet -header-filter=${tavlin_style_re} ${tavlin_style_re}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Running clang-tidy over the sources and headers" VERBATIM)
else()
  message(WARNING "clang-tidy not found: no tidy target (run scripts/install-deps)")
endif()
