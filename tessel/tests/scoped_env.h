#pragma once
// Test helpers that undo what they change: a temporary directory removed
// with its contents, and environment variables restored on scope exit.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessel_test {

// A fresh directory under the system's temporary directory.
class temp_dir {
  public:
    temp_dir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        d_path = buffer.data();
    }
    ~temp_dir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(d_path, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return d_path; }

    // Writes text to a file below the directory, making its parents.
    std::string write(const std::string& relative, const std::string& text) const
    {
        const std::filesystem::path file = std::filesystem::path(d_path) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << text;
        return file.string();
    }

  private:
    std::string d_path;
};

// Sets (or, with a null value, unsets) an environment variable for the scope.
class scoped_env {
  public:
    scoped_env(const char* name, const char* value) : d_name(name)
    {
        const char* old = std::getenv(name);
        d_had = old != nullptr;
        if (d_had)
            d_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~scoped_env()
    {
        if (d_had)
            setenv(d_name.c_str(), d_old.c_str(), 1);
        else
            unsetenv(d_name.c_str());
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

  private:
    std::string d_name;
    std::string d_old;
    bool d_had;
};

} // namespace tessel_test
