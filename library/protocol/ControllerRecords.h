// Answers of an interface controller to the controller-level identify and
// get-info commands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace KyraxLibrary {

// The controller's identity: the same three texts a module gives to identify.
// Texts are fixed-width and not terminated; they hold spaces until an answer
// is copied in.
struct ControllerIdentity {
    std::uint32_t Status = 255;
    std::array<char, 10> IdentityText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 12> DeviceTypeText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 5> VersionText{' ', ' ', ' ', ' ', ' '};

    // Copies the 27 identity bytes (identity, device type, version texts).
    void setIdentityBytes(const unsigned char* bytes);
    std::string Identity() const;
    std::string DeviceType() const;
    std::string Version() const;
};

struct ControllerInfo {
    std::uint32_t Status = 255;
    // The 4-character type code ("ETH2", "232I", ...) as a word, first
    // character in the low byte.
    std::uint32_t TypeCode = 0;
    std::uint32_t Version = 0;
    std::array<char, 16> FirstText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 16> SecondText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    void setTypeCode(const unsigned char* fourBytes);
    // The type code as text, cut at the first zero byte.
    std::string TypeText() const;
    std::string FirstTextString() const;
    std::string SecondTextString() const;
};

} // namespace KyraxLibrary
