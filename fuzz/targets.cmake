# The fuzz targets: one per reader of outside bytes. Each target `name` is
# the source fuzz_<name>.cpp (its LLVMFuzzerTestOneInput) linked with the
# libraries in PLATTERO_FUZZ_DEPS_<name>. Included by fuzz/CMakeLists.txt
# (the libFuzzer build) and tests/fuzz/CMakeLists.txt (the replay under
# ctest). A new reader's target is a new source file and two lines here.
include_guard(GLOBAL)

set(PLATTERO_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

set(PLATTERO_FUZZ_TARGETS
  key_decoder
  block_file
  card_file
  restore
  driver
  profile
  help
  csv_import
  discogs_import
  terminfo
)

set(PLATTERO_FUZZ_DEPS_key_decoder plattero_terminal)
set(PLATTERO_FUZZ_DEPS_block_file plattero_editor)
set(PLATTERO_FUZZ_DEPS_card_file plattero_fuzz_cards)
set(PLATTERO_FUZZ_DEPS_restore plattero_fuzz_cards plattero_restore_lib)
set(PLATTERO_FUZZ_DEPS_driver plattero_print)
set(PLATTERO_FUZZ_DEPS_profile plattero_shell_base)
set(PLATTERO_FUZZ_DEPS_help plattero_toolkit)
set(PLATTERO_FUZZ_DEPS_csv_import plattero_fuzz_cards plattero_exchange)
set(PLATTERO_FUZZ_DEPS_discogs_import plattero_fuzz_cards plattero_exchange)
set(PLATTERO_FUZZ_DEPS_terminfo plattero_terminal)

# Shared by the targets and the replay driver.
plattero_library(plattero_fuzz_support
  SOURCES ${PLATTERO_FUZZ_DIR}/fuzz_support.cpp
  DEPS
)
target_include_directories(plattero_fuzz_support PUBLIC ${PLATTERO_FUZZ_DIR})

# The card file targets' reader of raw card files and engine session.
plattero_library(plattero_fuzz_cards
  SOURCES ${PLATTERO_FUZZ_DIR}/card_check.cpp ${PLATTERO_FUZZ_DIR}/card_session.cpp
  DEPS plattero_fuzz_support plattero_storage
)

# Writes the seed corpus of every target from the project's fixtures:
# fuzz_make_seeds <folder> <fixtures folder>.
add_executable(fuzz_make_seeds ${PLATTERO_FUZZ_DIR}/make_seeds.cpp)
target_link_libraries(fuzz_make_seeds PRIVATE plattero_fuzz_cards plattero_shell_base plattero_exchange)
plattero_warnings(fuzz_make_seeds)
