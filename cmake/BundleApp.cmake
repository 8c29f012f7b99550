# vivo_bundle_app(TARGET SOURCE_DIR APP_DIR): a target that runs vivo-bundle
# on an app's source folder whenever one of its files, the tool or the
# bundler's lockfile changes.
function(vivo_bundle_app target source_dir app_dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_dir}/*)
  set(outputs ${app_dir}/Resources/main.jsbundle ${app_dir}/Resources/main.jsbundle.map
              ${app_dir}/Resources/app.json)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${VIVO_BUNDLE} ${source_dir} ${app_dir}
    DEPENDS ${sources} ${VIVO_BUNDLE_DEPENDS}
    COMMENT "Bundling ${source_dir}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${outputs})
  add_dependencies(${target} vivo_bundler)
endfunction()
