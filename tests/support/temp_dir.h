#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// A fresh directory that is the current working directory while the object lives. A process
// started meanwhile makes its own inside this one: a death test's child ends with _Exit and
// never removes its folder, so the parent's removal takes it along.
class TempWorkingDir {
  public:
    TempWorkingDir() {
        const char* outer = std::getenv(outerVariable);
        if (outer)
            outer_ = outer;
        const std::filesystem::path base = outer && std::filesystem::is_directory(outer)
                                               ? std::filesystem::path(outer)
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quiltra-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        ::setenv(outerVariable, path_.c_str(), 1);
    }
    ~TempWorkingDir() {
        if (outer_)
            ::setenv(outerVariable, outer_->c_str(), 1);
        else
            ::unsetenv(outerVariable);
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    static constexpr const char* outerVariable = "QUILTRA_TEST_FOLDER";
    std::filesystem::path path_;
    std::filesystem::path previous_;
    std::optional<std::string> outer_;
};
