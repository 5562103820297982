// Files around the network-document tests: the checked-in documents, a file's
// bytes, and a directory of its own for each test's documents.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace KyraxDocumentTest {

inline std::string dataFile(const std::string& name) { return std::string(KYRAX_DOCUMENT_DATA) + "/" + name; }

inline std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Removed with everything in it when the test ends.
class DocumentDirectory {
public:
    DocumentDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kyrax-document-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
    }
    ~DocumentDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    DocumentDirectory(const DocumentDirectory&) = delete;
    DocumentDirectory& operator=(const DocumentDirectory&) = delete;

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

private:
    std::filesystem::path dir;
};

} // namespace KyraxDocumentTest
