#include <sx_preferences.h>

#include <sx_sys_paths.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

const size_t VALUE_BUFFER_SIZE = 1024;

std::string s_path;
char s_value[VALUE_BUFFER_SIZE];

// Joins two path pieces with one "/" between them, unless the left side is
// empty or already ends in "/", or the right side starts with "/".
void append_path(std::string& left, const char* right)
{
    if (*right == '\0')
        return;
    if (!left.empty() && left.back() != '/' && right[0] != '/')
        left += '/';
    left += right;
}

// Creates the directory when the path is not one; file-system errors
// (no permission, a plain file in the way) pass to the caller.
void ensure_directory(const std::string& path)
{
    if (!std::filesystem::is_directory(path))
        std::filesystem::create_directory(path);
}

// A key names one file inside "prefs": an empty key, a slash (which also
// makes a key absolute) or the parent-directory name would reach another.
void check_key(const char* operation, const char* key)
{
    if (key && *key != '\0' && std::strchr(key, '/') == nullptr && std::strcmp(key, "..") != 0)
        return;
    throw std::invalid_argument(std::string("sx_preferences::") + operation + ": invalid key \"" +
                                (key ? key : "") + "\" (a key is a plain file name)");
}

} // namespace

const char* sx_preferences::pathname(const char* key)
{
    s_path = sx_appdata_path();
    append_path(s_path, ".sigmill");
    append_path(s_path, "prefs");
    append_path(s_path, key);
    return s_path.c_str();
}

const char* sx_preferences::get(const char* key)
{
    check_key("get", key);
    const char* path = pathname(key);
    FILE* fp = std::fopen(path, "r");
    if (!fp) {
        std::perror(path);
        return nullptr;
    }
    std::memset(s_value, 0, sizeof(s_value));
    size_t ret = std::fread(s_value, 1, sizeof(s_value) - 1, fp);
    if (ret == 0 && std::ferror(fp)) {
        std::perror(path);
        std::fclose(fp);
        return nullptr;
    }
    std::fclose(fp);
    return s_value;
}

void sx_preferences::set(const char* key, const char* value)
{
    check_key("set", key);
    std::string dir = sx_appdata_path();
    append_path(dir, ".sigmill");
    ensure_directory(dir);
    append_path(dir, "prefs");
    ensure_directory(dir);

    const char* path = pathname(key);
    FILE* fp = std::fopen(path, "w");
    if (!fp) {
        std::perror(path);
        return;
    }
    size_t len = std::strlen(value);
    size_t ret = std::fwrite(value, 1, len, fp);
    if (ret == 0 && std::ferror(fp))
        std::perror(path);
    // A buffered write may fail only when it is flushed.
    if (std::fclose(fp) != 0 && ret != 0)
        std::perror(path);
}
