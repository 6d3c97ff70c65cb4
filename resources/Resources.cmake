# The product's built-in resources, one function per library whose code looks them up. Resources
# belong to programs (cmake/OxResources.cmake), so every program that links such a library calls
# its function.

# The skin model (eko_skin):
#   "DEFAULT_LOGO" (type "PNG"): the logo of a theme when neither it nor the default theme has one,
#   drawn by images/make_default_logo.py.
function(eko_skin_add_resources program)
  ox_add_resources(${program} NAME SkinModelResources FILES
    DEFAULT_LOGO PNG ${CMAKE_SOURCE_DIR}/resources/images/default_logo.png)
endfunction()
