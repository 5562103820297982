// kyrax error: the name and description of an error code.
#include "Command.h"
#include "Failure.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// The codes that have names: controller statuses, module refusals and the
// library's own.
constexpr int NamedCodeRanges[][2] = {{0x0, 0xFF}, {0x2100, 0x21FF}, {0x10001, 0x10002}, {0x400000, 0x400000}};

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lowerCased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Decimal, 0x hexadecimal, or an error name in any letter case.
int parseCode(const std::string& text)
{
    // Tries in this order: a number, then an exact name through eKyraxErrors_FromString, then a
    // case-insensitive match over the named ranges.
    const std::string trimmed = StringTrim(text);
    // Requiring more than two characters sends a bare "0x" to the name lookups instead of an empty
    // digit string.
    const bool hex = trimmed.size() > 2 && (trimmed.rfind("0x", 0) == 0 || trimmed.rfind("0X", 0) == 0);
    const std::string digits = hex ? trimmed.substr(2) : trimmed;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    // At most 8 digits fit the unsigned long that stoul returns. For example, "0x2113" gives the
    // digits "2113" in base 16, which is 8467, the same code as decimal "8467".
    if (!digits.empty() && digits.size() <= 8 && digits.find_first_not_of(allowed) == std::string::npos)
        return static_cast<int>(std::stoul(digits, nullptr, hex ? 16 : 10));
    // FromString throws runtime_error for anything that is not an exact name; that is caught so
    // the case-insensitive search can run.
    try {
        return static_cast<int>(eKyraxErrors_FromString(trimmed));
    } catch (const std::runtime_error&) {
    }
    const std::string wanted = lowerCased(trimmed);
    // Only the 515 codes in NamedCodeRanges are scanned. The check for an empty wanted keeps a
    // blank argument from matching a code with an empty name.
    for (const auto& range : NamedCodeRanges)
        for (int code = range[0]; code <= range[1]; ++code)
            if (lowerCased(eKyraxErrors_ToString(static_cast<eKyraxErrors>(code))) == wanted && !wanted.empty())
                return code;
    throw UsageError("'" + text + "' is neither an error code (decimal or 0x hexadecimal) nor an error name");
}

// Returns ExitUsage if any argument could not be parsed. Otherwise it returns ExitFailure if any
// code is unknown, and ExitSuccess if every code was named or described.
int explain(Context& context, const std::vector<std::string>& codes)
{
    const std::string dictionary = errorDictionaryPath();
    // A missing dictionary only produces a warning; names still come from the enum, and
    // descriptions fall back to "Unknown Error".
    if (!std::ifstream(dictionary))
        context.warn("the error dictionary " + dictionary +
                     " cannot be read, so every description is \"Unknown Error\"; set KYRAX_ERROR_DICTIONARY "
                     "to the ErrLang_en.dat file");

    // Each code is answered on its own: one that cannot be read does not
    // keep the others from being shown.
    std::vector<int> parsed;
    bool anyUnreadable = false;
    for (const std::string& text : codes) {
        try {
            parsed.push_back(parseCode(text));
        } catch (const UsageError& error) {
            context.warn(error.what());
            anyUnreadable = true;
        }
    }

    bool anyUnknown = false;
    auto out = context.writer({{"code", true}, {"hex"}, {"name"}, {"description"}});
    for (int code : parsed) {
        const std::string name = eKyraxErrors_ToString(static_cast<eKyraxErrors>(code));
        const std::string description = GetErrorDescriptionInternal(code);
        // 16 bytes hold "0x", up to 8 hex digits and the terminator.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code));
        // A code is unknown only when it has neither a name nor a description; a code with just
        // one of them still gets a row.
        if (name.empty() && description == "Unknown Error") {
            context.warn(std::to_string(code) + " (" + hex + ") is not a known error code");
            anyUnknown = true;
            continue;
        }
        out->add({std::int64_t{code}, std::string(hex), name.empty() ? Field() : Field(name), description});
    }
    out->finish();
    // ExitUsage takes precedence over ExitFailure when both kinds of problem occurred.
    return anyUnreadable ? ExitUsage : anyUnknown ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition errorCommand()
{
    return {"error", "Name and describe error codes", [](CLI::App& command) {
                auto codes = std::make_shared<std::vector<std::string>>();
                // required() makes CLI reject a call with no CODE, so codes is never empty here.
                command.add_option("CODE", *codes, "Decimal (8467), hexadecimal (0x2113) or a name in any case (OverRange, overrange)")
                    ->required();
                command.footer("A module's refusal \"!\" n is code 0x2100 + n.");
                return [codes](Context& context) { return explain(context, *codes); };
            }};
}

} // namespace kyrax
