# cmake -DDICTIONARY=<brimvel.xml> -DOUTPUT=<brimvel.desktop> -P DesktopEntry.cmake
# Writes the program's desktop entry with its texts in every language of the
# dictionary: the name, the generic name, the comment, and the name of the
# action that ends a program running in the background.
set(locales
  "English=" "Deutsch=de" "Dansk=da" "Français=fr" "Italiano=it" "Norsk=nb" "Svenska=sv" "Suomi=fi"
  "简体中文=zh_CN" "繁體中文=zh_TW" "日本語=ja" "ภาษาไทย=th")
set(keys MainWindowName DesktopGenericName DesktopComment MsgCloseProgramMenu)
list(JOIN keys "|" key_pattern)

file(STRINGS ${DICTIONARY} lines ENCODING UTF-8
     REGEX "<Language LangName=|<Message Name=\"(${key_pattern})\" Content=")
set(locale "")
foreach(line IN LISTS lines)
  if(line MATCHES "<Language LangName=\"([^\"]*)\"")
    set(language ${CMAKE_MATCH_1})
    set(locale "-")
    foreach(pair IN LISTS locales)
      if(pair MATCHES "^${language}=(.*)$")
        set(locale "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    if(locale STREQUAL "-")
      message(FATAL_ERROR "DesktopEntry: no locale for the language ${language}")
    endif()
  elseif(line MATCHES "<Message Name=\"([^\"]*)\" Content=\"([^\"]*)\"")
    set(key ${CMAKE_MATCH_1})
    set(text "${CMAKE_MATCH_2}")
    foreach(entity "&quot;=\"" "&apos;='" "&lt;=<" "&gt;=>" "&amp;=&")
      string(REGEX MATCH "^([^=]*)=(.*)$" ignored "${entity}")
      string(REPLACE "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" text "${text}")
    endforeach()
    string(REPLACE "\\" "\\\\" text "${text}")
    if(locale STREQUAL "")
      set(suffix "")
    else()
      set(suffix "[${locale}]")
    endif()
    string(APPEND ${key}_lines "${key}${suffix}=${text}\n")
  endif()
endforeach()
foreach(key IN LISTS keys)
  if(NOT ${key}_lines)
    message(FATAL_ERROR "DesktopEntry: the dictionary has no ${key}")
  endif()
endforeach()
string(REGEX REPLACE "(^|\n)MainWindowName" "\\1Name" name "${MainWindowName_lines}")
string(REGEX REPLACE "(^|\n)DesktopGenericName" "\\1GenericName" generic_name "${DesktopGenericName_lines}")
string(REGEX REPLACE "(^|\n)DesktopComment" "\\1Comment" comment "${DesktopComment_lines}")
string(REGEX REPLACE "(^|\n)MsgCloseProgramMenu" "\\1Name" unload_name "${MsgCloseProgramMenu_lines}")

file(WRITE ${OUTPUT}.new
  "[Desktop Entry]\n"
  "Type=Application\n"
  "${name}"
  "${generic_name}"
  "${comment}"
  "Exec=brimvel\n"
  "Icon=brimvel\n"
  "Terminal=false\n"
  "Categories=Utility;Archiving;\n"
  "Actions=UnloadInvisible;\n"
  "\n"
  "[Desktop Action UnloadInvisible]\n"
  "${unload_name}"
  "Exec=brimvel -UnloadInvisible\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
