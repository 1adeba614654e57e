// The documentation catalogue's uninstall step: removes every document
// registered under an OMF file name from the docs list, from the content
// lists of the documents' locales and from the TOC and index folders of the
// catalogue data folder.  Linked into the catalogue program, which calls
// uninstall() and provides pgl_warning().
#pragma once

extern "C" {

// verbose is handed on to the warnings.
void uninstall(const char *omf_name, const char *data_dir, int verbose);

// The catalogue program's warning routine: a translated format with one
// argument.
void pgl_warning(int verbose, const char *format, const char *argument);
}
