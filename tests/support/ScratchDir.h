// A fresh folder under the system's temporary folder for one test's files,
// removed with all it holds when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ScratchDir {
public:
    ScratchDir();  // open to every user: a test may run its program as nobody
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The full path of a name in the folder; nothing is made.
    std::string file(const std::string& name) const;
    // Writes a file (making the folders of a relative name on the way) and returns its full path.
    std::string write(const std::string& name, std::string_view bytes) const;
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace test_support
