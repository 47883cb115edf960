# Turns a command's --help text into pieces of its manual page, so that the two cannot drift apart.
#
# The help text has this shape:
#   Usage: NAME [OPTIONS] [ARGS]        -> HELP_SYNOPSIS
#   lines up to the first blank line    -> HELP_DESCRIPTION
#   Title:                              -> HELP_<TITLE> (upper case, blanks as _), holding
#     TERM  text                        ->   a tagged paragraph, TERM in bold or italic
#        more text                      ->   (a deeper line goes on with the paragraph above)
#   plain text                          ->   a paragraph (lines that follow each other join it)
# Option names (-x, --word) are set in bold, the usage line's upper-case words (FILE) in italic.

# Sets VAR to LINE with roff's special characters escaped and options and arguments marked.
function(_brakolin_roff_text VAR LINE ARGUMENTS)
  # Marks first, as placeholders, since escaping adds backslashes that the patterns would see.
  string(REGEX REPLACE "(^|[[ (\"])(--?[a-z][a-z0-9-]*|--)([] ,.:;)\"]|$)" "\\1@@B@@\\2@@R@@\\3" LINE "${LINE}")
  foreach(Argument IN LISTS ARGUMENTS)
    string(REGEX REPLACE "(^|[^A-Za-z])(${Argument})([^A-Za-z]|$)" "\\1@@I@@\\2@@R@@\\3" LINE "${LINE}")
  endforeach()
  string(REPLACE "\\" "\\e" LINE "${LINE}")
  string(REPLACE "-" "\\-" LINE "${LINE}")
  string(REPLACE "@@B@@" "\\fB" LINE "${LINE}")
  string(REPLACE "@@I@@" "\\fI" LINE "${LINE}")
  string(REPLACE "@@R@@" "\\fR" LINE "${LINE}")
  # A line that starts with a dot or an apostrophe would be read as a request.
  if(LINE MATCHES "^[.']")
    set(LINE "\\&${LINE}")
  endif()
  set(${VAR} "${LINE}" PARENT_SCOPE)
endfunction()

# Reads HELP_FILE and sets HELP_SYNOPSIS, HELP_DESCRIPTION and one HELP_<TITLE> per section in
# the caller's scope; HELP_SECTIONS lists the section variables that were set.
function(brakolin_help_to_roff HELP_FILE)
  file(READ "${HELP_FILE}" Text)
  if(NOT Text MATCHES "^Usage: ([^ \n]+)([^\n]*)\n")
    message(FATAL_ERROR "${HELP_FILE}: the first line must be \"Usage: NAME ...\"")
  endif()
  set(Name "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" Rest)
  string(LENGTH "${CMAKE_MATCH_0}" Start)
  # The arguments are the upper-case words of the usage line.
  string(REGEX MATCHALL "[A-Z][A-Z0-9_]+" Arguments "${Rest}")
  _brakolin_roff_text(Rest "${Rest}" "${Arguments}")
  string(REPLACE "-" "\\-" Name "${Name}")
  set(Synopsis ".B ${Name}\n${Rest}")

  # Walk the lines after the usage line; list commands are avoided since the text may hold ';'.
  string(SUBSTRING "${Text}" ${Start} -1 Text)
  set(Description "")
  set(Section "")          # variable of the section being read; empty in the description
  set(Sections "")
  set(InDescription TRUE)
  set(Indent -1)           # indentation of the current term's line; -1 outside a term, -2 in plain text
  while(NOT Text STREQUAL "")
    string(FIND "${Text}" "\n" End)
    if(End EQUAL -1)
      set(Line "${Text}")
      set(Text "")
    else()
      string(SUBSTRING "${Text}" 0 ${End} Line)
      math(EXPR End "${End} + 1")
      string(SUBSTRING "${Text}" ${End} -1 Text)
    endif()

    if(Line STREQUAL "")
      set(InDescription FALSE)
      set(Indent -1)
    elseif(InDescription)
      _brakolin_roff_text(Line "${Line}" "${Arguments}")
      string(APPEND Description "${Line}\n")
    elseif(Line MATCHES "^([A-Z][A-Za-z ]*):$")
      string(TOUPPER "${CMAKE_MATCH_1}" Title)
      string(REPLACE " " "_" Title "${Title}")
      set(Section "HELP_${Title}")
      set(${Section} "")
      list(APPEND Sections ${Section})
      set(Indent -1)
    elseif(Section STREQUAL "")
      message(FATAL_ERROR "${HELP_FILE}: text outside a section: ${Line}")
    elseif(Line MATCHES "^( +)([^ ].*[^ ]|[^ ]) ( +)([^ ].*)$")
      # A term, two or more blanks, and its text.
      string(LENGTH "${CMAKE_MATCH_1}" Indent)
      set(Term "${CMAKE_MATCH_2}")
      set(Body "${CMAKE_MATCH_4}")
      _brakolin_roff_text(Term "${Term}" "${Arguments}")
      _brakolin_roff_text(Body "${Body}" "${Arguments}")
      string(APPEND ${Section} ".TP\n${Term}\n${Body}\n")
    elseif(Line MATCHES "^( +)([^ ].*)$")
      string(LENGTH "${CMAKE_MATCH_1}" Depth)
      if(Indent LESS 0 OR NOT Depth GREATER Indent)
        message(FATAL_ERROR "${HELP_FILE}: an indented line that goes on no term: ${Line}")
      endif()
      _brakolin_roff_text(Body "${CMAKE_MATCH_2}" "${Arguments}")
      string(APPEND ${Section} "${Body}\n")
    else()
      # Plain lines that follow each other make one paragraph.
      _brakolin_roff_text(Body "${Line}" "${Arguments}")
      if(Indent EQUAL -2)
        string(APPEND ${Section} "${Body}\n")
      else()
        string(APPEND ${Section} ".PP\n${Body}\n")
      endif()
      set(Indent -2)
    endif()
  endwhile()

  set(HELP_SYNOPSIS "${Synopsis}" PARENT_SCOPE)
  string(REGEX REPLACE "\n$" "" Description "${Description}")
  set(HELP_DESCRIPTION "${Description}" PARENT_SCOPE)
  foreach(S IN LISTS Sections)
    string(REGEX REPLACE "\n$" "" ${S} "${${S}}")
    set(${S} "${${S}}" PARENT_SCOPE)
  endforeach()
  set(HELP_SECTIONS "${Sections}" PARENT_SCOPE)
endfunction()

# Writes OUTPUT from the manual page TEMPLATE, whose @HELP_...@ places take the pieces of
# HELP_FILE; every section of the help must have its place in the page.
function(brakolin_configure_man_page HELP_FILE TEMPLATE OUTPUT)
  brakolin_help_to_roff("${HELP_FILE}")
  file(READ "${TEMPLATE}" Page)
  foreach(S IN LISTS HELP_SECTIONS ITEMS HELP_SYNOPSIS HELP_DESCRIPTION)
    if(NOT Page MATCHES "@${S}@")
      message(FATAL_ERROR "${TEMPLATE} has no place @${S}@ for that part of ${HELP_FILE}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${HELP_FILE}")
  configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
endfunction()
