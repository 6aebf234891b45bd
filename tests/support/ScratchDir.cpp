/*
 * Makes a uniquely named folder under the system's temporary directory, writes test files into it,
 * and removes the whole tree when the object goes.
 */
#include "ScratchDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sondrel-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    path_ = pattern;
    // mkdtemp gives mode 0700; a child running as another user must be able to enter.
    chmod(path_.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDir::write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path full = std::filesystem::path(path_) / name;
    // A name such as "a/b.sam" gets its subfolder here.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so the check below also catches a late write error, such as a full disk.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + full.string());
    return full.string();
}

std::string ScratchDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
