# The configuration's flash operations are exported by the library.
#   cmake -DLIBRARY=libVantel1.so -P FlashExportCheck.cmake
execute_process(COMMAND nm -D -C --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
foreach(name IN ITEMS
    "zent::configuration::BaseConfiguration::saveConfigToFlash()"
    "zent::configuration::BaseConfiguration::savePartToFlash(bool, int, bool, unsigned int)"
    "zent::configuration::BaseConfiguration::restoreFromFlash(bool&, zent::configuration::BaseConfiguration::ConfigState&, bool&)"
    "zent::configuration::BaseConfiguration::restorePartFromFlash(bool, bool, int, unsigned int, bool&, bool&)"
    "zent::configuration::getFlashDriverInstance()")
  string(FIND "${table}" " ${name}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "libVantel1.so does not export ${name}")
  endif()
endforeach()
