/*
 * Handles the demo core's disk work: recognising a game folder, creating folders, counting
 * configuration keys, finding an RTP folder and writing saves. Joined paths go into buffers of
 * fixed capacity, and one that does not fit is rejected instead of being used cut short. Saving
 * ties the helpers together: the folder is ensured first, a free slot is looked for, then the data
 * goes to a temporary file that is renamed into place.
 */
#include "DemoStorage.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#define DATABASE_NAME "RPG_RT.ldb"

bool demo_join_path(char* out, size_t capacity, const char* folder, const char* name) {
    const int length = snprintf(out, capacity, "%s/%s", folder, name);
    /* snprintf answers the length it wanted to write, so a value of capacity or more means the
       text was cut. */
    return length >= 0 && (size_t)length < capacity;
}

static bool is_folder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

static bool is_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

static bool folder_holds_database(const char* folder) {
    DIR* listing = opendir(folder);
    if (listing == NULL) {
        return false;
    }
    bool found = false;
    char path[DEMO_PATH_MAX];
    for (struct dirent* entry = readdir(listing); entry != NULL && !found;
         entry = readdir(listing)) {
        /* The path uses the name as the folder lists it, so the file is also found where the file
           system tells letter cases apart. */
        found = strcasecmp(entry->d_name, DATABASE_NAME) == 0 &&
                demo_join_path(path, sizeof path, folder, entry->d_name) && is_file(path);
    }
    closedir(listing);
    return found;
}

bool demo_find_game_folder(const char* content_path, char* game_dir, size_t capacity) {
    if (content_path == NULL || content_path[0] == '\0') {
        return false;
    }
    const size_t length = strlen(content_path);
    /* Covers both branches below: the folder copy needs length + 1 bytes, and the file branch
       writes a shorter result. */
    if (length >= capacity) {
        return false;
    }
    if (is_folder(content_path)) {
        if (!folder_holds_database(content_path)) {
            return false;
        }
        memcpy(game_dir, content_path, length + 1);
        return true;
    }
    const char* slash = strrchr(content_path, '/');
    const char* base = slash != NULL ? slash + 1 : content_path;
    if (strcasecmp(base, DATABASE_NAME) != 0 || !is_file(content_path)) {
        return false;
    }
    /* A bare file name gives the current folder and a file directly under the root gives the root.
       Otherwise the part before the last slash is taken, so /games/a/RPG_RT.ldb gives /games/a. */
    if (slash == NULL) {
        snprintf(game_dir, capacity, ".");
    } else if (slash == content_path) {
        snprintf(game_dir, capacity, "/");
    } else {
        memcpy(game_dir, content_path, (size_t)(slash - content_path));
        game_dir[slash - content_path] = '\0';
    }
    return true;
}

static bool make_folder(const char* path) {
    /* An existing folder counts as success, but a plain file of that name does not. */
    return mkdir(path, 0755) == 0 || (errno == EEXIST && is_folder(path));
}

bool demo_ensure_folder(const char* path) {
    char partial[DEMO_PATH_MAX];
    const size_t length = strlen(path);
    if (length == 0 || length >= sizeof partial) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    /* A copy is needed because each slash is briefly turned into a terminator. The search starts
       at the second character, so the leading slash of an absolute path does not yield an empty
       name. */
    memcpy(partial, path, length + 1);
    /* Parents first, as a player's fresh data folder may not exist yet. */
    for (char* slash = strchr(partial + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
        *slash = '\0';
        const bool made = make_folder(partial);
        *slash = '/';
        if (!made) {
            return false;
        }
    }
    return make_folder(partial);
}

static char* trim(char* text) {
    while (isspace((unsigned char)*text)) {
        ++text;
    }
    char* end = text + strlen(text);
    while (end > text && isspace((unsigned char)end[-1])) {
        *--end = '\0';
    }
    return text;
}

int demo_count_input_keys(const char* config_path) {
    FILE* file = fopen(config_path, "r");
    if (file == NULL) {
        return -1;
    }
    int keys = 0;
    bool in_input = false;
    char line[1024];
    while (fgets(line, sizeof line, file) != NULL) {
        const char* text = trim(line);
        /* Any line starting with a bracket sets the section anew, so keys after the next header no
           longer count. */
        if (text[0] == '[') {
            in_input = strcasecmp(text, "[Input]") == 0;
        } else if (in_input && text[0] != ';' && text[0] != '#' && strchr(text, '=') != NULL) {
            ++keys;
        }
    }
    fclose(file);
    return keys;
}

bool demo_find_rtp(const char* system_dir, char* rtp_dir, size_t capacity) {
    static const char* const versions[] = {"rtp/2000", "rtp/2003"};
    for (size_t i = 0; i < sizeof versions / sizeof versions[0]; ++i) {
        if (demo_join_path(rtp_dir, capacity, system_dir, versions[i]) && is_folder(rtp_dir)) {
            return true;
        }
    }
    return false;
}

static bool write_whole_file(const char* path, const void* data, size_t size) {
    FILE* file = fopen(path, "wb");
    if (file == NULL) {
        return false;
    }
    /* fwrite may only buffer the data, so a full disk can first show up in fclose. Both results
       count, and the file is closed either way. */
    const bool written = fwrite(data, 1, size, file) == size;
    const bool closed = fclose(file) == 0;
    return written && closed;
}

int demo_write_next_save(const char* folder, const void* data, size_t size, char* name,
                         size_t name_capacity) {
    char path[DEMO_PATH_MAX];
    char temporary[DEMO_PATH_MAX];
    if (!demo_ensure_folder(folder)) {
        return -1;
    }
    for (int slot = 1; slot <= DEMO_MAX_SAVE_SLOT; ++slot) {
        snprintf(name, name_capacity, "Save%02d.lsd", slot);
        if (!demo_join_path(path, sizeof path, folder, name)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (access(path, F_OK) == 0) {
            continue;
        }
        /* Written aside and renamed, so a watcher never sees half a save. */
        if (!demo_join_path(temporary, sizeof temporary, folder, ".demo-save.tmp")) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (!write_whole_file(temporary, data, size) || rename(temporary, path) != 0) {
            /* unlink can change errno, so the cause of the failure is kept across it for the
               caller. */
            const int saved_errno = errno;
            unlink(temporary);
            errno = saved_errno;
            return -1;
        }
        return slot;
    }
    errno = ENOSPC;
    return -1;
}
