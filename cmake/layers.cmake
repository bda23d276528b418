# The order the libraries stand in, lowest first, and the configure check
# that keeps it (cmake/layercheck.cmake). A library lists only libraries of
# its own layer or a lower one; where a lower one needs something of a
# higher one it owns an interface or hook that the higher one implements or
# registers at start-up. The README's layout table shows the same order.
# Included from the top CMakeLists.txt once every target is defined.

include(${CMAKE_CURRENT_LIST_DIR}/layercheck.cmake)

# FATAL_ERROR fails configure on a breach; WARNING lists the breaches and
# goes on.
set(KES_LAYER_CHECK_MODE "FATAL_ERROR" CACHE STRING "What a breach of the library layers does: FATAL_ERROR or WARNING")
set_property(CACHE KES_LAYER_CHECK_MODE PROPERTY STRINGS FATAL_ERROR WARNING)

kes_check_layers(MODE ${KES_LAYER_CHECK_MODE}
  HARNESS tests fuzz
  LAYERS
    # The platform layer, the Direct3D surface and the system-library
    # stand-ins the plug-ins load.
    "kplatform kd3d11_objects kd3d11 kavrt kmmdevapi kxaudio2 kwaveout kdsound"
    # The graphics and sound plug-ins: the platform and their own common
    # code only.
    "rastermill rastermill_gkglbase rastermill_plugin soundplugin"
    "sessionmix sessionmix_plugin tonebell tonebell_plugin"
    "voicegraph voicegraph_plugin"
    "gk"
    "gknet"
    # Lua argument helpers the render layer uses below the scripting layer.
    "kluabase"
    # The render core, scene, effects and widgets call each other both ways
    # at a fine grain: one library.
    "gkrender"
    "gksound"
    # The shell's low services: cvars, commands, console, program-wide
    # objects, start-up globals.
    "clientbase"
    "wgafnet"
    # The object engine and the object model: one library.
    "objectengine"
    "klua"
    "iup"
    "iuplua5"
    # The shell's composition, phase by phase, and the game run on top.
    "clientinput"
    "clientcamera"
    "clientframe"
    "clientscreens"
    "clientsession"
    "client"
    # The tools' writers and the loopback server.
    "qvawriter bundlewriter oggwriter meshwriter sampleimagegen fontmaker kes_udppeer_core kes_testserver_core")
