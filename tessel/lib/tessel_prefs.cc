/*
 * Picks the index of the implementation to bind for a kernel, from a per-user text file or, when
 * that has no entry, from the requirement masks. The first ranking loads the file once into
 * process-wide globals, which later rankings only read. Loading passes over the file twice with
 * the same parser, first to count the entries and then to fill an array of that size.
 */
#include <tessel_prefs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const char CONFIG_SUFFIX[] = "/.tessel/tessel_config";
const size_t LINE_BUFFER = 512; // a longer line is read in pieces of 511 characters
const size_t NAME_COMPARE = 20; // implementation names are told apart by this prefix
const size_t KERNEL_NAME_MAX = sizeof(tessel_pref_record::kernel_name) - 1;
const size_t IMPL_NAME_MAX = sizeof(tessel_pref_record::impl_name) - 1;

// Preferences of this process, loaded once by the first ranking.
std::once_flag prefs_once;
int prefs_loaded = 0;
size_t n_arch_prefs = 0;
tessel_pref_record* tessel_arch_prefs = nullptr;

// Splits off the next whitespace-separated token of *cursor; false when
// there is none.
bool next_token(const char** cursor, const char** start, size_t* length)
{
    const char* p = *cursor;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        p++;
    if (*p == '\0')
        return false;
    *start = p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p)))
        p++;
    *length = static_cast<size_t>(p - *start);
    *cursor = p;
    return true;
}

// Parses one line into record when it is an entry (record may be null).
bool parse_entry(const char* line, tessel_pref_record* record)
{
    const char* cursor = line;
    const char *kernel, *impl;
    size_t kernel_len, impl_len;
    if (!next_token(&cursor, &kernel, &kernel_len) || !next_token(&cursor, &impl, &impl_len))
        return false;
    // Names that do not fit are rejected, not cut short; the limits leave one byte for the
    // terminator.
    if (kernel_len > KERNEL_NAME_MAX || impl_len > IMPL_NAME_MAX)
        return false;
    if (std::strncmp(kernel, "tessel_", 7) != 0 || kernel_len < 7)
        return false;
    if (record != nullptr) {
        // Zeroing supplies the terminators, since only the characters of each token are copied.
        std::memset(record, 0, sizeof(*record));
        std::memcpy(record->kernel_name, kernel, kernel_len);
        std::memcpy(record->impl_name, impl, impl_len);
    }
    return true;
}

void load_once()
{
    // Without a file the pointer stays null and the count is 0, so the ranking loop never touches
    // it.
    n_arch_prefs = load_preferences(&tessel_arch_prefs);
    prefs_loaded = 1;
}

} // namespace

void get_config_path(char* path)
{
    const char* base = std::getenv("HOME");
    if (base == nullptr)
        base = std::getenv("APPDATA");
    path[0] = '\0';
    if (base == nullptr)
        return;
    const size_t base_len = std::strlen(base);
    // The suffix size counts its terminator: 23 bytes, so a base of up to 489 characters fits in
    // 512.
    if (base_len + sizeof(CONFIG_SUFFIX) > TESSEL_CONFIG_PATH_MAX)
        return;
    std::memcpy(path, base, base_len);
    std::memcpy(path + base_len, CONFIG_SUFFIX, sizeof(CONFIG_SUFFIX));
}

size_t load_preferences(tessel_pref_record** records)
{
    char path[TESSEL_CONFIG_PATH_MAX];
    get_config_path(path);
    if (path[0] == '\0')
        return 0;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;

    char line[LINE_BUFFER];
    size_t count = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr)
        if (parse_entry(line, nullptr))
            count++;

    tessel_pref_record* array = new tessel_pref_record[count];
    *records = array;
    std::rewind(file);
    size_t filled = 0;
    // The bound on filled keeps writes inside the array if the file grew between the passes.
    while (filled < count && std::fgets(line, sizeof(line), file) != nullptr)
        if (parse_entry(line, &array[filled]))
            filled++;
    std::fclose(file);
    return filled;
}

size_t get_index(const char* const* names, size_t count, const char* impl_name)
{
    for (size_t j = 0; j < count; j++)
        if (std::strncmp(names[j], impl_name, NAME_COMPARE) == 0)
            return j;
    std::fputs("Tessel warning: no arch found, returning generic impl\n", stdout);
    for (size_t j = 0; j < count; j++)
        if (std::strncmp(names[j], "generic", NAME_COMPARE) == 0)
            return j;
    return 0;
}

size_t tessel_rank_archs(const char* const* names, const int* masks, size_t count,
                         const char* kernel_name, int allow_generic)
{
    std::call_once(prefs_once, load_once);
    // An entry wins regardless of masks and allow_generic, and the first of several entries for a
    // kernel counts.
    for (size_t r = 0; r < n_arch_prefs; r++)
        if (std::strncmp(tessel_arch_prefs[r].kernel_name, kernel_name,
                         sizeof(tessel_arch_prefs[r].kernel_name)) == 0)
            return get_index(names, count, tessel_arch_prefs[r].impl_name);

    if (count < 2)
        return 0;
    size_t champion = 1;
    for (size_t k = 1; k < count; k++) {
        if (allow_generic == 0 && (masks[k] & 1) != 0)
            continue;
        // Masks compare as numbers, so the highest feature bit decides: of the masks 1, 6 and 8
        // the last wins. Equal masks keep the lower index.
        if (masks[k] > masks[champion])
            champion = k;
    }
    return champion;
}
