/*
 * Sets KYRAX_ERROR_DICTIONARY to a dictionary beside the running program, found through
 * /proc/self/exe, and only when neither the variable nor the library's default dictionary exists.
 * Any filesystem error leaves the environment unchanged.
 */
#include "ErrorDictionary.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <cstdlib>
#include <filesystem>

namespace kyrax {

void useDictionaryBesideProgram()
{
    namespace fs = std::filesystem;
    if (std::getenv("KYRAX_ERROR_DICTIONARY") != nullptr)
        return;
    std::error_code error;
    if (fs::exists(KyraxLibrary::errorDictionaryPath(), error))
        return;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    // Two parent_path steps turn <prefix>/bin/kyrax into <prefix>.
    const fs::path beside =
        program.parent_path().parent_path() / "share" / "kyraxlinuxlibrary" / "languages" / "ErrLang_en.dat";
    if (fs::exists(beside, error))
        setenv("KYRAX_ERROR_DICTIONARY", beside.c_str(), 1);
}

} // namespace kyrax
