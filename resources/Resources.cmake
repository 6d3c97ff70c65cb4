# The product's built-in resources, one function per library whose code looks them up. Resources
# belong to programs (cmake/OxResources.cmake), so every program that links such a library calls
# its function.

# The skin model (eko_skin):
#   "DEFAULT_LOGO" (type "PNG"): the logo of a theme when neither it nor the default theme has one,
#   drawn by images/make_default_logo.py.
#   "CONVERTER_COMMON.PLAYLIST.SUMMARY" (RT_RCDATA): the playlist's summary view that the upgrade
#   to 4000 adds to a skin, a UTF-8 view file.
function(eko_skin_add_resources program)
  ox_add_resources(${program} NAME SkinModelResources FILES
    DEFAULT_LOGO PNG ${CMAKE_SOURCE_DIR}/resources/images/default_logo.png
    CONVERTER_COMMON.PLAYLIST.SUMMARY RT_RCDATA
      ${CMAKE_SOURCE_DIR}/resources/views/converter_common.playlist.summary.xml)
endfunction()
