# Sources compiled alone, outside the unity batches (kavrik_unity_guard in
# cmake/kavrik.cmake): their file-local names (helpers in an anonymous
# namespace, constants) clash with those of a file beside them in a batch.
# When a new file breaks a batch with "redefinition of", add it here.

# Every stock's file names its tables alike (TINT, XS, PUSH, ...).
set(KAVRIK_COMPILED_ALONE_FOLDERS "^src/film/stocks/")

set(KAVRIK_COMPILED_ALONE
  bench/app/session_bench.cpp
  bench/app/show_photo_bench.cpp
  bench/app/window_bench.cpp
  bench/film/render_bench.cpp
  bench/photo/export_bench.cpp
  src/app/styles_ui/list.cpp
  src/app/widgets/dialog.cpp
  src/app/widgets/section_header.cpp
  src/app/widgets/typing_rules.cpp
  src/app/windows/settings/defaults.cpp
  src/decode/png_read.cpp
  src/window_link/listen.cpp
  tests/app/document/session_saver_test.cpp
  tests/app/panel/develop/value_menus_test.cpp
  tests/app/document/presets_test.cpp
  tests/app/shell/kavrik_app_test.cpp
  tests/app/widgets/typing_test.cpp
  tests/app/widgets/value_box_test.cpp
  tests/app/workers/render/queue_test.cpp
  tests/app/workers/render/thread_test.cpp
  tests/decode/decode_test.cpp
  tests/window/secondary_windows_window_test.cpp
  tests/decode/heif_test.cpp
  tests/e2e/lut_test.cpp
  tests/export/job_test.cpp
  tests/export/writer_test.cpp
  tests/film/adjacency_test.cpp
  tests/film/grain/grain_test.cpp
  tests/film/halation/halation_test.cpp
  tests/main/entry_test.cpp
  tests/main/window_start_test.cpp
  tests/main/window_start_x_test.cpp
  tests/mcp/library_test.cpp
  tests/mcp/window_tools_test.cpp
  tests/request/check_test.cpp
  tests/request/request_test.cpp
  tests/suggest/suggest_test.cpp
  tests/window/export_kill_test.cpp
  tests/window/export_window_test.cpp
  tests/window/headless_test.cpp
  tests/window/kavrik_desktop_test.cpp
  tests/window/kavrik_window_test.cpp
  tests/window/panel_window_test.cpp
  tests/window/search_window_test.cpp
  tests/window/styles_window_test.cpp
  tests/window_link/harness.cpp
  tests/window_link/link_test.cpp
  tests/window_link/wire_test.cpp
)
