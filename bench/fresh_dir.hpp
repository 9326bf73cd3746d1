#pragma once
// A bench run's own data folder: made fresh under the temporary folder with a unique name, so
// that runs side by side never share a save, and removed with everything in it when the run ends
// (an early return or an exception included).
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kerbside::bench {

class FreshDir {
public:
    explicit FreshDir(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a data folder under " + pattern);
        path_ = pattern;
    }
    ~FreshDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FreshDir(const FreshDir&) = delete;
    FreshDir& operator=(const FreshDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kerbside::bench
