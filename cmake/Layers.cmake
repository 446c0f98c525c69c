# The layers of src/ and what each may use. This table is the one place the
# arrows are written: src/CMakeLists.txt links each folder's library to the
# layers listed here, and CheckLayers.cmake fails the tests when a file
# includes a header of a layer that is not listed for its own.
#
# A layer is a folder under src/; "x/gui" is the window half of feature x.
# Arrows run down only: platform is the ground, app the top.
set(VARSKAD_LAYERS
    platform
    base
    widgets
    users users/gui
    protection protection/gui
    periods periods/gui
    exports exports/gui
    backup backup/gui
    app)

set(VARSKAD_USES_platform)
set(VARSKAD_USES_base platform)
set(VARSKAD_USES_widgets base platform)

set(VARSKAD_USES_users base platform)
set(VARSKAD_USES_users/gui users widgets base platform)

set(VARSKAD_USES_protection users base platform)
set(VARSKAD_USES_protection/gui protection users users/gui widgets base platform)

set(VARSKAD_USES_periods base platform)
set(VARSKAD_USES_periods/gui periods widgets base platform)

set(VARSKAD_USES_exports periods base platform)
set(VARSKAD_USES_exports/gui exports periods widgets base platform)

set(VARSKAD_USES_backup base platform)
set(VARSKAD_USES_backup/gui backup widgets base platform)

set(VARSKAD_USES_app
    backup/gui backup exports/gui exports periods/gui periods
    protection/gui protection users/gui users widgets base platform)

# Layers without widgets: the headless modes and the small commands link only
# these.
set(VARSKAD_HEADLESS_LAYERS platform base users protection periods exports backup)

function(varskad_layer_target layer out)
    string(REPLACE "/" "_" name "${layer}")
    set(${out} varskad_${name} PARENT_SCOPE)
endfunction()
