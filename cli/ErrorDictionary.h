// Where the error texts come from when the tool is installed somewhere other
// than /usr.
#pragma once

namespace kyrax {

// Unless KYRAX_ERROR_DICTIONARY names a dictionary or the library's default
// one exists, points the library at the dictionary installed with this
// program (<prefix>/share/kyraxlinuxlibrary/languages/ErrLang_en.dat beside
// <prefix>/bin/kyrax), when there is one.
void useDictionaryBesideProgram();

} // namespace kyrax
