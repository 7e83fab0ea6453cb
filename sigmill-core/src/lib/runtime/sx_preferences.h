#pragma once
// sx_preferences: a store of string values in which every key is one file,
// kept under <application-data directory>/.sigmill/prefs/<key>.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// Per-key preference files. A key is a plain file name: `get` and `set`
// refuse an empty key, a key holding "/" and the key "..", with
// std::invalid_argument. Not thread-safe: `get` returns a process-wide buffer
// that the next `get` overwrites, and callers must not run `get` or `set`
// concurrently.
class sx_preferences {
  public:
    // The key's value (at most its first 1023 bytes), or null when its file
    // cannot be opened or read. Valid until the next call of `get`.
    static const char* get(const char* key);

    // Writes the value to the key's file, creating ".sigmill" and "prefs"
    // when missing. A directory that cannot be inspected or created raises
    // std::filesystem::filesystem_error and writes nothing; a failed open or
    // write of the file is only reported on stderr.
    static void set(const char* key, const char* value);

  private:
    static const char* pathname(const char* key);
};
