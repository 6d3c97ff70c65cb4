# The product's built-in resources, one function per library whose code looks them up. Resources
# belong to programs (cmake/OxResources.cmake), so every program that links such a library calls
# its function.

# The skin model (eko_skin):
#   "DEFAULT_LOGO" (type "PNG"): the logo of a theme when neither it nor the default theme has one,
#   drawn by images/make_default_logo.py.
#   "DEFAULT_ALBUM_ART" (type "PNG"): the album art of the screens' preview, 512 x 512, drawn by
#   images/make_default_album_art.py.
#   "CONVERTER_COMMON.PLAYLIST.SUMMARY" (RT_RCDATA): the playlist's summary view that the upgrade
#   to 4000 adds to a skin, a UTF-8 view file.
#   "GLYPH_" + a skinned control's name after "TEKO" (RT_BITMAP): the component palette's 22 x 22
#   glyphs, drawn by images/glyphs/make_glyphs.py.
function(eko_skin_add_resources program)
  set(glyphs ${CMAKE_SOURCE_DIR}/resources/images/glyphs)
  ox_add_resources(${program} NAME SkinModelResources FILES
    DEFAULT_LOGO PNG ${CMAKE_SOURCE_DIR}/resources/images/default_logo.png
    DEFAULT_ALBUM_ART PNG ${CMAKE_SOURCE_DIR}/resources/images/default_album_art.png
    CONVERTER_COMMON.PLAYLIST.SUMMARY RT_RCDATA
      ${CMAKE_SOURCE_DIR}/resources/views/converter_common.playlist.summary.xml
    # The component palette's glyphs.
    GLYPH_SKINNEDBUTTON RT_BITMAP ${glyphs}/skinnedbutton.bmp
    GLYPH_SKINNEDCONTAINER RT_BITMAP ${glyphs}/skinnedcontainer.bmp
    GLYPH_SKINNEDSCROLLVIEW RT_BITMAP ${glyphs}/skinnedscrollview.bmp
    GLYPH_SKINNEDHORIZONTALSCROLLVIEW RT_BITMAP ${glyphs}/skinnedhorizontalscrollview.bmp
    GLYPH_SKINNEDPAGINATEDCONTAINER RT_BITMAP ${glyphs}/skinnedpaginatedcontainer.bmp
    GLYPH_SKINNEDCONTROL RT_BITMAP ${glyphs}/skinnedcontrol.bmp
    GLYPH_SKINNEDIMAGEDISPLAY RT_BITMAP ${glyphs}/skinnedimagedisplay.bmp
    GLYPH_SKINNEDEQUALIZERDISPLAY RT_BITMAP ${glyphs}/skinnedequalizerdisplay.bmp
    GLYPH_SKINNEDLABEL RT_BITMAP ${glyphs}/skinnedlabel.bmp
    GLYPH_SKINNEDSLIDER RT_BITMAP ${glyphs}/skinnedslider.bmp
    GLYPH_SKINNEDWAVEFORMSLIDER RT_BITMAP ${glyphs}/skinnedwaveformslider.bmp
    GLYPH_SKINNEDTABS RT_BITMAP ${glyphs}/skinnedtabs.bmp
    GLYPH_SKINNEDEDIT RT_BITMAP ${glyphs}/skinnededit.bmp)
endfunction()

# The theme tables as the programs carry them: themes/light.txt and themes/dark.txt with each
# texture's art folder packed into its image-set stream by ox_pack_theme_table (PackThemeTable.cpp),
# at build time, into ${CMAKE_BINARY_DIR}/resources/themes/. Made once for all programs.
function(oxc_ui_pack_theme_tables)
  if(TARGET oxc_theme_tables)
    return()
  endif()
  add_executable(ox_pack_theme_table ${CMAKE_SOURCE_DIR}/resources/PackThemeTable.cpp)
  target_link_libraries(ox_pack_theme_table PRIVATE oxc_ui)
  set(themes ${CMAKE_SOURCE_DIR}/resources/themes)
  set(packed)
  foreach(theme light dark)
    file(GLOB_RECURSE art CONFIGURE_DEPENDS ${themes}/art/*)
    set(output ${CMAKE_BINARY_DIR}/resources/themes/${theme}.txt)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources/themes
                       COMMAND ox_pack_theme_table ${themes}/${theme}.txt ${output}
                       DEPENDS ox_pack_theme_table ${themes}/${theme}.txt ${art}
                       COMMENT "Packing the ${theme} theme table"
                       VERBATIM)
    list(APPEND packed ${output})
  endforeach()
  add_custom_target(oxc_theme_tables DEPENDS ${packed})
endfunction()

# The UI framework (oxc_ui):
#   "CR_DRAGREMOVE" and "CR_DRAGLINK" (RT_CURSOR): the drag cursors that the root theme collection
#   puts into the screen's cursor table as -31 and -32, drawn by cursors/make_cursors.py.
#   "OXCDEFAULTSKIN" and "OXCDEFAULTSKIN_DARK" (RT_RCDATA): the light and dark theme tables the
#   root collection loads (themes/*.txt, packed by oxc_ui_pack_theme_tables; the art drawn by
#   tools/ThemeArt/make_theme_art.py).
function(oxc_ui_add_resources program)
  oxc_ui_pack_theme_tables()
  set(cursors ${CMAKE_SOURCE_DIR}/resources/cursors)
  ox_add_resources(${program} NAME UIResources FILES
    CR_DRAGREMOVE RT_CURSOR ${cursors}/drag_remove.cur
    CR_DRAGLINK RT_CURSOR ${cursors}/drag_link.cur
    OXCDEFAULTSKIN RT_RCDATA ${CMAKE_BINARY_DIR}/resources/themes/light.txt
    OXCDEFAULTSKIN_DARK RT_RCDATA ${CMAKE_BINARY_DIR}/resources/themes/dark.txt)
  add_dependencies(${program} oxc_theme_tables)
endfunction()

# The new-project template, "Data/Template.oxsm" beside the program: the archive of the files under
# Data/Template/ (skin.xml, the default and the night theme, the views of every screen; the images
# drawn by Data/make_template_images.py),
# members sorted, packed at build time by our own ZIP layer (PackArchive.cpp). Programs that share
# a folder share one archive.
function(eko_skin_add_template program)
  if(NOT TARGET ox_pack_archive)
    add_executable(ox_pack_archive ${CMAKE_SOURCE_DIR}/resources/PackArchive.cpp)
    target_link_libraries(ox_pack_archive PRIVATE platform_rtl)
  endif()
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${program} BINARY_DIR)
  endif()
  set(archive ${folder}/Data/Template.oxsm)
  string(MAKE_C_IDENTIFIER "${archive}" key)
  get_property(made GLOBAL PROPERTY EKO_TEMPLATE_${key})
  if(NOT made)
    set(source ${CMAKE_SOURCE_DIR}/resources/Data/Template)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
    add_custom_command(OUTPUT ${archive}
                       COMMAND ox_pack_archive ${source} ${archive}
                       DEPENDS ox_pack_archive ${files}
                       COMMENT "Packing Data/Template.oxsm for ${program}"
                       VERBATIM)
    set(made eko_template_${program})
    add_custom_target(${made} DEPENDS ${archive})
    set_property(GLOBAL PROPERTY EKO_TEMPLATE_${key} ${made})
  endif()
  add_dependencies(${program} ${made})
endfunction()

# The language files, "Langs/*.lng" beside the program, where the localisation looks for them
# (the program's folder + "Langs/"). Programs that share a folder share one copy.
function(eko_skin_add_languages program)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${program} BINARY_DIR)
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" key)
  get_property(made GLOBAL PROPERTY EKO_LANGUAGES_${key})
  if(NOT made)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Langs/*.lng)
    set(outputs)
    foreach(file IN LISTS files)
      get_filename_component(name ${file} NAME)
      add_custom_command(OUTPUT ${folder}/Langs/${name}
                         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${folder}/Langs/${name}
                         DEPENDS ${file}
                         VERBATIM)
      list(APPEND outputs ${folder}/Langs/${name})
    endforeach()
    set(made eko_languages_${program})
    add_custom_target(${made} DEPENDS ${outputs})
    set_property(GLOBAL PROPERTY EKO_LANGUAGES_${key} ${made})
  endif()
  add_dependencies(${program} ${made})
endfunction()
