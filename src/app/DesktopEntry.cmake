# Writes the desktop entry: TEMPLATE with @MIME_TYPES@ replaced by what TOOL prints
# (the table of formats' MIME types), into OUTPUT.
execute_process(COMMAND ${TOOL} OUTPUT_VARIABLE MIME_TYPES OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
