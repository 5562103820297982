// Prints the library's identity and decodes a few error codes through it.
#include <KyraxLibrary/KyraxLibrary.h>

#include <cstdio>

using namespace KyraxLibrary;

// Prints the library's identity, then a short table of error codes with their names and
// descriptions, and exits with 0.
int main()
{
    // A default server is enough for these identity and error-description queries.
    KyraxServer server;
    std::printf("KyraxLibrary part %s, %s, built %s\n", server.LibraryPartNumber().c_str(),
                server.LibraryVersion().c_str(), server.LibraryBuildDate().c_str());

    // The codes come from the library's own error enumeration, so their names and numbers always
    // match it.
    const eKyraxErrors codes[] = {eKyraxErrors::NoError, eKyraxErrors::Timeout,
                                  eKyraxErrors::Checksum, eKyraxErrors::UnderRange,
                                  eKyraxErrors::OverAndUnderRange};
    for (eKyraxErrors code : codes) {
        const int value = static_cast<int>(code);
        // %05X pads the hex code to at least five digits and %-20s left-aligns the name in 20
        // columns, so the descriptions line up.
        std::printf("  0x%05X %-20s %s\n", value, eKyraxErrors_ToString(code).c_str(),
                    server.GetErrorDescription(value).c_str());
    }
    return 0;
}
