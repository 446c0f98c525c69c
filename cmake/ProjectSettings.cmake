# Shared compile settings: every target links varskad_settings instead of
# touching the global flags.
add_library(varskad_settings INTERFACE)
target_compile_features(varskad_settings INTERFACE cxx_std_20)
target_compile_options(varskad_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
target_compile_definitions(varskad_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

option(VARSKAD_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
if(VARSKAD_SANITIZE)
    target_compile_options(varskad_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(varskad_settings INTERFACE -fsanitize=address,undefined)
endif()
